// Every way out of a setup, met in each state the user's work can be in,
// does what the file owner's table (WayOutTable) says, reached as the user
// reaches it: the File menu, the window's close button and the window
// manager's close, a signal through the application's answer to it, the
// display's loss as the shutdown's steps at once. Each row holds its state
// at a chosen point (a Save As's check or folder held on the disk, its
// question up, its copy held at its data sync, the task thread held), so it
// does the same on a loaded machine, and checks what the user finds: the
// file they named written whole, the file saved away from byte for byte,
// "Setup not saved" asked, or the next start's message.
#include "SaveAsQuitFixture.h"
#include "TestLogger.h"
#include "XInput.h"
#include "cloud/ui/CloudPages.h"
#include "controller/CopyClearing.h"
#include "controller/WayOutTable.h"
#include "ui/AlertWindowAlerts.h"
#include "ui/DataCopyWindow.h"
#include "ui/JobWindow.h"

namespace
{
using Way = WayOutTable::Way;
using Work = WayOutTable::Work;
using Cell = WayOutTable::Cell;

// How a row brings the work to its state and leaves it.
enum class How
{
    unansweredThenExit,           // File > Save As, a name typed; File > Exit
    unansweredThenSignal,         // the same; a signal
    unansweredThenOpenFromCloud,  // the same; File > Open from Cloud (not logged in)
    pressedThenOpenRecent,        // Save pressed, its name's check held; File > Open Recent
    pressedThenExit,              // Save pressed over a file, "Replace the file?" up; File > Exit, then Yes
    pressedThenPageClose,         // the wizard's end's Save As, its folder held; the window's close on the page
    pressedThenSignal,            // "Replace the file?" up; a signal
    pressedThenDisplayLost,       // "Replace the file?" up; the display lost
    pressedThenTwoCloses,         // its name's check held; the window's close twice
    pressedThenOpenFromCloud,     // its name's check held; File > Open from Cloud (not logged in)
    copyThenTwoSignals,           // File > Save As answered, its data folder's copy held; two signals
    folderGoneThenExit,           // a change, the setup's folder gone; File > Exit
    folderGoneThenSignal,         // a change, the setup's folder gone; a signal
    failedWizardThenOpenRecent,   // the wizard's end's Save As failed; File > Open Recent
    failedWizardThenPageClose,    // the same; the window's close on the group page
    confirmThenOpenRecent,        // the wizard's end's Confirm still queued; File > Open Recent
    confirmThenWindowManagerClose,// the same; the window manager's close on the page
    confirmThenExit,              // the same; File > Exit
    confirmThenSignal,            // the same; a signal
    confirmThenDisplayLost,       // the same; the display lost
    answeredThenDisplayLost,      // the wizard's end's Save As answered, its write queued; the display lost
    quitDuringNextStartsMessage   // the next start tells a Save As not written; File > Exit while it is up
};

struct Row
{
    const char* name;
    Way way;
    Work work;
    Cell expected;
    How how;
};

std::ostream& operator<< (std::ostream& out, const Row& r) { return out << r.name; }

const Row rows[] {
    { "ExitAtAnUnansweredSaveAs", Way::quit, Work::saveAsUnanswered, Cell::endCancelled, How::unansweredThenExit },
    { "SignalAtAnUnansweredSaveAs", Way::signal, Work::saveAsUnanswered, Cell::endCancelled, How::unansweredThenSignal },
    { "OpenFromCloudAtAnUnansweredSaveAs", Way::openFromCloud, Work::saveAsUnanswered, Cell::endCancelled,
      How::unansweredThenOpenFromCloud },
    { "OpenRecentAtAPressedSaveAs", Way::openRecent, Work::saveAsPressed, Cell::waitAndWrite, How::pressedThenOpenRecent },
    { "ExitAtAPressedSaveAs", Way::quit, Work::saveAsPressed, Cell::waitAndWrite, How::pressedThenExit },
    { "PageCloseAtAPressedSaveAs", Way::pageClose, Work::saveAsPressed, Cell::waitAndWrite, How::pressedThenPageClose },
    { "SignalAtAPressedSaveAs", Way::signal, Work::saveAsPressed, Cell::endUnwrittenTold, How::pressedThenSignal },
    { "DisplayLostAtAPressedSaveAs", Way::displayLost, Work::saveAsPressed, Cell::endUnwrittenTold,
      How::pressedThenDisplayLost },
    { "TwoClosesAtAPressedSaveAs", Way::secondRequest, Work::saveAsPressed, Cell::endAtOnce, How::pressedThenTwoCloses },
    { "OpenFromCloudAtAPressedSaveAs", Way::openFromCloud, Work::saveAsPressed, Cell::waitAndWrite,
      How::pressedThenOpenFromCloud },
    { "TwoSignalsAtASaveAsCopy", Way::secondRequest, Work::saveAsWriting, Cell::endAtOnce, How::copyThenTwoSignals },
    { "ExitAtAChangeThatCannotBeWritten", Way::quit, Work::saveAsFailed, Cell::askNotSaved, How::folderGoneThenExit },
    { "SignalAtAChangeThatCannotBeWritten", Way::signal, Work::saveAsFailed, Cell::endUnwrittenTold,
      How::folderGoneThenSignal },
    { "OpenRecentAfterAFailedSaveAs", Way::openRecent, Work::saveAsFailed, Cell::askNotSaved, How::failedWizardThenOpenRecent },
    { "PageCloseAfterAFailedSaveAs", Way::pageClose, Work::saveAsFailed, Cell::askNotSaved, How::failedWizardThenPageClose },
    { "OpenRecentAtTheWizardsEndConfirm", Way::openRecent, Work::confirmOnItsWay, Cell::waitAndWrite,
      How::confirmThenOpenRecent },
    { "PageCloseAtTheWizardsEndConfirm", Way::pageClose, Work::confirmOnItsWay, Cell::waitAndWrite,
      How::confirmThenWindowManagerClose },
    { "ExitAtTheWizardsEndConfirm", Way::quit, Work::confirmOnItsWay, Cell::waitAndWrite, How::confirmThenExit },
    { "SignalAtTheWizardsEndConfirm", Way::signal, Work::confirmOnItsWay, Cell::waitAndWrite, How::confirmThenSignal },
    { "DisplayLostAtTheWizardsEndConfirm", Way::displayLost, Work::confirmOnItsWay, Cell::waitAndWrite,
      How::confirmThenDisplayLost },
    { "DisplayLostAtASaveAsNotFollowedUp", Way::displayLost, Work::saveAsWrittenNotFollowedUp, Cell::waitAndWrite,
      How::answeredThenDisplayLost },
    // What a signal left is told at the next start, and again at the one
    // after when the user quit while its message was up, unread.
    { "SignalAfterAFailedSaveAsThenExitDuringTheNextStartsMessage", Way::signal, Work::saveAsFailed, Cell::endUnwrittenTold,
      How::quitDuringNextStartsMessage },
};

struct WaysOutTest : SaveAsQuitFixture, ::testing::WithParamInterface<Row>
{
    // Installed before the fixture's controller and its threads log, gone
    // after them.
    TestLogger logged;
    juce::File users, target, other;
    juce::String usersBytes;
    int level = -37;
    std::unique_ptr<StallingDialogDisk> disk;
    juce::Component::SafePointer<SetupFileBrowser> browser;
    juce::Component::SafePointer<juce::AlertWindow> question;
    std::unique_ptr<AlertWindowAlerts> ownAlerts;

    void TearDown() override
    {
        if (browser != nullptr)
            browser->cancel();
        OpenAlertWindows::closeAll();
        disk.reset();
        dispatch (50);
        // What a failing row set going told meanwhile.
        OpenAlertWindows::closeAll();
        SaveAsQuitFixture::TearDown();
    }

    // The user's setup in its own file, `other` behind it in the recent
    // list, the level set after the last write: the change not yet written.
    void haveTheUsersSetup (bool inItsOwnFile, const juce::File& file)
    {
        users = file;
        other = setupFiles().getChildFile ("other.kvo");
        ASSERT_TRUE (controller->files().WriteSetup (other.getFullPathName(), false));
        ASSERT_NO_FATAL_FAILURE (haveSetupAfter (other, inItsOwnFile, users));
        usersBytes = users.loadFileAsString();
        controller->level().set ((float) level, true);
    }

    void pickOpenRecent()
    {
        const int at = recentPlaceOf (other);
        ASSERT_LT (at, controller->files().recentSetupFiles.filled()) << "the other file is not in the recent list";
        mainComponent->menuItemSelected (AppMenus::firstRecentId + at, AppMenus::file);
    }
    void pickExit() { mainComponent->menuItemSelected (8, AppMenus::file); }
    void pickOpenFromCloud() { mainComponent->menuItemSelected (CloudPages::openFromCloudItem, AppMenus::file); }
    // The application's answer to SIGTERM, SIGINT or a logout.
    void signal() { EXPECT_FALSE (QuitSteps::quitNowOrAfterCopies ({})); }

    // File > Save As in the program's own dialog, `stem` typed; pressed and
    // held at `stage` unless Stage::named.
    void saveAsAt (Stage stage, const juce::String& stem)
    {
        target = setupFiles().getChildFile (stem + ".kvo");
        if (stage == Stage::replace)
        {
            ASSERT_TRUE (target.replaceWithText ("the file of that name"));
        }
        ASSERT_NO_FATAL_FAILURE (openSaveAsDialog (Asks::fileMenu, {}, browser));
        disk = std::make_unique<StallingDialogDisk>();
        if (stage == Stage::named)
            browser->nameBox().setText (stem, false);
        else
            ASSERT_TRUE (pressSaveHeldAt (stage, *browser, stem, *disk, question)) << "the Save As was not held";
    }

    bool askedNotSaved (size_t before) const
    {
        return alerts.heldQuestions() > before && alerts.last().title == "Setup not saved";
    }

    // The next start's message, as the journal left by the quit tells it;
    // then forgotten, as the user's OK does.
    void expectToldAtTheNextStart (const juce::File& notWritten, std::initializer_list<const char*> says = {})
    {
        ASSERT_TRUE (dispatchUntil ([] { return ! CopyClearing::anyRunning(); }));
        const auto told = DataCopyJournal::recover();
        EXPECT_EQ (told.title(), "Setup not saved") << "the next start tells nothing";
        EXPECT_TRUE (told.text().contains (notWritten.getFullPathName())) << told.text();
        for (const auto* said : says)
            EXPECT_TRUE (told.text().contains (said)) << told.text();
        DataCopyJournal::forget (told.notes);
    }

    void expectWrittenWhole() const
    {
        const auto written = target.loadFileAsString();
        EXPECT_TRUE (written.contains ("Volume: " + juce::String (level))) << "the file named: " << written.substring (0, 300);
        if (users.existsAsFile())
        {
            EXPECT_EQ (users.loadFileAsString(), usersBytes) << "the file saved away from was written";
        }
    }

    // A new setup's group page, renamed, its questions and file dialogs held
    // (`asked` the questions before) and the task thread held (`tasks`):
    // the Confirm pressed now is still on its way when the way out comes.
    void groupPageConfirmedLater (EditGroupComponent*& edit, std::unique_ptr<TaskThreadHeld>& tasks, size_t& asked)
    {
        ASSERT_NO_FATAL_FAILURE (haveTheUsersSetup (false, setupFiles().getChildFile ("unused.kvo")));
        alerts.holdAnswers = true;
        asked = alerts.heldQuestions();
        chooser.holdAnswers = true;
        mainComponent->showMainPanel (false);
        ASSERT_NO_FATAL_FAILURE (showGroupPage (edit));
        edit->nameEditor.setText ("Confirmed", false);
        tasks = std::make_unique<TaskThreadHeld>();
        ASSERT_TRUE (dispatchUntil ([&] { return tasks->reached(); }));
    }

    // The wizard's end on a new setup: the group page's Confirm, its Save As
    // answered by the scripted chooser with `chosen` (held while `hold`).
    void wizardsEnd (const juce::File& chosen, bool hold)
    {
        target = chosen;
        ASSERT_NO_FATAL_FAILURE (haveTheUsersSetup (false, setupFiles().getChildFile ("unused.kvo")));
        chooser.holdAnswers = hold;
        chooser.answers = { chosen };
        mainComponent->showMainPanel (false);
        ASSERT_NO_FATAL_FAILURE (confirmGroupPageAs ("Wizard"));
    }

    void run (const Row& r);
};

void WaysOutTest::run (const Row& r)
{
    switch (r.how)
    {
        case How::unansweredThenExit:
        case How::unansweredThenSignal:
        case How::unansweredThenOpenFromCloud:
        {
            openWindowWithOwnDialogs ("RNX4  ways out");
            countQuits();
            ASSERT_NO_FATAL_FAILURE (haveTheUsersSetup (true, setupFiles().getChildFile ("users.kvo")));
            ASSERT_NO_FATAL_FAILURE (saveAsAt (Stage::named, "unanswered"));
            if (r.how == How::unansweredThenOpenFromCloud)
            {
                pickOpenFromCloud();
                ASSERT_TRUE (dispatchUntil ([this] { return ! mainComponent->mainPanelShown(); }))
                    << "no page of the cloud";
                EXPECT_EQ (browser.getComponent(), nullptr) << "the Save As dialog stayed over the cloud's page";
            }
            else
            {
                if (r.how == How::unansweredThenExit)
                    pickExit();
                else
                    signal();
                ASSERT_TRUE (dispatchUntil ([this] { return quits > 0; })) << "the quit did not go on";
                EXPECT_EQ (browser.getComponent(), nullptr) << "the Save As dialog outlived the quit";
                runTheQuitsShutdown();
                EXPECT_TRUE (users.loadFileAsString().contains ("Volume: " + juce::String (level)))
                    << "the setup was not saved in place";
            }
            EXPECT_FALSE (target.exists()) << "a Save As never confirmed was written";
            return;
        }
        case How::pressedThenOpenRecent:
        case How::pressedThenExit:
        case How::pressedThenTwoCloses:
        case How::pressedThenOpenFromCloud:
        {
            openWindowWithOwnDialogs ("RNX4  ways out");
            countQuits();
            failAnEndAtOnce();
            ASSERT_NO_FATAL_FAILURE (haveTheUsersSetup (true, setupFiles().getChildFile ("users.kvo")));
            const auto stage = r.how == How::pressedThenExit ? Stage::replace : Stage::checking;
            ASSERT_NO_FATAL_FAILURE (saveAsAt (stage, "pressed"));
            if (r.how == How::pressedThenTwoCloses)
            {
                pickExit();
                ASSERT_TRUE (dispatchUntil ([] { return QuitSteps::waitingForCopies(); })) << "the quit does not wait";
                ASSERT_TRUE (dispatchUntil ([&] { return notesOfSaveAsNotWritten (target) == 1; }))
                    << "no note for the next start while the quit waits";
                int ends = 0, notesAtTheEnd = -1;
                QuitSteps::installEnd ([&] {
                    ++ends;
                    notesAtTheEnd = notesOfSaveAsNotWritten (target);
                });
                window->closeButtonPressed();
                EXPECT_EQ (ends, 1) << "the second close did not end at once";
                EXPECT_EQ (notesAtTheEnd, 1) << "the end at once left the Save As untold";
                QuitSteps::installEnd (nullptr);
                // The program goes on here (the end is the test's).
                browser->cancel();
                disk->release();
                dispatchUntil ([this] { return quits > 0; });
                runTheQuitsShutdown();
                return;
            }
            if (r.how == How::pressedThenOpenRecent)
            {
                ASSERT_NO_FATAL_FAILURE (pickOpenRecent());
            }
            else if (r.how == How::pressedThenExit)
                pickExit();
            else
                pickOpenFromCloud();
            dispatch (200);
            EXPECT_EQ (quits, 0);
            EXPECT_TRUE (mainComponent->mainPanelShown()) << "a page replaced the panel before the Save As had its answer";
            if (stage == Stage::replace && OpenAlertWindows::open (question))
                pressYes (*question);
            disk->release();
            if (r.how == How::pressedThenOpenRecent)
            {
                EXPECT_TRUE (dispatchUntil ([&] { return controller->currentSetupPath == other.getFullPathName(); }))
                    << "the open did not go on";
            }
            else if (r.how == How::pressedThenExit)
            {
                EXPECT_TRUE (dispatchUntil ([this] { return quits > 0; })) << "the quit did not go on";
                runTheQuitsShutdown();
            }
            else
            {
                EXPECT_TRUE (dispatchUntil ([this] { return ! mainComponent->mainPanelShown(); }))
                    << "no page of the cloud";
            }
            ASSERT_TRUE (settled());
            expectWrittenWhole();
            return;
        }
        case How::pressedThenPageClose:
        {
            openWindowWithOwnDialogs ("RNX4  ways out");
            QuitSteps::installQuit ([] { ADD_FAILURE() << "the page's close quit the program"; });
            failAnEndAtOnce();
            ASSERT_NO_FATAL_FAILURE (haveTheUsersSetup (false, setupFiles().getChildFile ("unused.kvo")));
            ASSERT_NO_FATAL_FAILURE (openSaveAsDialog (Asks::wizardsEnd, "Closed", browser));
            juce::Component::SafePointer<juce::Component> left (page());
            disk = std::make_unique<StallingDialogDisk>();
            target = setupFiles().getChildFile ("closed.kvo");
            ASSERT_TRUE (pressSaveHeldAt (Stage::folderHeld, *browser, "closed", *disk, question));
            window->closeButtonPressed();
            dispatch (200);
            EXPECT_NE (left.getComponent(), nullptr) << "the page went before the Save As had its answer";
            disk->release();
            EXPECT_TRUE (dispatchUntil ([&] { return left == nullptr && mainComponent->mainPanelShown(); }))
                << "the page did not go";
            ASSERT_TRUE (settled());
            EXPECT_TRUE (target.loadFileAsString().contains ("Closed")) << "the Save As was not written";
            EXPECT_EQ (controller->currentSetupPath, target.getFullPathName()) << "the page's close showed another setup";
            return;
        }
        case How::pressedThenSignal:
        case How::pressedThenDisplayLost:
        {
            openWindowWithOwnDialogs ("RNX4  ways out");
            countQuits();
            failAnEndAtOnce ("the quit's bound ended the program");
            ASSERT_NO_FATAL_FAILURE (haveTheUsersSetup (true, setupFiles().getChildFile ("users.kvo")));
            ASSERT_NO_FATAL_FAILURE (saveAsAt (Stage::replace, "pressed"));
            if (r.how == How::pressedThenSignal)
            {
                signal();
                ASSERT_TRUE (dispatchUntil ([this] { return quits > 0; })) << "the signal's quit waited for an answer";
            }
            EXPECT_FALSE (QuitSteps::prepare ({})) << "the program would end as if the setup had been saved";
            dispatch (100);
            EXPECT_EQ (target.loadFileAsString(), "the file of that name") << "a replace nobody confirmed was written";
            EXPECT_EQ (users.loadFileAsString(), usersBytes) << "the file saved away from was written";
            // Nobody was there to answer: no fault of the disk's is told.
            EXPECT_EQ (logged.countContaining ("Check that the folder exists"), 0);
            if (r.how == How::pressedThenSignal)
            {
                EXPECT_EQ (logged.countContaining ("The Save As was not carried out: nobody answered its question."), 1);
            }
            expectToldAtTheNextStart (target);
            return;
        }
        case How::copyThenTwoSignals:
        {
            MainWindowFixture::openWindow ("RNX4  ways out");
            countQuits();
            ASSERT_NO_FATAL_FAILURE (haveTheUsersSetup (true, setupFiles().getChildFile ("users.kvo")));
            ASSERT_NO_FATAL_FAILURE (giveDataFolder (users));
            CopyHeldAtDataSync held (true);
            target = setupFiles().getChildFile ("copied.kvo");
            chooser.answers = { target };
            mainComponent->menuItemSelected (FileMenuActions::saveAsItem, AppMenus::file);
            ASSERT_TRUE (dispatchUntil ([&] { return held.hold->isHeld(); })) << "the copy was not held";
            signal();
            // The second signal comes once the first's quit waits, as the
            // note of what it waits for is on the disk before it waits.
            ASSERT_TRUE (dispatchUntil ([] { return QuitSteps::waitingForCopies(); })) << "the quit does not wait";
            EXPECT_TRUE (dispatchUntil ([&] { return notesOfSaveAsNotWritten (target) > 0; }))
                << "the quit waits for the copy with nothing noted for the next start";
            int ends = 0, notesAtTheEnd = -1;
            QuitSteps::installEnd ([&] {
                ++ends;
                notesAtTheEnd = notesOfSaveAsNotWritten (target);
            });
            signal();
            EXPECT_EQ (ends, 1) << "the second signal did not end at once";
            EXPECT_GE (notesAtTheEnd, 1) << "the end at once left the Save As and the change untold";
            QuitSteps::installEnd (nullptr);
            // The program goes on here (the end is the test's).
            held.hold->release();
            dispatchUntil ([this] { return quits > 0; }, 15000);
            runTheQuitsShutdown();
            return;
        }
        case How::folderGoneThenExit:
        case How::folderGoneThenSignal:
        {
            MainWindowFixture::openWindow ("RNX4  ways out");
            countQuits();
            const auto goes = setupFiles().getChildFile ("goes");
            ASSERT_TRUE (goes.createDirectory());
            ASSERT_NO_FATAL_FAILURE (haveTheUsersSetup (true, goes.getChildFile ("users.kvo")));
            ASSERT_TRUE (goes.deleteRecursively());
            alerts.holdAnswers = true;
            const auto asked = alerts.heldQuestions();
            if (r.how == How::folderGoneThenExit)
            {
                pickExit();
                ASSERT_TRUE (dispatchUntil ([&] { return alerts.heldQuestions() > asked || quits > 0; }));
                EXPECT_TRUE (askedNotSaved (asked)) << "the quit went on without asking";
                EXPECT_EQ (quits, 0);
                EXPECT_TRUE (alerts.answerHeld (Alerts::Answer::cancel));
                alerts.holdAnswers = false;
                return;
            }
            signal();
            ASSERT_TRUE (dispatchUntil ([this] { return quits > 0; })) << "the signal's quit did not go on";
            EXPECT_EQ (alerts.heldQuestions(), asked) << "a signal's quit asked";
            alerts.holdAnswers = false;
            EXPECT_FALSE (QuitSteps::prepare ({})) << "the program would end as if the setup had been saved";
            expectToldAtTheNextStart (users);
            return;
        }
        case How::failedWizardThenOpenRecent:
        case How::failedWizardThenPageClose:
        case How::quitDuringNextStartsMessage:
        {
            MainWindowFixture::openWindow ("RNX4  ways out");
            countQuits();
            const auto shown = alerts.shown().size();
            ASSERT_NO_FATAL_FAILURE (wizardsEnd (setupFiles().getChildFile ("gone").getChildFile ("wizard.kvo"), false));
            ASSERT_TRUE (dispatchUntil ([&] { return alerts.shown().size() > shown; })) << "the failure was not told";
            ASSERT_TRUE (settled());
            ASSERT_FALSE (target.exists());
            if (r.how == How::quitDuringNextStartsMessage)
            {
                // Ended by a signal, the Save As told at the next start ...
                signal();
                ASSERT_TRUE (dispatchUntil ([this] { return quits > 0; })) << "no quit";
                runTheQuitsShutdown();
                ASSERT_TRUE (dispatchUntil ([] { return ! CopyClearing::anyRunning(); }));
                settleTasks();
                window.reset();
                sandbox.end();
                // ... which is started again: its message up, the user quits.
                ownAlerts = std::make_unique<AlertWindowAlerts> (AlertWindowAlerts::Owner::program);
                alertsInstead = ownAlerts.get();
                waitForUnitsAtStart = false;
                MainWindowFixture::openWindow ("RNX4  ways out, the next start");
                countQuits();
                ASSERT_TRUE (dispatchUntil ([&] {
                    question = OpenAlertWindows::titled ("Setup not saved");
                    return OpenAlertWindows::open (question);
                })) << "the next start told nothing";
                pickExit();
                ASSERT_TRUE (dispatchUntil ([this] { return quits > 0; })) << "no quit";
                runTheQuitsShutdown();
                settleTasks();
                // The start after tells it again.
                expectToldAtTheNextStart (target);
                return;
            }
            alerts.holdAnswers = true;
            const auto asked = alerts.heldQuestions();
            const juce::Component::SafePointer<juce::Component> left (page());
            if (r.how == How::failedWizardThenOpenRecent)
            {
                ASSERT_NO_FATAL_FAILURE (pickOpenRecent());
            }
            else
                window->closeButtonPressed();
            ASSERT_TRUE (dispatchUntil ([&] {
                return alerts.heldQuestions() > asked || controller->currentSetupPath == other.getFullPathName()
                       || (left == nullptr && ! SetupOpening::running (*controller));
            })) << "nothing came of it";
            EXPECT_TRUE (askedNotSaved (asked)) << "the wizard's setup was dropped without asking";
            alerts.answerHeld (Alerts::Answer::cancel);
            alerts.holdAnswers = false;
            ASSERT_TRUE (settled());
            return;
        }
        case How::confirmThenOpenRecent:
        case How::confirmThenWindowManagerClose:
        {
            MainWindowFixture::openWindow ("RNX4  ways out");
            ASSERT_TRUE (XInput::available()) << "no X server for the window manager's close";
            ASSERT_TRUE (dispatchUntil ([this] { return window->isShowing(); }));
            QuitSteps::installQuit ([] { ADD_FAILURE() << "the page's close quit the program"; });
            size_t asked = 0;
            EditGroupComponent* edit = nullptr;
            std::unique_ptr<TaskThreadHeld> tasks;
            ASSERT_NO_FATAL_FAILURE (groupPageConfirmedLater (edit, tasks, asked));
            const juce::Component::SafePointer<juce::Component> left (edit);
            edit->buttonClicked (&edit->confirmButton);
            if (r.how == How::confirmThenOpenRecent)
            {
                ASSERT_NO_FATAL_FAILURE (pickOpenRecent());
            }
            else
            {
                ASSERT_TRUE (XInput::closeWindow (window->getWindowHandle()));
            }
            dispatch (100);
            tasks->release();
            ASSERT_TRUE (dispatchUntil ([&] {
                return ! chooser.held.empty() || alerts.heldQuestions() > asked
                       || controller->currentSetupPath == other.getFullPathName()
                       || (left == nullptr && ! SetupOpening::running (*controller));
            })) << "nothing came of it";
            EXPECT_TRUE (! chooser.held.empty() || askedNotSaved (asked))
                << "the wizard's setup was dropped with no Save As dialog and nothing asked";
            chooser.holdAnswers = false;
            if (! chooser.held.empty())
                chooser.answerHeld ({});
            chooser.held.clear();
            alerts.answerHeld (Alerts::Answer::cancel);
            alerts.holdAnswers = false;
            tasks.reset();
            settled();
            return;
        }
        case How::confirmThenExit:
        case How::confirmThenSignal:
        case How::confirmThenDisplayLost:
        {
            // The setup is new, never saved: carried out, its Confirm would
            // ask where to save it, which a quit cannot wait for. Exit asks
            // "Setup not saved" before anything goes; a signal or the
            // display's loss, with nobody to answer, leaves it told at the
            // next start.
            MainWindowFixture::openWindow ("RNX4  ways out");
            countQuits();
            size_t asked = 0;
            EditGroupComponent* edit = nullptr;
            std::unique_ptr<TaskThreadHeld> tasks;
            ASSERT_NO_FATAL_FAILURE (groupPageConfirmedLater (edit, tasks, asked));
            edit->buttonClicked (&edit->confirmButton);
            if (r.how == How::confirmThenDisplayLost)
            {
                // The loop never runs again: the Confirm's follow-up, posted
                // to it, never comes.
                tasks->release();
                EXPECT_FALSE (QuitSteps::prepare ({})) << "the program would end as if the setup had been saved";
                dispatch (100);
            }
            else
            {
                if (r.how == How::confirmThenExit)
                    pickExit();
                else
                    signal();
                dispatch (100);
                tasks->release();
                ASSERT_TRUE (dispatchUntil ([&] { return alerts.heldQuestions() > asked || quits > 0; }))
                    << "nothing came of it";
                EXPECT_TRUE (chooser.held.empty()) << "a Save As dialog came up under the quit";
                if (r.how == How::confirmThenExit)
                {
                    EXPECT_TRUE (askedNotSaved (asked)) << "the quit dropped the confirmed setup without asking";
                    EXPECT_EQ (quits, 0);
                    alerts.answerHeld (Alerts::Answer::cancel);
                }
                else
                {
                    EXPECT_EQ (alerts.heldQuestions(), asked) << "a signal's quit asked";
                    EXPECT_FALSE (QuitSteps::prepare ({})) << "the program would end as if the setup had been saved";
                    dispatch (100);
                }
            }
            alerts.holdAnswers = false;
            chooser.holdAnswers = false;
            if (! chooser.held.empty())
                chooser.answerHeld ({});
            chooser.held.clear();
            tasks.reset();
            if (r.how != How::confirmThenExit)
                expectToldAtTheNextStart (setupFiles(), { "nobody was there to give it", "it was never saved" });
            settled();
            return;
        }
        case How::answeredThenDisplayLost:
        {
            openWindowWithOwnDialogs ("RNX4  ways out");
            countQuits();
            ASSERT_NO_FATAL_FAILURE (haveTheUsersSetup (false, setupFiles().getChildFile ("unused.kvo")));
            const auto lastBefore = controller->files().lastUsedSetupPath();
            ASSERT_NO_FATAL_FAILURE (openSaveAsDialog (Asks::wizardsEnd, "Answered", browser));
            target = setupFiles().getChildFile ("answered.kvo");
            // Its write waits behind the task thread's work.
            auto tasks = std::make_unique<TaskThreadHeld>();
            ASSERT_TRUE (dispatchUntil ([&] { return tasks->reached(); }));
            browser->nameBox().setText ("answered", false);
            browser->confirmButton().triggerClick();
            ASSERT_TRUE (dispatchUntil ([&] { return browser == nullptr && ! DataCopyWindow::running(); }))
                << "the dialog was not answered";
            // The display lost: the shutdown's steps at once, no message
            // delivered after them (the loop does not run again).
            tasks->release();
            QuitSteps::prepare ({});
            const auto last = controller->files().lastUsedSetupPath();
            bool listed = false;
            for (int i = 0; i < controller->files().recentSetupFiles.filled(); ++i)
                listed = listed || controller->files().recentSetupFiles[i] == target.getFullPathName();
            EXPECT_TRUE (target.loadFileAsString().contains ("Answered")) << "the Save As was not written";
            EXPECT_EQ (last, target.getFullPathName()) << "the next start opens " << last << " (before: " << lastBefore << ")";
            EXPECT_TRUE (listed) << "the file written is not in the recent list";
            tasks.reset();
            dispatch (100);
            return;
        }
    }
}
} // namespace

// One row of the table: the way out, the state of the user's work, and what
// the user finds after.
TEST_P (WaysOutTest, DoesWhatTheTableSays)
{
    const auto& r = GetParam();
    ASSERT_EQ (WayOutTable::cell (r.way, r.work), r.expected)
        << "the table says " << WayOutTable::nameOf (WayOutTable::cell (r.way, r.work)) << " for "
        << WayOutTable::nameOf (r.way) << " at " << WayOutTable::nameOf (r.work);
    run (r);
}

INSTANTIATE_TEST_SUITE_P (Rows, WaysOutTest, ::testing::ValuesIn (rows),
                          [] (const ::testing::TestParamInfo<Row>& row) { return std::string (row.param.name); });
