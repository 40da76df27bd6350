#include "GroupPresetMenu.h"

#include "EditGroupComponent.h"
#include "controller/GroupFolderAside.h"
#include "GroupPresetInfo.h"
#include "GroupPresetList.h"
#include "StoreSettingsComponent.h"

#include "ui/AlertWindowAlerts.h"
#include "ui/AppGlobals.h"
#include "ui/DataCopyWindow.h"
#include "ui/JobWindow.h"
#include "jobs/CancelBeforeStart.h"
#include "jobs/ControllerTasks.h"
#include "jobs/LockedRead.h"
#include "ui/MainPanel.h"
#include "ui/PageHost.h"
#include "ui/SetupSave.h"
#include "ui/WindowWrapper.h"
#include "controller/LevelState.h"
#include "controller/MainController.h"
#include "controller/SetupFileOwner.h"
#include "controller/SetupChange.h"
#include "controller/SetupPaths.h"
#include "outside/FolderRemoval.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace GroupPresetMenu
{
std::function<juce::Component*()> makeCalibrationPage;
std::function<juce::Component*()> makeReferenceLevelPage;
std::function<void()> openToneProfileWindow;

namespace
{
void log (const juce::String& line) { juce::Logger::writeToLog (line); }

// How long a held step of the menu's work waits before its window shows:
// work that ends in a moment shows nothing.
constexpr int kHeldShownAfterMs = 500;

// The wait for work beside the message thread the user asked for (its turn
// on the task thread, a look at or a save to a disk that may not answer),
// shown in the job window once it has run a moment; it goes once the flag
// returned is set. Work that can still be dropped whole (`gate`: it has not
// begun) offers Cancel until it begins, then says why it is not stopped; a
// save says so from the start (a setup half written is worse than a wait).
std::shared_ptr<std::atomic<bool>> showWhileHeld (const juce::String& title,
                                                  std::shared_ptr<CancelBeforeStart> gate = nullptr)
{
    auto ended = std::make_shared<std::atomic<bool>> (false);
    JobWindow::Options options;
    options.title = title;
    const auto notAnswering = TRANS ("This folder does not answer.");
    options.firstStatus = notAnswering;
    if (gate == nullptr)
        options.firstStatus << "\n" << TRANS ("The setup is being saved: a save is not stopped halfway.");
    options.cancelBeforeStart = std::move (gate);
    options.begunStatus = notAnswering + "\n" + TRANS ("The change has begun: it ends once the folder answers.");
    options.showAfterMs = kHeldShownAfterMs;
    JobWindow::launchWait (std::move (options), ended);
    return ended;
}

void closeWindows()
{
    if (auto* host = PageHost::current())
        host->closeSecondaryWindows();
    else
        closeAllSecondaryWindows();
}

// The setup saved beside the message thread (SetupSave); `then` hears
// whether it was written.
void saveSetup (std::function<void (bool written)> then = {})
{
    SetupSave::beside (myController->currentSetupPath, std::move (then));
}

void showPage (juce::Component* page)
{
    if (auto* host = PageHost::current())
        host->showPage (page);
    else
        delete page;
}

// A fresh main control panel that applies the (new) active group.
void showPanelWithGroup()
{
    if (auto* host = PageHost::current())
        host->showMainPanel (true);
}

MainPanel* shownPanel()
{
    auto* host = PageHost::current();
    return host != nullptr ? host->mainPanel() : nullptr;
}

// Adding a group and clearing the solos and mutes send to every unit: they
// run on the controller-task thread, never on the message thread. They belong
// to the setup the menu was used on (`generation`): one opened meanwhile is
// left alone, and `then` hears whether the work was done.
void runOnController (unsigned generation, const juce::String& what, std::function<void (RNXSetup&)> work,
                      std::function<void (bool applied)> then = {})
{
    auto applied = std::make_shared<bool> (false);
    ControllerTasks::shared().post (
        SetupChange::task (*myController, generation,
                           what + " was not applied: another setup was opened since it was asked for.", work, applied),
        [then, applied] {
            if (then)
                then (*applied);
        });
}

void clearSoloMutes (unsigned generation)
{
    runOnController (generation, "Clearing the solos", [] (RNXSetup& s) { s.setClearSoloMutes(); });
}

void clearSoloMutes() { clearSoloMutes (myController->setupGeneration.load()); }

void add()
{
    closeWindows();
    saveSetup();
    const unsigned generation = myController->setupGeneration.load();
    // Whether there is room for the group, and whether one is active after
    // the add, are read in the same hold of the lock as the add, in its turn
    // on the task thread: what was asked before it (a Delete) has run.
    auto added = std::make_shared<bool> (false);
    auto full = std::make_shared<bool> (false);
    auto* c = myController;
    runOnController (generation, "Adding a group",
                     [c, added, full] (RNXSetup& s) {
                         if (GroupPresetList::fullLocked (*c))
                         {
                             *full = true;
                             return;
                         }
                         s.AddGroup();
                         *added = s.activeGroup() != nullptr;
                     },
                     [generation, added, full] (bool applied) {
                         if (! applied || myController == nullptr || myController->setupGeneration.load() != generation)
                             return;
                         if (*full)
                             return shellAlerts().showMessage (TRANS ("Info"), TRANS ("No more group presets allowed."));
                         if (*added)
                             showPage (new EditGroupComponent());
                         clearSoloMutes (generation);
                     });
}

void duplicate()
{
    closeWindows();
    // The group is copied in the setup on the task thread (never waiting for
    // the controller's lock here), for the setup the menu was used on; the
    // count of groups is read in the same turn, after what was asked before
    // (a Delete asked next runs after it), and at the limit the user is told.
    // The calibration data go with the copy, which runs beside the message
    // thread (in the job window when it may take long); the setup is saved
    // and the panel shown once it has ended, with the files that were not
    // carried told. Even where the group's folders are is a look at the disk
    // (a link in their place reaches nothing): it is taken on the task thread.
    auto* c = myController;
    const auto setupPath = c->currentSetupPath;
    const unsigned generation = c->setupGeneration.load();
    struct Folders
    {
        bool added = false;
        juce::File source, target;
    };
    auto folders = std::make_shared<Folders>();
    // The copy in the setup and the look at the folders wait for the task
    // thread (held, perhaps, on a disk that does not answer): the wait
    // shows, until the save (beside too) has ended.
    auto gate = std::make_shared<CancelBeforeStart>();
    auto held = showWhileHeld (TRANS ("Duplicate"), gate);
    const auto finish = [generation, folders, held] (bool placed, const juce::StringArray& notCarried,
                                                     const juce::String& reason) {
        *held = true;
        if (myController == nullptr)
            return;
        if (myController->setupGeneration.load() != generation)
        {
            log ("Another setup was opened while a group's data folder was copied: it is not saved here");
            return;
        }
        if (! placed)
        {
            log ("Could not copy the group's data folder");
            shellAlerts().showWarning (TRANS ("Error"), TRANS ("The calibration data of the group could not be copied."));
        }
        else if (! notCarried.isEmpty())
            myController->files().tellDataNotCopied (folders->source.getFullPathName(), notCarried, reason);
        // Ended by the quit: the group is saved with its data, no page is shown.
        const bool quitting = DataCopyWindow::quitting();
        // (During the quit the save runs at once, no window.)
        auto saving = quitting ? std::make_shared<std::atomic<bool>> (true) : showWhileHeld (TRANS ("Duplicate"));
        saveSetup ([quitting, saving] (bool) {
            *saving = true;
            if (! quitting && ! DataCopyWindow::quitting())
                showPanelWithGroup();
        });
    };
    ControllerTasks::shared().post (
        [c, setupPath, generation, folders, gate] {
            if (! gate->start())
                return log ("A group's Duplicate was cancelled before it began: nothing was changed");
            juce::String oldName, newName;
            folders->added = GroupPresetList::duplicateActive (*c, oldName, newName, generation);
            if (! folders->added)
                return;
            folders->source = SetupPaths::groupDataFolder (setupPath, oldName);
            folders->target = SetupPaths::groupDataFolder (setupPath, newName);
        },
        [generation, folders, finish, held, gate] {
            if (gate->cancelled())
                return;
            if (myController == nullptr || myController->setupGeneration.load() != generation)
                return finish (false, {}, {});
            if (! folders->added)
            {
                // Refused in its turn: the setup already had as many groups
                // as it may.
                *held = true;
                return shellAlerts().showMessage (TRANS ("Info"), TRANS ("No more group presets allowed."));
            }
            myController->statusBroadcaster.sendChangeMessage();
            // Whether the group has data is the copy's own first look: a
            // folder that is not there copies nothing.
            const bool noData = folders->source == juce::File();
            if (noData || folders->target == juce::File())
                // No data yet (the new group simply has none either), or no
                // place for the new group's.
                return finish (noData, {}, {});
            // The copy shows its own window.
            *held = true;
            DataCopyWindow::copy (folders->source, folders->target, TRANS ("Duplicate"), false,
                                  DataCopyJournal::Purpose::duplicate,
                                  [finish] (const DataFolderCopy::Outcome& copy) {
                                      finish (true, copy.notCarried, copy.reason);
                                  });
        });
}

void edit()
{
    closeWindows();
    saveSetup();
    showPage (new EditGroupComponent());
    clearSoloMutes();
}

void calibrate()
{
    if (! makeCalibrationPage)
        return;
    closeWindows();
    saveSetup();
    showPage (makeCalibrationPage());
    clearSoloMutes();
}

void afterRemoved (const juce::String& setupPath, const juce::String& removed, std::shared_ptr<std::string> aside);
void removeConfirmed (unsigned generation);

void remove()
{
    // For the setup the menu was used on: an answer that comes once another
    // setup is in does nothing.
    if (myController == nullptr)
        return;
    const unsigned generation = myController->setupGeneration.load();
    shellAlerts().askYesNo (TRANS ("Notification"),
                            TRANS ("The current group will be deleted, are you sure you want to proceed?"),
                            [generation] (bool yes) {
                                if (myController == nullptr || myController->setupGeneration.load() != generation)
                                    return;
                                closeWindows();
                                if (yes)
                                    removeConfirmed (generation);
                            });
}

void removeConfirmed (unsigned generation)
{
    // The group is taken out of the setup on the task thread (never waiting
    // for the controller's lock here), for the setup the menu was used on;
    // the rest follows once it is out. Its data folder leaves the group's
    // name in the same turn (GroupFolderAside): a group given that name
    // later (a Duplicate's) has a folder of its own, never this one.
    auto* c = myController;
    const auto setupPath = c->currentSetupPath;
    auto removed = std::make_shared<juce::String>();
    auto taken = std::make_shared<bool> (false);
    auto aside = std::make_shared<std::string>();
    // The task thread may be held (on a disk that does not answer): the
    // wait shows until the group is out.
    auto gate = std::make_shared<CancelBeforeStart>();
    auto held = showWhileHeld (TRANS ("Delete"), gate);
    ControllerTasks::shared().post (
        [c, generation, setupPath, removed, taken, aside, gate] {
            if (! gate->start())
                return log ("A group's Delete was cancelled before it began: nothing was changed");
            *taken = GroupPresetList::removeActive (*c, *removed, generation);
            if (*taken)
                *aside = GroupFolderAside::setAside (setupPath, *removed);
        },
        [generation, setupPath, removed, taken, aside, held, gate] {
            *held = true;
            if (gate->cancelled())
                return;
            if (myController == nullptr || myController->setupGeneration.load() != generation)
            {
                if (*taken)
                    ControllerTasks::shared().post ([setupPath, removed, aside] {
                        GroupFolderAside::putBack (*aside, setupPath, *removed);
                    });
                return log ("A group was not deleted: another setup was opened since it was asked for.");
            }
            if (! *taken)
                return shellAlerts().showMessage (
                    TRANS ("Info"), TRANS ("The last group cannot be deleted, there must be at least one group."));
            afterRemoved (setupPath, *removed, aside);
        });
}

// The active group `removed` has been taken out of the setup in place, its
// data folder set aside (`aside`, empty when it had none).
void afterRemoved (const juce::String& setupPath, const juce::String& removed, std::shared_ptr<std::string> aside)
{
    // The setup is saved first, beside, so that no file names the group
    // once its folder goes; then the removal walks the whole folder on the
    // disk (a network mount can stall each call; a measured room holds
    // thousands of files) in the job window, shown once it takes long. A
    // setup opened meanwhile, or a save that failed (told), keeps the folder
    // (back under the group's name where that is free): a file may still
    // name the group. A quit stops the removal between two names; what was
    // not reached stays aside, noted, and the next start removes it.
    const unsigned generation = myController->setupGeneration.load();
    myController->statusBroadcaster.sendChangeMessage();
    // The save may wait on its disk: shown until it has ended.
    auto saving = showWhileHeld (TRANS ("Delete"));
    saveSetup ([setupPath, removed, generation, aside, saving] (bool written) {
        *saving = true;
        const auto keep = [setupPath, removed, aside] {
            if (! aside->empty())
                ControllerTasks::shared().post ([setupPath, removed, aside] {
                    GroupFolderAside::putBack (*aside, setupPath, removed);
                });
        };
        if (myController == nullptr || myController->setupGeneration.load() != generation
            || myController->currentSetupPath != setupPath)
        {
            log ("Another setup was opened before the deleted group's data folder was removed: it stays");
            return keep();
        }
        if (! written)
        {
            log ("The setup without the deleted group was not saved: its data folder stays");
            return keep();
        }
        // The removal goes on whatever is opened meanwhile: the file no
        // longer names the group, and only the folder set aside is touched.
        // Folders earlier Deletes left behind (a removal stopped, a quit)
        // go with it.
        auto left = std::make_shared<FolderRemoval::Outcome>();
        auto earlier = std::make_shared<GroupFolderAside::Cleared>();
        JobWindow::Options options;
        options.title = TRANS ("Delete");
        options.showAfterMs = 500;
        JobWindow::launch (
            options,
            [left, aside, earlier] (JobControl& job) {
                // A quit stops it from the moment it begins ending the jobs,
                // whichever window it ends first.
                const auto stop = [&job] { return job.stopRequested() || JobWindow::endingAll(); };
                if (! aside->empty())
                    GroupFolderAside::remove (*aside, left.get(), stop);
                *earlier = GroupFolderAside::clearLeftBehind (stop, *aside);
                return juce::String ("removed");
            },
            [left, earlier] (const juce::String& result) {
                // The group is gone from the setup; what stayed of its folder
                // is the user's to see (a folder or file they may not write),
                // never passed over.
                if (result != "removed")
                    return;
                // A removal stopped (a quit, a page's close) has no `done`:
                // the next start or Delete clears it and tells it then.
                juce::StringArray parts;
                if (! left->removed() && ! left->stopped)
                    parts.add (TRANS ("The group was deleted, but its data folder could not be deleted entirely. These stay:")
                               + "\n" + left->stayedText());
                const bool failed = ! parts.isEmpty() || earlier->stayed.stayedCount != 0;
                if (earlier->anyToTell())
                    parts.add (earlier->text());
                if (parts.isEmpty())
                    return;
                if (failed)
                    shellAlerts().showWarning (TRANS ("Error"), parts.joinIntoString ("\n\n"));
                else
                    shellAlerts().showMessage (TRANS ("Delete"), parts.joinIntoString ("\n\n"));
            });
    });
    showPanelWithGroup();
}

void toneProfile()
{
    if (! openToneProfileWindow)
        return;
    openToneProfileWindow();
    // The group's filters are written under the controller's lock (the tone
    // window's sends run on the task thread): read under it, beside the
    // message thread while it is busy, and told for the setup it was read in.
    auto* c = myController;
    const unsigned generation = c->setupGeneration.load();
    auto warn = std::make_shared<bool> (false);
    readUnderLock (
        &c->controllerMutex,
        [c, warn] {
            if (c->setup == nullptr)
                return;
            auto* group = c->setup->activeGroup();
            *warn = group != nullptr && toneProfileNeedsWarning (*group);
        },
        [generation, warn] {
            if (*warn && myController != nullptr && myController->setupGeneration.load() == generation)
                shellAlerts().showWarning (TRANS ("Tone Contur Shaper Version Warning"),
                                           TRANS ("Tone Contur Shaper functionality updated, it uses now LF Shelf1 and HF Shelf1 filters. Please check from acoustic editors if HF Shelf2 was previously set and clear that if needed. Click Cancel to prevent any changes."));
        });
}

void presetLevel (int which)
{
    // The level in effect at the click, stored on the task thread in its turn
    // into the active group of the setup the menu was used on (the copy a
    // press reads is taken again before the lock goes); the panel shows it
    // once stored.
    const float level = MASTER_LEVEL_POSITION.load();
    runOnController (myController->setupGeneration.load(), which == 1 ? "Level preset 1" : "Level preset 2",
                     [which, level] (RNXSetup& s) {
                         if (auto* group = s.activeGroup())
                             (which == 1 ? group->VolumePreset1 : group->VolumePreset2) = level;
                     },
                     [] (bool) {
                         if (auto* panel = shownPanel())
                             panel->UpdateControlStates();
                     });
}

void summary()
{
    openDialogWindow (new GroupPresetInfo(), TRANS ("Group Preset Summary"), 600, 700);
}
} // namespace

bool calibrationAvailable()
{
    return makeCalibrationPage != nullptr;
}

bool referenceLevelAvailable()
{
    return makeReferenceLevelPage != nullptr;
}

bool toneProfileNeedsWarning (const GroupModel& g)
{
    return g.Group_RoomProfile > 0 && g.Group_LP_Shelve.gain == 0.0 && g.Group_HP_Shelve.gain == 0.0;
}

bool handle (int id)
{
    if (myController == nullptr || myController->setup == nullptr)
        return false;
    GroupPresetList::releaseUnlinked (*myController);
    switch (id)
    {
        case 1: add(); break;
        case 2: duplicate(); break;
        case 3: edit(); break;
        case 4: calibrate(); break;
        case 5: remove(); break;
        case 6: toneProfile(); break;
        case 7:
            closeWindows();
            openInNewWindow (new StoreSettingsComponent(), TRANS ("Store Group Settings to the Monitors"), 800, 600);
            break;
        case 10:
            if (makeReferenceLevelPage)
                showPage (makeReferenceLevelPage());
            break;
        case 12: presetLevel (1); break;
        case 13: presetLevel (2); break;
        case 96: summary(); break;
        default: return false;
    }
    return true;
}
} // namespace GroupPresetMenu
