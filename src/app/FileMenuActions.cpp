#include "FileMenuActions.h"

#include "ui/AlertWindowAlerts.h"
#include "AppMenus.h"
#include "MonitorControllerComponent.h"
#include "controller/NameRules.h"
#include "ui/PageHost.h"
#include "ui/PageSettling.h"
#include "ui/SetupSave.h"
#include "ui/SetupFileChooser.h"
#include "controller/MainController.h"
#include "controller/SetupFileOwner.h"
#include "controller/SetupOpening.h"
#include "controller/SetupPaths.h"
#include "controller/WayOutTable.h"
#include "SetupNotSavedQuestion.h"
#include "ui/DataCopyWindow.h"
#include "ui/JobWindow.h"
#include "ui/HoldsUnconfirmed.h"
#include "setup_pages/CreateLayoutComponent.h"

#include <thread>

namespace FileMenuActions
{
namespace
{
const char* const kPattern = "*.kvo";

void closeWindows()
{
    if (auto* host = PageHost::current())
        host->closeSecondaryWindows();
}

void show (juce::Component* page)
{
    if (auto* host = PageHost::current())
        host->showPage (page);
    else
        delete page;
}

void showMainPanel() { show (new MonitorControllerComponent()); }

// A Save asked while an open chosen earlier is on its way is the owner's
// like any other, in the order asked: its turn writes the setup in place then
// to that setup's own file (the setup left, before the open's swap), and one
// that comes after the swap, or while the opened setup is in place ahead of
// its path, is refused in its turn and told (SetupFileOwner::writeOnce).
bool saveAllowed (MainController& c) { return c.currentSetupPath.isNotEmpty(); }

using Way = WayOutTable::Way;
using Work = WayOutTable::Work;
using Cell = WayOutTable::Cell;
SetupOpening::NotSaved askBeforeLeaving (Way way);
void importChosen (MainController& c, const juce::File& chosen);

// True while the controller that asked a chooser is still the program's:
// an answer that comes after it has gone does nothing.
std::function<bool()> stillThere (MainController& c)
{
    return [controller = &c, instance = c.instance] {
        return myController == controller && controller->instance == instance;
    };
}

// A chooser's answer acts only while no quit is under way: the quit has
// ended the dialog as cancelled and saves the setup in place.
std::function<bool()> stillThereAndStaying (MainController& c)
{
    return [still = stillThere (c)] { return still() && ! SetupFileChooser::quitUnderWay(); };
}

// A leaving action settles the page on display first: a page holding what
// the user has not confirmed (the reference level's run) is closed, and its
// close puts back what it changed, on the task thread, before the leaving
// save's turn, so the file left never keeps what the user did not confirm.
void openSettled (MainController& c, const juce::String& path, Way way);
void newSettled (MainController& c);
void settlePages (MainController& c, Way way, std::function<void()> then);

// A page's confirmed edit still on its way (a group's rename from its
// Confirm on) is waited for first, as the page's close waits for it, so the
// leaving save writes what was confirmed; `then` acts only while the
// controller that asked is still there.
// The file dialogs the user left unanswered end first, as at a page's close
// and the quit: a Save As asked for the setup left never stays up to act
// after the swap. One whose Save was pressed is the user's work: the open
// waits for it (SetupFileOwner::afterSaveAs), and should it stay open
// unanswered (No to "Replace the file?") it ends before the open goes on.
// What each is done with is the way out's cell (WayOutTable).
void settlePages (MainController& c, Way way, std::function<void()> then)
{
    if (WayOutTable::cell (way, Work::saveAsUnanswered) == Cell::endCancelled)
        SetupFileChooser::current().endUnansweredDialogs();
    auto settled = [still = stillThere (c), then = std::move (then)] {
        if (! still())
            return;
        if (auto* host = PageHost::current(); host != nullptr)
            if (auto* page = dynamic_cast<HoldsUnconfirmed*> (host->getCurrentPage());
                page != nullptr && page->holdsUnconfirmed())
                showMainPanel();
        then();
    };
    if (WayOutTable::cell (way, Work::confirmOnItsWay) != Cell::waitAndWrite)
        return settled();
    PageSettling::leaveWhenSettled (std::move (settled));
}

// Saves the setup it leaves, asking when it cannot (see SetupOpening::open), opens a setup as the current one beside the message thread and then shows
// the main control panel over whatever the controller holds; a file that
// could not be opened is reported (one that was opened but not read
// completely, or not opened while the network was busy, the controller
// reports itself).
void openSetup (MainController& c, const juce::String& path, Way way)
{
    settlePages (c, way, [controller = &c, path, way] { openSettled (*controller, path, way); });
}

void openSettled (MainController& c, const juce::String& path, Way way)
{
    SetupOpening::open (
        c, path,
        [path] (const MainController::SetupOpen& open, bool) {
            using Outcome = MainController::SetupOpen::Outcome;
            if (open.outcome == Outcome::noFile || open.outcome == Outcome::notOpened)
                shellAlerts().showWarning (TRANS ("Setup file not opened"),
                                           TRANS ("The setup file could not be opened.") + "\n" + path);
            // An open whose data copy the quit ended: no page.
            if (! DataCopyWindow::quitting())
                showMainPanel();
        },
        askBeforeLeaving (way));
}

} // namespace

void openDownloaded (const juce::String& path, std::function<void (bool read)> read)
{
    if (myController == nullptr)
        return read (false);
    settlePages (*myController, Way::openFromCloud, [path, read] {
        SetupOpening::openDownloaded (
            *myController, path, [read] (const MainController::SetupOpen&, bool loaded) { read (loaded); },
            askBeforeLeaving (Way::openFromCloud));
    });
}

void settleThen (std::function<void()> then)
{
    if (myController == nullptr)
        return;
    auto& c = *myController;
    settlePages (c, Way::openFromCloud, [controller = &c, still = stillThere (c), then = std::move (then)] {
        controller->files().afterSaveAs ([still, then] {
            // A Save As that ended runs the rest of its follow-up first (File
            // > Save As shows the main panel): the way out's page comes after it.
            juce::MessageManager::callAsync ([still, then] {
                if (still())
                    then();
            });
        });
    });
}

namespace
{
void newSetup (MainController& c)
{
    closeWindows();
    settlePages (c, Way::newSetup, [controller = &c] { newSettled (*controller); });
}

void newSettled (MainController& c)
{
    // The setup it leaves is saved first (SetupOpening::createNew).
    // Silencing the units, its settling pause, one exchange per unit and the
    // swap to the new setup run beside the message thread; the new setup's
    // layout page follows here, unless a setup chosen after New replaced it.
    auto* controller = &c;
    SetupOpening::createNew (
        c,
        [controller] {
            // The units are silenced already (createNew's held silence).
            std::this_thread::sleep_for (std::chrono::milliseconds (150));

            // Every unit back to its first input (not stored in the unit) and
            // its front LED to the layout state; a copy of the list, since the
            // controller thread may add units meanwhile, and each unit's model
            // called under the controller's lock, which the poll takes too.
            const auto layoutState = [] (Device& d) {
                d.placeState = "layout";
                d.updateStatus();
                d.updateStatus();
            };
            unsigned generation = 0;
            for (auto* d : controller->getDevices (generation))
            {
                std::lock_guard<std::mutex> g (controller->controllerMutex);
                // Only while the unit is still the setup's: another setup's
                // unit may take its address.
                if (controller->setupGeneration.load() != generation || controller->setup == nullptr)
                    break;
                bool known = false;
                for (auto& each : controller->setup->devices)
                    known |= each.get() == d;
                if (! known)
                    continue;
                layoutState (*d);
                const auto cls = d->modelClass();
                if (d->model != nullptr && cls.isNotEmpty())
                {
                    if (cls == "SubwooferGen1" || cls == "KXSubwooferGen1")
                        d->model->setDefaultAES_EBU_Channel (0, 0, 0, 0, true, true);
                    else
                        d->model->setInput (0, false, false, true, true);
                }
                layoutState (*d);
            }
        },
        [] (bool made, bool current) {
            if (made && current)
                show (new CreateLayoutComponent (false));
        },
        askBeforeLeaving (Way::newSetup));
}

void open (MainController& c)
{
    closeWindows();
    SetupFileChooser::current().chooseToOpen (SetupFileChooser::Purpose::setupFiles, TRANS ("RNX4 - Open the KVO File..."),
                                              c.setupFilesFolder, kPattern,
                                              [still = stillThereAndStaying (c)] (const juce::File& chosen) {
                                                  if (chosen != juce::File() && still())
                                                      openSetup (*myController, chosen.getFullPathName(), Way::open);
                                              });
}

void openRecent (MainController& c, int itemId)
{
    closeWindows();
    const auto path = c.files().recentSetupFiles[itemId % 10];
    openSetup (c, path, Way::openRecent);
}

void save (MainController& c)
{
    closeWindows();
    // Written beside: the file may be on a disk that stalls. A write the
    // disk refused is told by the controller.
    if (saveAllowed (c))
        c.files().saveItsFile (c.setupGeneration.load());
}

using Saved = std::function<void (bool written)>;

// The setup saved under a new name with its data folder: the copy runs beside
// the message thread (in the job window, with Cancel, when it may take long),
// and the setup file is written after it, once the folder is on the disk. A
// Cancel writes nothing and the setup keeps its file. `saved` (when given)
// gets whether the file was written, on the message thread, after the page;
// never when the quit ended the copy.
void saveUnderNewName (MainController& c, const juce::String& target, Saved saved)
{
    if (c.files().saveAsRefused (target))
    {
        showMainPanel();
        if (saved)
            saved (false);
        return;
    }
    // Under way until its follow-up: a leaving save waits for it.
    const auto underWay = c.files().beginSaveAs (target);
    // The data of the setup it writes: for a setup read only in part, the
    // data folder of the file it was read from, never the previous setup's.
    const auto owner = c.files().dataOwnerPath();
    if (c.isSetupSaveBlocked())
        shellAlerts().showWarning (
            TRANS ("Setup read in part"),
            SetupPaths::isRooted (owner)
                ? TRANS ("The setup was read only in part. The data folder of the file it was read from goes with it, "
                         "if there is one:") + "\n" + SetupPaths::dataFolderOf (owner)
                : TRANS ("The setup was read only in part. No data folder goes with it."));
    const auto from = SetupPaths::dataFolderOf (owner);
    const auto to = SetupPaths::dataFolderOf (target);
    // Whether there is a data folder to copy is the copy's own first look,
    // beside the message thread (a network mount can stall): one that is
    // not there copies nothing, and the setup file is written after it.
    if (! SetupPaths::isRooted (owner) || from == to)
    {
        // No data folder to carry: the file alone, written beside.
        auto* controller = &c;
        const unsigned instance = c.instance;
        c.files().saveBeside (target, c.setupGeneration.load(), [controller, instance, target, saved, underWay] (bool written) {
            if (myController != controller || controller->instance != instance)
                return;
            underWay->end (written ? juce::String() : target);
            if (written)
                SetupFileChooser::setupWritten (juce::File (target));
            showMainPanel();
            if (saved)
                saved (written);
        });
        return;
    }
    juce::Logger::writeToLog ("\tDuplicating data folder: " + from + " to " + to);
    auto* controller = &c;
    const unsigned instance = c.instance;
    const unsigned generation = c.setupGeneration.load();
    DataCopyWindow::copy (juce::File (from), juce::File (to), TRANS ("RNX4 - Save As..."), true,
                          DataCopyJournal::Purpose::saveAs,
                          [controller, instance, generation, target, from, saved, underWay] (const DataFolderCopy::Outcome& copy) {
                              if (myController != controller || controller->instance != instance)
                                  return;
                              // Ended by the quit: the file is written now,
                              // beside, the message loop gone (the task thread
                              // may have ended), and no page is shown. Not
                              // written (a cancel is no failure), the Save As
                              // ends with its file: the quit writes nothing in
                              // place, and the next start tells it.
                              if (DataCopyWindow::quitting())
                              {
                                  const bool written = controller->files().finishSaveAs (target, from, generation, copy, true);
                                  underWay->end (written || copy.cancelled ? juce::String() : target);
                                  if (written)
                                      SetupFileChooser::setupWritten (juce::File (target));
                                  return;
                              }
                              // Otherwise written beside: a slow disk never
                              // holds the window. A page's close waits for the
                              // write (a job of the job window's, shown only
                              // when it takes long), so the page it goes back
                              // to reads the setup under its new file.
                              std::shared_ptr<std::atomic<bool>> ended;
                              if (DataCopyWindow::pageLeaving())
                              {
                                  ended = std::make_shared<std::atomic<bool>> (false);
                                  JobWindow::Options options;
                                  options.title = TRANS ("RNX4 - Save As...");
                                  options.firstStatus = TRANS ("Saving the setup...");
                                  options.finishBeforeQuit = true;
                                  options.showAfterMs = 500;
                                  JobWindow::launchWait (std::move (options), ended);
                              }
                              controller->files().finishSaveAsBeside (
                                  target, from, generation, copy,
                                  [controller, instance, target, saved, ended, underWay, cancelled = copy.cancelled] (bool written) {
                                      if (ended != nullptr)
                                          *ended = true;
                                      if (myController != controller || controller->instance != instance)
                                          return;
                                      underWay->end (written || cancelled ? juce::String() : target);
                                      if (written)
                                          SetupFileChooser::setupWritten (juce::File (target));
                                      if (DataCopyWindow::quitting())
                                          return;
                                      showMainPanel();
                                      if (saved)
                                          saved (written);
                                  });
                          });
}

// `saved` as with saveUnderNewName (false for a choice cancelled or refused).
// The menus are rebuilt once the choice is made (a refused name keeps the
// page as it is).
void saveAs (MainController& c, Saved saved = {})
{
    closeWindows();
    // The answer is for the page it was asked over and the setup then in
    // place: once either has gone (a close, the quit, another setup opened)
    // nothing is written, as for a Cancel.
    auto* host = PageHost::current();
    juce::Component::SafePointer<juce::Component> over (host != nullptr ? host->getCurrentPage() : nullptr);
    const bool overAPage = over != nullptr;
    const unsigned generation = c.setupGeneration.load();
    SetupFileChooser::chooseSetupToSave (
        c.setupFilesFolder,
        [still = stillThere (c), saved, over, overAPage, generation] (SetupFileChooser::SaveChoice choice,
                                                                       const juce::File& chosen) {
            // The program that asked has gone (a test's controller): nothing follows.
            if (! still())
                return;
            // A quit under way ended the dialog: no page, nothing written.
            if (SetupFileChooser::quitUnderWay())
            {
                if (saved)
                    saved (false);
                return;
            }
            if ((overAPage && over == nullptr) || myController->setupGeneration.load() != generation)
            {
                // A Save pressed for what has gone is told, never lost in
                // silence; the setup in place now is not written under it.
                if (choice == SetupFileChooser::SaveChoice::chosen)
                {
                    juce::Logger::writeToLog ("Save As: not saved, its page or setup went while the dialog was open: "
                                              + chosen.getFullPathName());
                    programAlerts().showWarning (
                        TRANS ("Setup not saved"),
                        TRANS ("Nothing was saved under the name chosen: another setup was opened, or the page "
                               "the Save As was asked on was left, while its dialog was open.")
                            + "\n" + chosen.getFullPathName());
                }
                if (saved)
                    saved (false);
                return;
            }
            if (choice != SetupFileChooser::SaveChoice::chosen)
            {
                if (choice == SetupFileChooser::SaveChoice::cancelled)
                    showMainPanel();
                if (saved)
                    saved (false);
                return;
            }
            saveUnderNewName (*myController, chosen.getFullPathName(), saved);
        });
}

// The setup an open or New leaves could not be written: the quit's question
// before anything is dropped. Save As... saves it under another name and goes
// on to what the user chose only when that was written; a Save As cancelled
// or failed (told) stays on the setup.
// A way out's question about a setup it cannot keep, as its cell for a
// failed write says (WayOutTable): asked where someone can answer; else the
// request ends with nothing dropped, logged.
SetupOpening::NotSaved byItsCell (Way way, SetupOpening::NotSaved ask)
{
    return [way, ask = std::move (ask)] (const juce::String& reason, std::function<void (bool goOn)> answered) {
        if (WayOutTable::cell (way, Work::saveAsFailed) == Cell::askNotSaved)
            return ask (reason, std::move (answered));
        juce::Logger::writeToLog ("\tSetup not saved and nobody to ask at " + juce::String (WayOutTable::nameOf (way))
                                  + ": staying on it: " + reason);
        answered (false);
    };
}

SetupOpening::NotSaved askBeforeLeaving (Way way)
{
    const bool forNew = way == Way::newSetup;
    return byItsCell (way, [forNew] (const juce::String& reason, std::function<void (bool goOn)> answered) {
        SetupNotSavedQuestion::ask (
            shellAlerts(), reason,
            forNew ? TRANS ("Save the setup under another name before making a new one, or continue without saving it?")
                   : TRANS ("Save the setup under another name before opening another, or open without saving it?"),
            forNew ? TRANS ("Continue without saving") : TRANS ("Open without saving"),
            [answered] (Alerts::Answer answer) {
                if (answer == Alerts::Answer::no)
                    return answered (true);
                if (answer == Alerts::Answer::cancel || myController == nullptr)
                    return answered (false);
                saveAs (*myController, [answered] (bool written) { answered (written); });
            });
    });
}

} // namespace

SetupOpening::NotSaved askBeforeClosingPage()
{
    // As the quit asks: Save As... and Cancel keep the setup and the page
    // (Save As... then asks where to save it), "Close without saving" reads
    // the last setup again.
    return byItsCell (Way::pageClose, [] (const juce::String& reason, std::function<void (bool goOn)> answered) {
        SetupNotSavedQuestion::ask (
            shellAlerts(), reason, TRANS ("Save the setup under another name before closing the page, or close it without saving it?"),
            TRANS ("Close without saving"), [answered] (Alerts::Answer answer) {
                answered (answer == Alerts::Answer::no);
                if (answer == Alerts::Answer::yes && myController != nullptr)
                    saveAs (*myController);
            });
    });
}

namespace
{
void import (MainController& c)
{
    closeWindows();
    const auto folder = c.documentsFolder.getParentDirectory().getChildFile ("RNXv3").getChildFile ("Setup Files");
    SetupFileChooser::current().chooseToOpen (SetupFileChooser::Purpose::rnx3Setup, TRANS ("RNX4 - Import RNX3 Setup..."),
                                              folder, kPattern, [still = stillThereAndStaying (c)] (const juce::File& chosen) {
                                                  if (chosen != juce::File() && still())
                                                      importChosen (*myController, chosen);
                                              });
}

void importChosen (MainController& c, const juce::File& chosen)
{
    // Through the open's queue: the swap never lands between the parts of an
    // open, and the task-thread work asked for before it ends first. A busy
    // network the controller reports itself.
    // It leaves the setup in place as an open does: the pages settle, and
    // the setup is saved first (asked about when it cannot be).
    const auto path = chosen.getFullPathName();
    settlePages (c, Way::import, [controller = &c, path] {
        SetupOpening::import (
            *controller, path,
            [path] (MainController::ImportResult result) {
                if (result == MainController::ImportResult::notRead)
                    shellAlerts().showWarning (TRANS ("Import RNX3 Setup"),
                                               TRANS ("The setup file could not be read; nothing was imported.") + "\n"
                                                   + path);
                showMainPanel();
            },
            askBeforeLeaving (Way::import));
    });
}
} // namespace

bool perform (int itemId, bool& refreshMenus)
{
    refreshMenus = true;
    const bool recent = itemId >= AppMenus::firstRecentId && itemId < AppMenus::firstRecentId + AppMenus::maxRecent;
    if (itemId != newItem && itemId != openItem && itemId != saveItem && itemId != saveAsItem && itemId != importItem
        && ! recent)
        return false;
    auto* c = myController;
    if (c == nullptr)
        return true;

    if (recent)
        openRecent (*c, itemId);
    else if (itemId == newItem)
        newSetup (*c);
    else if (itemId == openItem)
        open (*c);
    else if (itemId == saveItem)
        save (*c);
    else if (itemId == saveAsItem)
        saveAs (*c);
    else
        import (*c);
    return true;
}
} // namespace FileMenuActions
