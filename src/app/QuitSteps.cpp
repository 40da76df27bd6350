#include "QuitSteps.h"

#include "BesideLog.h"
#include "ControllerLink.h"
#include "FileMenuActions.h"
#include "MessageLoopWake.h"
#include "QuitState.h"
#include "SetupNotSavedQuestion.h"
#include "controller/Alerts.h"
#include "controller/DataCopyJournal.h"
#include "controller/DataFolderCopy.h"
#include "jobs/ControllerTasks.h"
#include "ui/DataCopyWindow.h"
#include "ui/JobWindow.h"
#include "ui/PageHost.h"
#include "ui/PageSettling.h"
#include "ui/SafeAnswerFocus.h"
#include "ui/SetupFileChooser.h"
#include "ui/AlertWindowAlerts.h"
#include "ui/AppGlobals.h"
#include "ui/RNXSettings.h"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <utility>

namespace QuitSteps
{
namespace
{
// Where the leaving sequence stands, as one value (message thread only).
// A quit the user asked for writes the setup in place unless the user chose
// otherwise; a signal's (nobody can answer) whose save was refused goes on
// without the user's word: the shutdown does not try the disk again, and
// the program ends with an error code. A question still up at a signal's
// quit is answered by the signal, not by its callback. From the shutdown's
// steps on nobody is asked any more.
QuitState state;
std::function<void()> installedEnd;
std::function<void()> installedQuit;
void endSignalBound();

// The quit's last step (the application's quit unless another was given):
// from it on the shutdown ends what is open, or, with a test's quit, the
// program goes on, and its choosers answer again.
std::function<void()> orTheApplicationsQuit (std::function<void()> quit)
{
    if (quit == nullptr)
        quit = [] { QuitSteps::quit(); };
    return [quit = std::move (quit)] {
        SetupFileChooser::quitOver();
        // Handed to its end: the bound of a signal's waits is over.
        endSignalBound();
        quit();
    };
}

// The quit goes ahead: what the user left open is closed as cancelled, the
// questions of the pages (answered with their Cancel) and every file dialog
// not yet answered, and a late answer of theirs starts nothing
// (SetupFileChooser::endForQuit): the quit saves the setup in place, never
// that and a Save As the user had not yet confirmed. What was answered before
// is the user's work and is waited for (a copy; a Save As from the press of
// its Save, through its name's check on the disk and its "Replace the
// file?", whose question stays up), and the quit's save follows it.
//
// At a signal nobody can answer: every dialog and question ends unanswered,
// a pressed Save As's too (SetupFileChooser::endForSignal), which then writes
// nothing; the quit waits only for what the disk owes (a copy, a write under
// way), within kSignalWaitMs.
void beginQuit (bool bySignal)
{
    // What becomes of a pressed Save As is the way out's cell: waited for at
    // a quit the user asked for, ended unwritten where nobody can answer.
    const auto way = bySignal ? WayOutTable::Way::signal : WayOutTable::Way::quit;
    if (WayOutTable::cell (way, WayOutTable::Work::saveAsPressed) == WayOutTable::Cell::waitAndWrite)
    {
        SetupFileChooser::endForQuit();
        AlertWindowAlerts::cancelOpenQuestions (true);
        return;
    }
    SetupFileChooser::endForSignal();
    AlertWindowAlerts::cancelOpenQuestions (false);
}

// How long a quit a signal asked for waits for the copies, the Save As
// under way, the setup's save and the task thread's work together. What it
// leaves was noted before it began to wait (the copies' journal), so the
// next start tells it; a logout gives a program some tens of seconds.
constexpr int kSignalWaitMs = 20000;
// A shorter bound a test gave (0: the program's own).
int installedSignalWaitMs = 0;

// From the start of a signal's quit: should the quit not have handed over to
// its end within the bound, it ends at once, logged. A timer of its own, let
// go as the quit hands over (endSignalBound): one left waiting would outlive
// the message loop.
class SignalBound : public juce::Timer
{
public:
    explicit SignalBound (int runOf) : run (runOf) { startTimer (signalBoundMs()); }

private:
    void timerCallback() override
    {
        stopTimer();
        if (run != state.signalRun() || ! state.signalled())
            return;
        juce::Logger::writeToLog ("The quit asked by a signal did not end within " + juce::String (kSignalWaitMs / 1000)
                                  + " s (a copy, a write or a disk it waits for): ending at once; the next start "
                                    "tells what was not written");
        // May let this timer go (a test's end): nothing of it is used after.
        endNow();
    }
    const int run;
};
SignalBound* signalBound = nullptr;

// The signal's quit has handed over to its end (or was ended): its bound goes.
void endSignalBound()
{
    state.endSignal();
    delete std::exchange (signalBound, nullptr);
}

void boundSignalQuit()
{
    if (state.signalled())
        return;
    const int run = state.beginSignal();
    delete std::exchange (signalBound, new SignalBound (run));
}

// How long each wait of a quit the user asked for (its save, the copies,
// the work under way) may last before the quit ends at once, logged. Its
// window offers Cancel from the moment it shows; the bound is for a user who
// walked away from a "Quitting" window that a disk holds, and comes back to
// a program ended, the next start telling what was not written. A question
// has no bound: it waits for the user's answer.
constexpr int kQuitWaitMs = 60000;
// A shorter bound a test gave (0: the program's own).
int installedQuitWaitMs = 0;

// One wait of a quit the user asked for, said by what it waits for. A timer
// of its own, let go as the wait ends (endWait), at the end at once and at
// the shutdown: one left waiting would outlive the message loop. A wait on
// what shows it moves (a data folder's copy on a slow disk, which the user
// chose to let end) ends only once it has not moved for the bound.
class QuitWaitBound : public juce::Timer
{
public:
    QuitWaitBound (juce::String waitsFor, std::function<unsigned long()> stepsOf)
        : what (std::move (waitsFor)), steps (std::move (stepsOf)), seen (steps != nullptr ? steps() : 0)
    {
        startTimer (quitWaitBoundMs());
    }

private:
    void timerCallback() override;
    const juce::String what;
    const std::function<unsigned long()> steps;
    unsigned long seen;
};
QuitWaitBound* quitWaitBound = nullptr;

void endQuitWaitBound() { delete std::exchange (quitWaitBound, nullptr); }

void QuitWaitBound::timerCallback()
{
    if (quitWaitBound != this || ! state.waits() || state.signalled())
        return stopTimer();
    if (const auto now = steps != nullptr ? steps() : seen; now != seen)
    {
        seen = now;
        juce::Logger::writeToLog ("The quit's wait for " + what + " goes on: it moved within "
                                  + juce::String (kQuitWaitMs / 1000) + " s");
        return;
    }
    stopTimer();
    juce::Logger::writeToLog ("The quit did not end within " + juce::String (kQuitWaitMs / 1000)
                              + " s while it waited for " + what
                              + ": ending at once; the next start tells what was not written");
    // Lets this timer go: nothing of it is used after.
    endNow();
}

// The quit waits (a second request ends at once) for `what`, within its
// bound (`steps`: how far what it waits for has come, when it shows it); a
// signal's quit has its bound for all its waits (SignalBound).
void beginWait (const juce::String& what, std::function<unsigned long()> steps = {})
{
    state.setWaiting (true);
    endQuitWaitBound();
    if (! state.signalled())
        quitWaitBound = new QuitWaitBound (what, std::move (steps));
}

void endWait()
{
    state.setWaiting (false);
    endQuitWaitBound();
}

// How long the quit's save runs before its window shows: a save that ends
// in a moment shows nothing.
constexpr int kSaveShownAfterMs = 400;
// How long an end at once waits for the log's last lines.
constexpr int kLogFlushMs = 500;
// How long the shutdown waits for the notes for the next start.
constexpr int kNoteWaitMs = 2000;

// A quit writes the setup first, beside the message thread, while the
// program can still stay: `goOn` once it is written (or there is nothing to
// write). Meanwhile the quit waits (a second request to quit ends at once)
// and, once the write has run a moment (a disk that does not answer), in
// its window, whose Cancel ends at once; the write's note tells the next
// start that the setup may not have been saved. With `alerts` a file that
// cannot be written (its folder gone, the disk full or read-only) keeps the
// program open with the reason, and the user saves it elsewhere (Save As...,
// then quits again), quits without saving, or cancels. Without (a SIGTERM:
// nobody to ask) the quit goes on, the reason logged, and the program ends
// with an error code; so does a SIGTERM while the question is up.
void saveThen (Alerts* alerts, std::function<void()> goOn)
{
    // A close while the question is up is answered by the question; a
    // SIGTERM then quits, the setup not saved (the question goes with the
    // message loop).
    const auto goOnNotSaved = [] (const juce::String& reason, const std::function<void()>& then) {
        juce::Logger::writeToLog ("The setup could not be saved at the quit: " + reason);
        // What the quit could not write, a Save As it waited for or the
        // setup's own save: the next start tells it, and why (the warning
        // or question of its own goes with the program).
        if (! ControllerLink::noteSaveAsNotWrittenForNextStart() && ! ControllerLink::noteSetupNotSavedForNextStart())
            ControllerLink::noteFailedSaveAsForNextStart();
        state.decide (QuitState::Save::notWritten);
        state.giveReasonIfNone ("as a request to quit (a signal) came and nobody could be asked");
        then();
    };
    if (state.askingNotSaved())
    {
        if (alerts == nullptr)
        {
            state.because ("as a request to quit (a signal) came while the question was up");
            goOnNotSaved (state.askedAbout(), goOn);
        }
        return;
    }
    beginQuit (alerts == nullptr);
    beginWait ("the setup's save");
    auto ended = std::make_shared<std::atomic<bool>> (false);
    JobWindow::Options options;
    options.title = TRANS ("Quitting");
    options.firstStatus = TRANS ("Saving the setup...");
    // Never stopped by a page's close; the end is offered below.
    options.finishBeforeQuit = true;
    // Behind the task thread's work (held, perhaps, on a disk that does not
    // answer) the wait shows at once.
    const int shownAfterMs = ControllerTasks::sharedBusy() ? 0 : kSaveShownAfterMs;
    options.showAfterMs = shownAfterMs;
    auto* window = JobWindow::launchWait (std::move (options), ended);
    // Offered now, shown with the window: a delayed call of its own would
    // outlive a quit that ends first.
    window->offerEnd ([] { endNow(); },
                      TRANS ("Quitting when the setup has been saved. Cancel quits at once without "
                             "waiting for it; the setup may then not be saved."),
                      shownAfterMs == 0);
    // A page's Confirm on its way (a group's rename, the wizard's end on a
    // setup never saved) is carried out first, as at every other way out:
    // its follow-up writes what was confirmed, or, with no file to write it
    // in, leaves it to the save's question (or to the next start's message)
    // rather than open a Save As dialog the quit would end unanswered.
    const bool settleFirst = WayOutTable::cell (alerts == nullptr ? WayOutTable::Way::signal : state.way(),
                                                WayOutTable::Work::confirmOnItsWay)
                             == WayOutTable::Cell::waitAndWrite;
    auto save = [ended, alerts, goOnNotSaved, goOn = std::move (goOn)] {
    ControllerLink::saveBeforeQuitBeside ([ended, alerts, goOnNotSaved, goOn] (const juce::String& reason) {
        *ended = true;
        endWait();
        if (reason.isEmpty())
            return goOn();
        // A write that failed: asked where someone can answer; a signal, or
        // the shutdown already under way (the display lost while the quit
        // waited), goes on without it.
        const auto way = alerts == nullptr ? WayOutTable::Way::signal : state.way();
        if (WayOutTable::cell (way, WayOutTable::Work::saveAsFailed) != WayOutTable::Cell::askNotSaved)
            return goOnNotSaved (reason, goOn);
        // Until the answer a SIGTERM quits without it (see above).
        state.askNotSaved (reason);
        SetupNotSavedQuestion::ask (
            *alerts, reason, TRANS ("Save the setup under another name before quitting, or quit without saving it?"),
            TRANS ("Quit without saving"), [goOn] (Alerts::Answer answer) {
                state.answeredNotSaved();
                // A SIGTERM under the question has quit already.
                if (state.save() == QuitState::Save::notWritten)
                    return;
                if (answer == Alerts::Answer::no)
                {
                    state.decide (QuitState::Save::leftByUser);
                    state.because ("as the user chose");
                    return goOn();
                }
                // Save As... or Cancel: the program stays, and its dialogs
                // answer again.
                SetupFileChooser::quitOver();
                ControllerLink::watchSaveAsForQuit (false);
                if (answer == Alerts::Answer::yes)
                {
                    bool refreshMenus = true;
                    FileMenuActions::perform (FileMenuActions::saveAsItem, refreshMenus);
                }
            });
    });
    };
    if (! settleFirst)
        return save();
    PageSettling::leaveWhenSettled (std::move (save));
}

bool settingsWritesPending()
{
    return applicationProperties != nullptr && applicationProperties->getUserSettings()->writesPending();
}

// How long the shutdown waits for the settings' writes of what it recorded
// itself (a Save As followed up there).
constexpr int kSettingsLandMs = 2000;

bool settingsLandedWithin (int boundMs)
{
    return applicationProperties == nullptr || applicationProperties->getUserSettings()->landedWithin (boundMs);
}

// How long a quit waits for the settings' folder (the window's place, a
// setting changed just before): as long as a signal's quit waits for
// everything. Past it the quit goes on, logged with the folder's path; the
// shutdown gives the writes a last moment of their own (its settings' step).
int settingsWaitMs = 20000;
// The quit went on without the settings' writes (message thread): the
// shutdown notes the setup's file recorded this run until they land.
bool settingsWaitRanOut = false;

// The quit's wait for the settings' writes, within settingsWaitMs: `then`
// once, when they have ended or the bound has run out. A timer of its own,
// let go at its end: one left waiting would outlive the message loop.
class SettingsWait : private juce::Timer
{
public:
    SettingsWait (std::function<void()> next, int runOf) : then (std::move (next)), run (runOf)
    {
        startTimer (settingsWaitMs);
    }
    static void begin (std::function<void()> next);

private:
    void timerCallback() override
    {
        const auto folder = applicationProperties != nullptr
                                ? applicationProperties->getUserSettings()->getFile().getParentDirectory().getFullPathName()
                                : juce::String();
        juce::Logger::writeToLog ("The settings' folder did not answer within " + juce::String (settingsWaitMs)
                                  + " ms at the quit: quitting without waiting for it; the settings' last changes may "
                                    "not be written: " + folder);
        settingsWaitRanOut = true;
        end();
    }
    // Lets this wait go, then runs what followed it.
    void end();
    std::function<void()> then;
    const int run;
};
SettingsWait* settingsWait = nullptr;
int settingsWaits = 0;

void SettingsWait::end()
{
    stopTimer();
    auto next = std::move (then);
    if (settingsWait == this)
        settingsWait = nullptr;
    delete this;
    next();
}

void SettingsWait::begin (std::function<void()> next)
{
    // A wait of an earlier quit (given up) goes without its follow-up.
    delete std::exchange (settingsWait, nullptr);
    const int run = ++settingsWaits;
    settingsWait = new SettingsWait (std::move (next), run);
    applicationProperties->getUserSettings()->afterWrites ([run] {
        if (settingsWait != nullptr && settingsWait->run == run)
            settingsWait->end();
    });
}

void afterSettingsWrites (std::function<void()> then)
{
    if (! settingsWritesPending())
        return then();
    SettingsWait::begin (std::move (then));
}

// The work the task thread has ahead of the quit (a rename's look at its
// folders, held on a disk that does not answer) ends before it, in a job
// window that offers the Cancel that ends at once; then `then`. The
// shutdown would otherwise wait for it unseen when it ends the thread.
void afterTaskThread (std::function<void()> then)
{
    if (! ControllerTasks::sharedBusy() && ! settingsWritesPending())
        return then();
    // The quit follows the mark's run at once; the window only shows the
    // wait and offers its end.
    auto reached = std::make_shared<std::atomic<bool>> (false);
    // What it waits for, said: the task thread's work, or the settings'
    // folder alone.
    const auto note = ControllerTasks::sharedBusy() || applicationProperties == nullptr
                          ? TRANS ("Quitting when the work under way has ended. Cancel quits at once and leaves it unfinished.")
                          : TRANS ("Quitting when the settings have been written to their folder, which does not answer "
                                   "yet. Cancel quits at once without them.")
                                + "\n" + applicationProperties->getUserSettings()->getFile().getParentDirectory().getFullPathName();
    JobWindow::Options options;
    options.title = TRANS ("Quitting");
    options.firstStatus = note;
    // Never stopped by a page's close; the end is offered below.
    options.finishBeforeQuit = true;
    auto* window = JobWindow::launchWait (std::move (options), reached);
    // The settings' writes go on a thread of their own: the shutdown ends
    // it after this, so they are waited for here too, in the same window.
    afterSettingsWrites ([reached, then = std::move (then)] {
        ControllerTasks::shared().post ([reached] { *reached = true; },
                                        [then] {
                                            if (! JobWindow::endingAll())
                                                then();
                                        });
    });
    window->offerEnd ([] { endNow(); }, note);
}

// The quit waits for every copy to end, in its window, and then for the
// task thread's work; meanwhile each window offers a Cancel that ends the
// program at once. The start's clearing is cut short now: a copy whose note
// waits for it gives up at once rather than wait for its disk, and the next
// start tells that what it was for was not done.
void quitAfterWorkBeside (std::function<void()> quitLater, bool bySignal = false)
{
    beginQuit (bySignal);
    beginWait ("a data folder's copy or the work under way", [] { return DataFolderCopy::stepsTaken(); });
    ControllerLink::endCopyClearing();
    DataCopyWindow::whenNoneRuns ([quit = orTheApplicationsQuit (std::move (quitLater))] {
        afterTaskThread ([quit] {
            endWait();
            quit();
        });
    });
    if (DataCopyWindow::running())
        DataCopyWindow::offerEndNow (
            [] { endNow(); },
            TRANS ("Quitting when the copy has ended. Cancel quits at once and leaves the copy unfinished."));
}
// The quit at once, or once the copies and the task thread's work have
// ended (quitAfterWorkBeside).
void quitWhenFree (std::function<void()> quit)
{
    if (! DataCopyWindow::running() && ! ControllerTasks::sharedBusy() && ! settingsWritesPending())
        return quit();
    quitAfterWorkBeside (std::move (quit));
}

// The quit the user asked for, past the firmware's question: the setup
// written first, or, while a copy runs, once it has ended if the user wants.
void quitAsked (Alerts& alerts, std::function<void()> quit)
{
    // From here a Save As that ends unwritten, the copy it waits for
    // included, keeps the quit from writing in place.
    ControllerLink::watchSaveAsForQuit (true);
    if (! DataCopyWindow::running())
        return saveThen (&alerts, [quit] { quitWhenFree (quit); });
    // Stopped halfway, a copy would leave a Save As unwritten or a group
    // without its data: it ends first, in its window, and the setup is
    // written after it.
    state.setAskingOwn (true);
    auto* asked = &alerts;
    const SafeAnswerFocus onNo;
    alerts.askYesNo (TRANS ("Copy in progress"),
                     TRANS ("A data folder is still being copied. Quit when the copy has ended?"),
                     [asked, quit] (bool wait) {
                         state.setAskingOwn (false);
                         // Ended by a signal's quit, which goes on by itself.
                         if (state.signalled())
                             return;
                         if (wait)
                             quitAfterWorkBeside ([asked, quit] { saveThen (asked, quit); });
                         else
                             ControllerLink::watchSaveAsForQuit (false);
                     });
}
} // namespace

void endNow()
{
    juce::Logger::writeToLog ("Ending at once at a second request to quit, without waiting for the data folder's copy");
    // A test's end leaves the program running: it sees the state the end
    // leaves (the notes for the next start), then its choosers answer again.
    if (installedEnd != nullptr)
    {
        installedEnd();
        endSignalBound();
        endQuitWaitBound();
        SetupFileChooser::quitOver();
        ControllerLink::watchSaveAsForQuit (false);
        return;
    }
    // The notes for the next start made at the first request (a Save As the
    // quit waited for, the setup's save) are what tells the user what this
    // end leaves unwritten: on a slow disk they may still be on their way.
    // They are waited for within their bound, never for the disk's whole wait.
    if (! DataCopyJournal::EntryBeside::settle (kNoteWaitMs))
        juce::Logger::writeToLog ("A note for the next start was not written within " + juce::String (kNoteWaitMs / 1000)
                                  + " s at the end at once; it is left: " + DataCopyJournal::folderShown());
    // The lines on their way, for a moment: the log's disk may not answer.
    BesideLog::flushCurrent (kLogFlushMs);
    // Not 0: the program ended without its shutdown.
    std::_Exit (1);
}

void installEnd (std::function<void()> end) { installedEnd = std::move (end); }

void quit()
{
    if (installedQuit != nullptr)
        return installedQuit();
    MessageLoopWake::quitApplication();
}

void installQuit (std::function<void()> replacement) { installedQuit = std::move (replacement); }

int signalBoundMs() { return installedSignalWaitMs > 0 ? installedSignalWaitMs : kSignalWaitMs; }

void installSignalBound (int ms) { installedSignalWaitMs = ms; }

int quitWaitBoundMs() { return installedQuitWaitMs > 0 ? installedQuitWaitMs : kQuitWaitMs; }

void installQuitWaitBound (int ms) { installedQuitWaitMs = ms; }

void setSettingsWaitBound (int boundMs) { settingsWaitMs = boundMs; }

bool waitingForCopies() { return state.waits(); }

bool mayQuit (Alerts& alerts, std::function<void()> quitLater)
{
    // The second request to quit: the user has waited already.
    if (state.waits())
    {
        endNow();
        return false;
    }
    // A request while its own question is up is that question's.
    if (state.askingOwn())
        return false;
    auto quit = orTheApplicationsQuit (std::move (quitLater));
    if (! JobWindow::anyAskingBeforeQuit())
    {
        quitAsked (alerts, quit);
        return false;
    }
    state.setAskingOwn (true);
    auto* asked = &alerts;
    alerts.askYesNo (TRANS ("Firmware update"),
                     TRANS ("A firmware update is running. Quitting now stops it, and the unit may be left without a working program. Quit anyway?"),
                     [asked, quit] (bool yes) {
                         state.setAskingOwn (false);
                         if (yes)
                             quitAsked (*asked, quit);
                     });
    return false;
}

bool quitNowOrAfterCopies (std::function<void()> quitLater)
{
    if (state.waits())
    {
        endNow();
        return false;
    }
    auto quit = orTheApplicationsQuit (std::move (quitLater));
    ControllerLink::watchSaveAsForQuit (true);
    boundSignalQuit();
    if (! DataCopyWindow::running())
        saveThen (nullptr, [quit] { quitWhenFree (quit); });
    else
        quitAfterWorkBeside ([quit] { saveThen (nullptr, quit); }, true);
    return false;
}

bool prepare (const std::function<void()>& closeWindows)
{
    // From here a Save As that ends unwritten keeps the setup from being
    // written in place, also one whose copy the next step follows up (the
    // display lost while it copied) and whose file could not be written.
    ControllerLink::watchSaveAsForQuit (true);
    // Nobody is asked from here: a Save As a quit waits for may end as the
    // jobs end (its copy let go), before the questions are cancelled.
    state.setShutdownSteps (true);
    // Every running job ends first, between two of its steps: a measurement's
    // end steps (the units given back, the user's level sent) and a cloud
    // run's last exchange go out now, before the standby that ends the quit.
    JobWindow::endAll();
    if (closeWindows)
        closeWindows();
    // The questions and file dialogs open go first, answered as cancelled
    // (the loop that would deliver a later answer ends with the quit): what
    // asked does nothing more once its page has gone. A Save As still
    // pressed here (the display lost while it was answered) ends unwritten
    // as at a signal, its dialog before its question: the file saved away
    // from is not written with what was meant for the new one, and the
    // next start tells it.
    SetupFileChooser::endForSignal();
    AlertWindowAlerts::cancelOpenQuestions();
    SetupFileChooser::current().endOpenDialogs();
    // The page on display goes too, before the setup is written: a page left
    // without its Confirm (the reference level's run) puts back what it
    // changed in the group, as it does when the user leaves it, so the file
    // never keeps a level the user did not confirm.
    if (auto* host = PageHost::current())
        host->showPage (nullptr);
    // Work the views handed to the task thread (a group change, a page's
    // give-back) goes out now too; the controller's quit then ends the poll
    // before its standby, so nothing follows the first standby frame.
    ControllerTasks::endShared();
    // A copy that ended on the task thread is followed up here: the message
    // loop that would have delivered its end has gone.
    DataCopyWindow::finishAll();
    // Their journal notes went to a task thread made anew: on the disk now,
    // before the setup's last write and the end.
    ControllerTasks::endShared();
    // A Save As written whose follow-up was posted to the message loop,
    // which never runs again (the display lost): it is followed up here, so
    // the next start opens the file written; the last-used setting and the
    // recent list on the disk within a bound, or told at the next start.
    // So is the setup's file this run recorded when the quit went on without
    // the settings' folder.
    if (WayOutTable::cell (state.way(), WayOutTable::Work::saveAsWrittenNotFollowedUp) == WayOutTable::Cell::waitAndWrite)
        ControllerLink::followUpSaveAsAtQuit ([] { return settingsLandedWithin (kSettingsLandMs); },
                                              std::exchange (settingsWaitRanOut, false));
    if (state.save() == QuitState::Save::inPlace && ControllerLink::noteSaveAsNotWrittenForNextStart())
    {
        juce::Logger::writeToLog ("The setup could not be saved at the quit: a Save As under way was not answered "
                                  "or not written");
        state.decide (QuitState::Save::notWritten);
        state.because ("as a Save As under way was not answered or not written");
    }
    // A page's Confirm still on its way (its follow-up posted to the loop
    // that does not run again) on a setup in no file: what it confirmed
    // could never be saved, and is told like a failed Save As below.
    if (PageSettling::any())
        ControllerLink::confirmOnItsWayAtShutdown();
    // A setup in no file whose Save As failed: nothing of it outlives the
    // program. A quit the user asked for asked about it in its save; at the
    // shutdown nobody is asked, and the next start tells it (unless the user
    // chose to quit without saving).
    // The program then ends as one that could not save the setup.
    if (state.save() != QuitState::Save::leftByUser
        && WayOutTable::cell (state.way(), WayOutTable::Work::saveAsFailed) == WayOutTable::Cell::endUnwrittenTold
        && ControllerLink::noteFailedSaveAsForNextStart())
    {
        state.decide (QuitState::Save::notWritten);
        state.giveReasonIfNone ("as the setup is in no file and nobody could be asked where to save it");
    }
    SetupFileChooser::quitOver();
    ControllerLink::watchSaveAsForQuit (false);
    endSignalBound();
    endQuitWaitBound();
    // A quit's wait for the settings' folder (the display lost meanwhile)
    // goes without its follow-up: the shutdown's own step bounds them now.
    delete std::exchange (settingsWait, nullptr);
    state.setShutdownSteps (false);
    // The notes for the next start (a Save As not written) are on the disk
    // before the end, within a bound: the state folder is a disk too.
    if (! DataCopyJournal::EntryBeside::settle (kNoteWaitMs))
        juce::Logger::writeToLog ("A note for the next start was not written within "
                                  + juce::String (kNoteWaitMs / 1000) + " s at the quit; it is left: "
                                  + DataCopyJournal::folderShown());
    const auto decided = state.takeDecision();
    return ControllerLink::prepareForQuit (decided.save() == QuitState::Save::inPlace, decided.whyNotSaved())
           && decided.save() != QuitState::Save::notWritten;
}
} // namespace QuitSteps
