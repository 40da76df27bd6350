#include "SetupOpening.h"

#include "DataCopier.h"
#include "jobs/ControllerTasks.h"

#include <algorithm>
#include <memory>
#include <utility>
#include "controller/SetupFileOwner.h"

namespace SetupOpening
{
namespace
{
using Request = std::function<void (std::function<void()> ended)>;
// An open's part on the message thread, with the conversion's copy when there was one.
using Finish = std::function<bool (const MainController::SetupOpen& open, const MainController::ConversionCopy* conversion,
                                   const juce::StringArray* notCarried)>;

void startNext (MainController& c);

// One request at a time, in the order chosen: a request's parts alternate
// between the task thread and the message thread, and a later request's
// parts must not run between them.
//
// A data folder's copy the user asked for before (a group's rename, a
// duplicate, Save As) is followed up first: its turn begins once no copy
// runs, so what the copy was for is in the setup the request leaves (and
// saves) or reads, never lost under its swap.
void enqueue (MainController& c, Request request)
{
    auto* controller = &c;
    const unsigned instance = c.instance;
    c.files().setupRequestsWaiting.push_back ([controller, instance, request] {
        DataCopier::current().whenNoneRuns ([controller, instance, request] {
            if (myController != controller || controller->instance != instance)
                return;
            request ([controller] {
                --controller->files().setupRequestsPending;
                startNext (*controller);
            });
        });
    });
    if (++c.files().setupRequestsPending == 1)
        startNext (c);
}

void startNext (MainController& c)
{
    if (c.files().setupRequestsWaiting.empty())
        return;
    auto next = std::move (c.files().setupRequestsWaiting.front());
    c.files().setupRequestsWaiting.pop_front();
    next();
}

// Runs `beside` on the task thread and then `then` on the message thread,
// while the controller is still the program's: the same object, not only the
// same address (a controller made after this one went may take it).
void besideThen (MainController& c, std::function<void()> beside, std::function<void()> then)
{
    auto* controller = &c;
    const unsigned instance = c.instance;
    ControllerTasks::shared().post (std::move (beside), [controller, instance, then] {
        if (myController == controller && controller->instance == instance)
            then();
    });
}

// The setup of `generation` could not be kept (`reason`): asked about
// (`leaving`) before anything is dropped: `next` only when the answer goes
// on, `stay` otherwise (the request ends with no change). The answer acts on
// the state when it is given: a setup swapped in while it was asked is not
// the one the answer was about, and the request ends.
void askThen (MainController& c, unsigned generation, NotSaved leaving, const juce::String& reason,
              std::function<void()> next, std::function<void()> stay)
{
    auto* controller = &c;
    const unsigned instance = c.instance;
    leaving (reason, [controller, instance, generation, next, stay] (bool goOn) {
        if (myController != controller || controller->instance != instance)
            return;
        if (goOn && controller->setupGeneration.load() == generation)
            return next();
        juce::Logger::writeToLog (goOn ? "\tAnother setup came in while the user was asked about the one not saved: "
                                         "nothing more is done for the request"
                                       : "\tStaying on the setup that could not be saved: " + controller->currentSetupPath);
        stay();
    });
}

// The leaving setup written to its file while it is still the one of
// `generation` (one swapped in since is its file's own: nothing of the
// user's is left in memory to write), then `next`. A file the disk refused,
// or a setup the user confirmed that has no file to write (its Save As
// failed), is asked about (askThen).
void saveLeavingThen (MainController& c, unsigned generation, NotSaved leaving, std::function<void()> next,
                      std::function<void()> stay)
{
    if (c.setupGeneration.load() != generation)
        return next();
    // The quit's save, written beside: a write refused for another reason
    // than the disk (a setup not read whole, kept from its file) leaves
    // nothing to ask about.
    auto* controller = &c;
    c.files().saveBeforeQuitBeside ([controller, generation, leaving, next, stay] (const juce::String& refused) {
        const auto reason = refused.isNotEmpty() ? refused : controller->files().confirmedButInNoFile();
        if (reason.isEmpty())
            return next();
        askThen (*controller, generation, leaving, reason, next, stay);
    });
}

// The same in the request's turn once the task thread has reached it (on the
// message thread, without holding it): work asked for before the request
// ends first, so a calibration being applied there is either kept whole (its
// files in the group's data folder) or given back when the save writes the
// setup, never half. Another calibration asked for meanwhile (its task queued
// behind this one) is waited for the same way.
void saveThen (MainController& c, unsigned generation, NotSaved leaving, std::function<void()> next,
               std::function<void()> stay)
{
    auto* controller = &c;
    besideThen (c, [] {}, [controller, generation, leaving, next, stay] {
        if (controller->files().resultsBeingApplied > 0)
            return saveThen (*controller, generation, leaving, next, stay);
        saveLeavingThen (*controller, generation, leaving, next, stay);
    });
}

// At the choice: whether the leaving save waits for the task thread in the
// turn. A calibration being applied beside (its result not yet kept whole or
// given back) does, and so does a data folder's copy: its follow-up may still
// store what it was for (a group's new name), and the save comes after it.
bool saveWaits (MainController& c) { return c.files().resultsBeingApplied > 0 || DataCopier::current().running(); }

// In the request's turn: the setup it leaves saved first when `leaving` (see
// saveLeavingThen), then `next`; `stay` ends a request the user called off.
void leaveThen (MainController& c, unsigned generation, bool waits, NotSaved leaving, std::function<void()> next,
                std::function<void()> stay)
{
    // Without a leaving save (the template) a Save As under way still ends
    // first: the setup it writes is the one in place, never the next.
    if (leaving == nullptr)
        return c.files().afterSaveAs (std::move (next));
    if (waits || c.files().resultsBeingApplied > 0)
        return saveThen (c, generation, leaving, next, stay);
    saveLeavingThen (c, generation, leaving, next, stay);
}

Finish finishLoadPrevious (MainController& c)
{
    auto* controller = &c;
    return [controller] (const MainController::SetupOpen& open, const MainController::ConversionCopy* conversion,
                         const juce::StringArray* notCarried) {
        return controller->files().finishLoadPrevious (open, conversion, notCarried);
    };
}

// A file read beside (readSetupBeside) in its turn, after the leaving setup
// was saved (or left as the user answered) when `leaving`; `swapIn` swaps it
// in and follows up on the message thread.
// `downloaded`: the file at `path` was just put there by the cloud's
// download, and a setup left whose own file it is is not written over it.
void readThenSwap (MainController& c, const juce::String& path,
                   std::function<void (std::shared_ptr<MainController::SetupOpen> open, std::function<void()> ended)> swapIn,
                   NotSaved leaving, bool downloaded = false)
{
    auto* controller = &c;
    const unsigned generation = c.setupGeneration.load();
    const bool waits = saveWaits (c);
    enqueue (c, [controller, path, swapIn, leaving, waits, generation, downloaded] (std::function<void()> ended) {
        auto read = [controller, path, swapIn, ended] {
            auto open = std::make_shared<MainController::SetupOpen>();
            besideThen (
                *controller, [controller, open, path] { *open = controller->files().readSetupBeside (path); },
                [open, swapIn, ended] { swapIn (open, ended); });
        };
        if (! downloaded)
            return leaveThen (*controller, generation, waits, leaving, read, ended);
        // The file the setup left is the one a Save As under way moves it
        // to: looked at once that has ended, in the request's turn.
        controller->files().afterSaveAs ([controller, path, leaving, waits, generation, read, ended] {
            if (controller->currentSetupPath.isNotEmpty()
                && juce::File (controller->currentSetupPath) == juce::File (path))
            {
                juce::Logger::writeToLog ("\tThe setup left is the one the cloud's download replaced: not written over it: "
                                          + path);
                return read();
            }
            leaveThen (*controller, generation, waits, leaving, read, ended);
        });
    });
}

// An open's last part after its swap: at once, or, for a setup of the
// previous version, once its data folder has been copied beside (in the job
// window when it may take long) for its converted file. Until then the open
// is in progress and the setup ahead of its path: nothing saves it.
void finishOrConvert (MainController& c, std::shared_ptr<MainController::SetupOpen> open, Finish finish, Opened done,
                      std::function<void()> ended)
{
    const auto conversion = c.files().conversionCopyOf (*open);
    if (! conversion.due)
    {
        // No data folder to carry (the file is in "Setup Files" already):
        // the converted file alone, written beside.
        const juce::StringArray nothing;
        const bool loaded = conversion.target.isNotEmpty() ? finish (*open, &conversion, &nothing)
                                                           : finish (*open, nullptr, nullptr);
        if (done)
            done (*open, loaded);
        return ended();
    }
    juce::Logger::writeToLog ("\tDuplicating data folder: " + conversion.from.getFullPathName() + " to "
                              + conversion.to.getFullPathName());
    auto* controller = &c;
    const unsigned instance = c.instance;
    const unsigned generation = c.setupGeneration.load();
    DataCopier::current().copy (
        conversion.from, conversion.to, TRANS ("Opening a setup"), false,
        [controller, instance, generation, open, conversion, finish, done, ended] (const DataFolderCopy::Outcome& copy) {
            if (myController != controller || controller->instance != instance)
                return;
            if (controller->setupGeneration.load() != generation)
            {
                // Another setup came in meanwhile (an open not in this
                // queue): nothing is written under this one's name.
                juce::Logger::writeToLog ("\tAnother setup was opened while the data folder of " + open->path
                                          + " was copied: its converted file is not written");
                return ended();
            }
            const bool loaded = finish (*open, &conversion, &copy.notCarried);
            if (done)
                done (*open, loaded);
            ended();
        });
}

// An open's part on the message thread once its file was read beside: the
// swap, the level kept across it, then the end (or the conversion's copy).
void swapInOpened (MainController& c, std::shared_ptr<MainController::SetupOpen> open, Opened done,
                   std::function<void()> ended)
{
    auto* controller = &c;
    c.files().swapInSetup (*open);
    c.sendLevelKeptAcrossSwap (*open);
    finishOrConvert (c, open,
                     [controller] (const MainController::SetupOpen& o, const MainController::ConversionCopy* conversion,
                                   const juce::StringArray* notCarried) {
                         return conversion == nullptr ? controller->files().finishSetupOpen (o)
                                                      : controller->files().finishSetupOpen (o, *conversion, *notCarried);
                     },
                     done, ended);
}
} // namespace

namespace
{
void openRead (MainController& c, const juce::String& path, Opened done, NotSaved leaving, bool downloaded)
{
    auto* controller = &c;
    readThenSwap (
        c, path,
        [controller, done] (std::shared_ptr<MainController::SetupOpen> open, std::function<void()> ended) {
            swapInOpened (*controller, open, done, ended);
        },
        leaving, downloaded);
}
} // namespace

void open (MainController& c, const juce::String& path, Opened done, NotSaved leaving)
{
    openRead (c, path, std::move (done), std::move (leaving), false);
}

void openDownloaded (MainController& c, const juce::String& path, Opened done, NotSaved leaving)
{
    openRead (c, path, std::move (done), std::move (leaving), true);
}

void importTemplate (MainController& c, std::function<void (bool loaded)> done)
{
    auto* controller = &c;
    const unsigned generation = c.setupGeneration.load();
    enqueue (c, [controller, done, generation] (std::function<void()> ended) {
        auto open = std::make_shared<MainController::SetupOpen>();
        auto read = [controller, open, done, ended] {
            besideThen (
                *controller,
                [controller, open] {
                    if (const auto copy = controller->files().copyTemplateBeside(); copy.isNotEmpty())
                        *open = controller->files().readSetupBeside (copy);
                },
                [controller, open, done, ended] {
                    if (open->path.isEmpty())
                    {
                        if (done)
                            done (false);
                        return ended();
                    }
                    swapInOpened (*controller, open,
                                  [done] (const MainController::SetupOpen&, bool loaded) {
                                      if (done)
                                          done (loaded);
                                  },
                                  ended);
                });
        };
        leaveThen (*controller, generation, false, {}, read, ended);
    });
}

static void importConfirmed (MainController& c, const juce::String& path, std::function<void (MainController::ImportResult)> done,
                             NotSaved leaving)
{
    // Its file may not exist before its turn: a later import of the name
    // asks all the same.
    const auto target = c.files().importTargetOf (path).getFullPathName();
    c.files().importTargetsOnTheirWay.push_back (target);
    auto* controller = &c;
    const unsigned generation = c.setupGeneration.load();
    const bool waits = saveWaits (c);
    enqueue (c, [controller, path, done, target, leaving, generation, waits] (std::function<void()> ended) {
        auto open = std::make_shared<MainController::SetupOpen>();
        auto import = std::make_shared<MainController::SetupImport>();
        const auto finish = [controller, done, target, ended] (MainController::ImportResult result) {
            auto& onTheirWay = controller->files().importTargetsOnTheirWay;
            onTheirWay.erase (std::find (onTheirWay.begin(), onTheirWay.end(), target));
            if (done)
                done (result);
            ended();
        };
        // The setup left is saved first, as an open's (an answer that stays
        // ends the import with nothing read).
        auto read = [controller, open, import, path, finish] {
            besideThen (
                *controller, [controller, open, path] { *open = controller->files().readSetupBeside (path); },
                [controller, open, import, finish] {
                    if (! controller->files().swapInImport (*open, *import))
                        return finish (import->result);
                    // The data folder's copy and the write, beside again.
                    besideThen (
                        *controller, [controller, import] { controller->files().storeImportBeside (*import); },
                        [controller, import, finish] { finish (controller->files().finishImport (*import)); });
                });
        };
        leaveThen (*controller, generation, waits, leaving, read, [finish] { finish (MainController::ImportResult::declined); });
    });
}

void import (MainController& c, const juce::String& path, std::function<void (MainController::ImportResult)> done,
             NotSaved leaving)
{
    // Whether a setup of the name is there is a look at "Setup Files", which
    // may be on a disk that stalls: beside, then asked here.
    auto* controller = &c;
    auto exists = std::make_shared<bool> (false);
    besideThen (
        c, [controller, path, exists] { *exists = controller->files().importTargetExists (path); },
        [controller, path, done, exists, leaving] {
            // The answer comes later: it acts only while this controller is
            // the program's (its generation may move on: an import asked for
            // goes through the open's queue in its turn).
            const unsigned instance = controller->instance;
            controller->files().confirmImport (path, *exists, [controller, instance, path, done, leaving] (bool confirmed) {
                if (myController != controller || controller->instance != instance)
                    return;
                if (! confirmed)
                {
                    if (done)
                        done (MainController::ImportResult::declined);
                    return;
                }
                importConfirmed (*controller, path, done, leaving);
            });
        });
}

void convertAtStart (MainController& c, Opened done)
{
    auto open = std::move (c.files().openAtStart);
    c.files().openAtStart = nullptr;
    if (open == nullptr)
        return;
    auto* controller = &c;
    enqueue (c, [controller, open, done] (std::function<void()> ended) {
        finishOrConvert (*controller, open, finishLoadPrevious (*controller), done, ended);
    });
}

void loadPrevious (MainController& c, Opened done, NotSaved leaving)
{
    auto* controller = &c;
    enqueue (c, [controller, done, leaving] (std::function<void()> ended) {
        // The file read again is decided in the request's turn: a Save As
        // under way ends first, and every write posted before this turn has
        // been followed up (its file made the last used one), so a page's
        // close shows the setup just written, never the one before it.
        controller->files().afterSaveAs ([controller, done, ended, leaving] {
            auto read = [controller, done, ended] {
                besideThen (*controller, [] {}, [controller, done, ended] {
                    auto open = std::make_shared<MainController::SetupOpen>();
                    const auto path = controller->files().lastUsedSetupPath();
                    besideThen (
                        *controller, [controller, open, path] { *open = controller->files().loadPreviousBeside (path, false); },
                        [controller, open, done, ended] {
                            controller->files().swapInSetup (*open);
                            // The level the re-read keeps goes to the units beside again.
                            besideThen (
                                *controller, [controller, open] { controller->files().afterLoadPrevious (*open); },
                                [controller, open, done, ended] {
                                    finishOrConvert (*controller, open, finishLoadPrevious (*controller), done, ended);
                                });
                        });
                });
            };
            // Reading the last file again drops the setup in place: one the
            // user confirmed that is in no file (its Save As failed) is
            // asked about first.
            const auto reason = leaving != nullptr ? controller->files().confirmedButInNoFile() : juce::String();
            if (reason.isEmpty())
                return read();
            askThen (*controller, controller->setupGeneration.load(), leaving, reason, read, ended);
        });
    });
}

void createNew (MainController& c, std::function<void()> first, std::function<void (bool made, bool current)> done,
                NotSaved leaving)
{
    auto* controller = &c;
    const unsigned generation = c.setupGeneration.load();
    const bool waits = saveWaits (c);
    enqueue (c, [controller, first, done, leaving, waits, generation] (std::function<void()> ended) {
        auto made = std::make_shared<bool> (false);
        const auto finish = [controller, made, done, ended] {
            controller->files().finishNewSetup (*made);
            // A setup chosen after New is the user's later choice: its
            // follow-up comes next and shows its own page.
            const bool current = controller->files().setupRequestsWaiting.empty();
            if (done)
                done (*made, current);
            ended();
        };
        auto make = [controller, first, made, finish] {
            besideThen (
                *controller,
                [controller, first, made] {
                    // One silence from before `first` (New's unit reset) to the
                    // end of the reset, which is not the user's level until New
                    // is made: given up, the units get the user's level back.
                    controller->level().holdSilence();
                    if (first)
                        first();
                    *made = controller->prepareNewSetupBeside();
                    controller->level().endSilence();
                },
                [controller, made, finish] {
                    if (! *made)
                        return finish();
                    controller->swapInNewSetup();
                    besideThen (*controller, [controller] { controller->afterNewSetup(); }, finish);
                });
        };
        leaveThen (*controller, generation, waits, leaving, make, ended);
    });
}

bool running (const MainController& c) { return c.files().setupRequestsPending > 0; }
} // namespace SetupOpening
