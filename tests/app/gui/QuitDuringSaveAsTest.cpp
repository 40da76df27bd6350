// A quit that comes while a Save As dialog is open, in the program's own
// dialog: File > Save As from the menu, or the group page's Confirm at the
// wizard's end. A dialog the user has not answered (a name typed, Save not
// pressed) is closed as cancelled by File > Exit or a SIGTERM, and its late
// answer starts nothing: the quit saves the setup in place. A Save As whose
// Save was pressed is the user's work: a close or an open that comes while
// its name is checked on the disk, its folder held, or "Replace the file?"
// asked waits for it, the new file is written, and the file saved away from
// keeps its bytes; a No to the question leaves the dialog unanswered, and
// the quit ends it and goes on. A signal cannot wait for an answer: it ends
// such a Save As unwritten, and the next start tells it; so does an end at
// once (a second request to quit) while a quit waits for a Save As.
#include "HeldSettingsWrites.h"
#include "SaveAsQuitFixture.h"
#include "TestLogger.h"
#include "XInput.h"
#include "app/AppMenus.h"
#include "app/FileMenuActions.h"
#include "app/QuitSteps.h"
#include "calibration/Calibration.h"
#include "calibration/ui/CalibrateComponent.h"
#include "calibration/ui/RefCalComponent.h"
#include "controller/DataCopyJournal.h"
#include "controller/SettingsFile.h"
#include "controller/SetupFileOwner.h"
#include "controller/SetupPaths.h"
#include "controller/SetupOpening.h"
#include "jobs/ControllerTasks.h"
#include "optimisation/ui/OptimisationCompletion.h"
#include "setup_pages/EditGroupComponent.h"
#include "setup_pages/GroupPresetMenu.h"
#include "ui/AlertWindowAlerts.h"
#include "ui/DataCopyWindow.h"
#include "ui/JobWindow.h"
#include "ui/SetupFileBrowser.h"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace
{
struct QuitDuringSaveAsTest : SaveAsQuitFixture
{
};
} // namespace

TEST_F (QuitDuringSaveAsTest, AQuitClosesAnUnansweredSaveAsAndItsLateAnswerWritesNothing)
{
    struct Row
    {
        const char* name;
        Asks asks;
        Stage stage;
        Quit quit;
    };
    const Row rows[] {
        { "File > Save As, a name typed, Exit", Asks::fileMenu, Stage::named, Quit::exitItem },
        { "File > Save As, a name typed, SIGTERM", Asks::fileMenu, Stage::named, Quit::sigterm },
        { "wizard's end Save As, a name typed, SIGTERM", Asks::wizardsEnd, Stage::named, Quit::sigterm },
        { "wizard's end Save As, a name typed, Exit", Asks::wizardsEnd, Stage::named, Quit::exitItem },
    };
    // The program's own dialogs and boxes.
    openWindowWithOwnDialogs ("RNX4  quit during Save As");
    countQuits();
    int n = 0;
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        const auto stem = "chosen" + juce::String (++n);
        const auto target = setupFiles().getChildFile (stem + ".kvo");
        const auto users = setupFiles().getChildFile ("users" + juce::String (n) + ".kvo");
        ASSERT_NO_FATAL_FAILURE (haveSetup (r.asks == Asks::fileMenu, users));
        // A file of that name already there, for "Replace the file?".
        const juce::String before = "the user's own file";
        if (r.stage == Stage::replace)
        {
            ASSERT_TRUE (target.replaceWithText (before));
        }

        juce::Component::SafePointer<SetupFileBrowser> browser;
        ASSERT_NO_FATAL_FAILURE (openSaveAsDialog (r.asks, "Stage" + juce::String (n), browser));

        StallingDialogDisk disk;
        juce::Component::SafePointer<juce::AlertWindow> question;
        browser->nameBox().setText (stem, false);
        if (r.stage == Stage::checking)
            disk.stallOn (setupFiles().getChildFile (stem));
        if (r.stage != Stage::named)
        {
            browser->confirmButton().triggerClick();
            const bool reached = r.stage == Stage::checking ? dispatchUntil ([&] { return disk.waiting() > 0; }, 10000)
                                                            : replaceQuestionComesUp (question);
            ASSERT_TRUE (reached) << "the check was not held, or no question";
        }

        // The quit's save waits behind the task thread's work meanwhile.
        auto held = std::make_unique<TaskThreadHeld>();
        ASSERT_TRUE (dispatchUntil ([&] { return held->reached(); }, 10000));
        quitBy (r.quit);
        dispatch (100);
        EXPECT_EQ (browser.getComponent(), nullptr) << "the Save As dialog outlived the quit's start";
        EXPECT_FALSE (OpenAlertWindows::open (question)) << "its question outlived the quit's start";
        EXPECT_EQ (quits, 0);

        // The user answers while the quit's save waits: Save, the disk's
        // answer, or Yes to "Replace the file?".
        if (r.stage == Stage::named && browser != nullptr)
            browser->confirmButton().triggerClick();
        else if (r.stage == Stage::checking)
            disk.release();
        else if (r.stage == Stage::replace && OpenAlertWindows::open (question))
            pressYes (*question);
        dispatch (300);
        ASSERT_NO_FATAL_FAILURE (letTheQuitEnd (held));

        if (r.stage == Stage::replace)
        {
            EXPECT_EQ (target.loadFileAsString(), before) << "the file the user had not agreed to replace was replaced";
        }
        else
        {
            EXPECT_FALSE (target.exists()) << "the Save As went on after the quit began";
        }
        if (r.asks == Asks::fileMenu)
        {
            EXPECT_EQ (controller->currentSetupPath, users.getFullPathName()) << "the quit saved under another path";
        }
        closeWhatIsLeftUp();
        // The program goes on here (the end is the test's).
    }
}

// An answer that reaches the program once the quit has begun (a chooser that
// cannot be taken down, an answer already on its way) starts nothing while
// the quit's save is on its way: File > Save As writes no new file, File >
// Open opens nothing, the group page's Save As at the wizard's end writes
// nothing; the quit saves the setup in place.
TEST_F (QuitDuringSaveAsTest, AChoosersAnswerAfterTheQuitBeganStartsNothing)
{
    enum class Item { saveAs, open, wizardsEnd };
    struct Row
    {
        const char* name;
        Item item;
        Quit quit;
    };
    const Row rows[] {
        { "File > Save As, Exit", Item::saveAs, Quit::exitItem },
        { "File > Save As, SIGTERM", Item::saveAs, Quit::sigterm },
        { "File > Open, Exit", Item::open, Quit::exitItem },
        { "File > Open, SIGTERM", Item::open, Quit::sigterm },
        { "wizard's end Save As, SIGTERM", Item::wizardsEnd, Quit::sigterm },
    };
    MainWindowFixture::openWindow ("RNX4  late answer");
    countQuits();
    const auto other = setupFiles().getChildFile ("other.kvo");
    ASSERT_TRUE (controller->files().WriteSetup (other.getFullPathName(), false));
    int n = 0;
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        const auto target = setupFiles().getChildFile ("late" + juce::String (++n) + ".kvo");
        const auto users = setupFiles().getChildFile ("own" + juce::String (n) + ".kvo");
        ASSERT_NO_FATAL_FAILURE (haveSetup (r.item != Item::wizardsEnd, users));
        const auto generation = controller->setupGeneration.load();

        chooser.holdAnswers = true;
        chooser.endsDialogs = false;
        mainComponent->showMainPanel (false);
        if (r.item == Item::wizardsEnd)
            ASSERT_NO_FATAL_FAILURE (confirmGroupPageAs ("Late" + juce::String (n)));
        else
            mainComponent->menuItemSelected (r.item == Item::open ? FileMenuActions::openItem : FileMenuActions::saveAsItem,
                                             AppMenus::file);
        ASSERT_TRUE (dispatchUntil ([this] { return chooser.held.size() == 1; }, 10000)) << "no dialog";

        auto held = std::make_unique<TaskThreadHeld>();
        ASSERT_TRUE (dispatchUntil ([&] { return held->reached(); }, 10000));
        quitBy (r.quit);
        dispatch (50);
        // The answer comes while the quit's save waits.
        EXPECT_TRUE (chooser.answerHeld (r.item == Item::open ? other : target));
        chooser.holdAnswers = false;
        chooser.held.clear();
        dispatch (200);
        ASSERT_NO_FATAL_FAILURE (letTheQuitEnd (held));

        EXPECT_FALSE (target.exists()) << "a Save As answered after the quit began was written";
        EXPECT_EQ (controller->setupGeneration.load(), generation) << "a setup was opened after the quit began";
        if (r.item != Item::wizardsEnd)
        {
            EXPECT_EQ (controller->currentSetupPath, users.getFullPathName());
        }
    }
}

// Save pressed, then a close of the main window or an open from the recent
// list while the dialog checks the name, its folder does not answer, or
// "Replace the file?" is up: the dialog and its question stay, nothing goes
// on until the Save As has its answer; then the new file holds the setup
// (the level set just before), the file saved away from keeps its bytes,
// and the quit or the open goes on after it. (A signal does not wait: see
// ASignalEndsAPressedSaveAsUnwrittenAndTheNextStartTellsIt.)
TEST_F (QuitDuringSaveAsTest, ASaveAsPressedBeforeACloseOrAnOpenIsWrittenFirst)
{
    enum class Way
    {
        close,     // the main window's close (the application's quit request)
        open       // File > Open Recent
    };
    struct Row
    {
        Asks asks;
        Stage stage;
        Way way;
    };
    std::vector<Row> rows;
    for (const auto asks : { Asks::fileMenu, Asks::wizardsEnd })
        for (const auto stage : { Stage::checking, Stage::folderHeld, Stage::replace })
            for (const auto way : { Way::close, Way::open })
                rows.push_back ({ asks, stage, way });
    const auto nameOf = [] (const Row& r) {
        return juce::String (r.asks == Asks::fileMenu ? "File > Save As" : "wizard's end Save As")
               + (r.stage == Stage::checking ? ", its check held" : r.stage == Stage::folderHeld ? ", its folder held" : ", Replace the file?")
               + (r.way == Way::close ? ", close" : ", Open Recent");
    };

    openWindowWithOwnDialogs ("RNX4  pressed Save As");
    countQuits();
    failAnEndAtOnce();
    const auto other = setupFiles().getChildFile ("other.kvo");
    ASSERT_TRUE (controller->files().WriteSetup (other.getFullPathName(), false));
    int n = 0;
    for (const auto& r : rows)
    {
        SCOPED_TRACE (nameOf (r));
        const auto stem = "pressed" + juce::String (++n);
        const auto target = setupFiles().getChildFile (stem + ".kvo");
        const auto users = setupFiles().getChildFile ("left" + juce::String (n) + ".kvo");
        ASSERT_NO_FATAL_FAILURE (haveSetupAfter (other, r.asks == Asks::fileMenu, users));
        const auto usersBytes = users.loadFileAsString();
        const int level = -20 - n;
        controller->level().set ((float) level, true);
        const juce::String before = "the file replaced";
        if (r.stage == Stage::replace)
        {
            ASSERT_TRUE (target.replaceWithText (before));
        }

        juce::Component::SafePointer<SetupFileBrowser> browser;
        ASSERT_NO_FATAL_FAILURE (openSaveAsDialog (r.asks, "Pressed" + juce::String (n), browser));

        auto disk = std::make_unique<StallingDialogDisk>();
        juce::Component::SafePointer<juce::AlertWindow> question;
        ASSERT_TRUE (pressSaveHeldAt (r.stage, *browser, stem, *disk, question)) << "the check was not held, or no question";

        const int at = recentPlaceOf (other);
        // The main window's close on the main panel asks the application's
        // quit, which is this (no application object runs the tests).
        if (r.way == Way::close)
            EXPECT_FALSE (QuitSteps::mayQuit (shellAlerts()));
        else
        {
            ASSERT_LT (at, controller->files().recentSetupFiles.filled()) << "the other file is not in the recent list";
            mainComponent->menuItemSelected (AppMenus::firstRecentId + at, AppMenus::file);
        }
        dispatch (200);
        // Nothing goes on before the Save As has its answer.
        EXPECT_EQ (quits, 0);
        if (r.stage == Stage::replace)
            EXPECT_TRUE (OpenAlertWindows::open (question)) << "the question of a pressed Save As was cancelled";
        else
            EXPECT_NE (browser.getComponent(), nullptr) << "the dialog of a pressed Save As was ended";
        if (r.asks == Asks::fileMenu)
        {
            EXPECT_EQ (users.loadFileAsString(), usersBytes) << "the file saved away from was written before the Save As";
        }

        // The disk answers, or the user agrees to replace the file.
        if (r.stage == Stage::replace && OpenAlertWindows::open (question))
            pressYes (*question);
        disk->release();
        if (r.way == Way::open)
        {
            EXPECT_TRUE (dispatchUntil ([&] { return controller->currentSetupPath == other.getFullPathName(); }, 10000))
                << "the open did not go on";
            EXPECT_TRUE (settled());
        }
        else
        {
            EXPECT_TRUE (dispatchUntil ([this] { return quits > 0; }, 10000)) << "the quit did not go on";
            runTheQuitsShutdown();
            EXPECT_EQ (controller->currentSetupPath, target.getFullPathName()) << "the quit left the setup elsewhere";
        }

        const auto written = target.loadFileAsString();
        EXPECT_NE (written, before) << "the Save As was not written";
        if (r.asks == Asks::fileMenu)
        {
            EXPECT_TRUE (written.contains ("Volume: " + juce::String (level))) << written.substring (0, 400);
            EXPECT_EQ (users.loadFileAsString(), usersBytes) << "the file saved away from was written";
        }
        else
        {
            EXPECT_TRUE (written.contains ("Pressed" + juce::String (n))) << written.substring (0, 400);
        }
        endRow (browser, disk);
    }
}

// Save pressed over an existing file, then a quit the user asked for while
// "Replace the file?" is up: the quit waits for the answer (a signal does
// not: see ASignalEndsAPressedSaveAsUnwrittenAndTheNextStartTellsIt). The user's No leaves the dialog
// unanswered again, and a quit under way ends it as it ends every dialog
// not answered: the quit goes on by itself and saves the setup in place,
// and the file the user would not replace keeps its bytes.
TEST_F (QuitDuringSaveAsTest, ANoToReplaceTheFileDuringAQuitLetsTheQuitGoOn)
{
    enum class Way
    {
        exitItem,   // File > Exit
        close       // the main window's close (the application's quit request)
    };
    struct Row
    {
        Asks asks;
        Way way;
    };
    std::vector<Row> rows;
    for (const auto asks : { Asks::fileMenu, Asks::wizardsEnd })
        for (const auto way : { Way::exitItem, Way::close })
            rows.push_back ({ asks, way });
    const auto nameOf = [] (const Row& r) {
        return juce::String (r.asks == Asks::fileMenu ? "File > Save As" : "wizard's end Save As")
               + (r.way == Way::exitItem ? ", File > Exit" : ", close");
    };
    openWindowWithOwnDialogs ("RNX4  Replace answered No");
    countQuits();
    failAnEndAtOnce();
    int n = 0;
    for (const auto& r : rows)
    {
        SCOPED_TRACE (nameOf (r));
        const auto stem = "declined" + juce::String (++n);
        const auto target = setupFiles().getChildFile (stem + ".kvo");
        const auto users = setupFiles().getChildFile ("stays" + juce::String (n) + ".kvo");
        ASSERT_NO_FATAL_FAILURE (haveSetup (r.asks == Asks::fileMenu, users));
        const int level = -60 - n;
        controller->level().set ((float) level, true);
        const juce::String before = "the file not to be replaced";
        ASSERT_TRUE (target.replaceWithText (before));

        juce::Component::SafePointer<SetupFileBrowser> browser;
        ASSERT_NO_FATAL_FAILURE (openSaveAsDialog (r.asks, "Declined" + juce::String (n), browser));
        juce::Component::SafePointer<juce::AlertWindow> question;
        browser->nameBox().setText (stem, false);
        browser->confirmButton().triggerClick();
        ASSERT_TRUE (replaceQuestionComesUp (question)) << "no question";

        if (r.way == Way::close)
            EXPECT_FALSE (QuitSteps::mayQuit (shellAlerts()));
        else
            quitBy (Quit::exitItem);
        dispatch (200);
        EXPECT_EQ (quits, 0) << "the quit did not wait for the question";
        ASSERT_TRUE (OpenAlertWindows::open (question)) << "the question of a pressed Save As was cancelled";

        press (*question, "No");
        const bool wentOn = dispatchUntil ([this] { return quits > 0; }, 10000);
        EXPECT_TRUE (wentOn) << "the quit waits for a dialog the user left unanswered";
        if (! wentOn && browser != nullptr)
        {
            // Ended here, so the rows after start from a quit that went on.
            browser->cancel();
            dispatchUntil ([this] { return quits > 0; }, 10000);
        }
        runTheQuitsShutdown();

        EXPECT_EQ (browser.getComponent(), nullptr) << "the Save As dialog outlived the quit";
        EXPECT_EQ (target.loadFileAsString(), before) << "the file the user would not replace was replaced";
        if (r.asks == Asks::fileMenu)
        {
            EXPECT_EQ (controller->currentSetupPath, users.getFullPathName()) << "the quit saved under another path";
            EXPECT_TRUE (users.loadFileAsString().contains ("Volume: " + juce::String (level)))
                << "the quit did not save the setup in place";
        }
        closeWhatIsLeftUp();
        dispatch (50);
    }
}

// A way out of the setup (File > Open Recent, File > New) while its Save As
// dialog is up: a name typed and Save not pressed, or Save pressed over an
// existing file and "Replace the file?" up. An unanswered dialog ends at
// once; the pressed one stays, the way out waits for it, and the user's No
// leaves the dialog unanswered again: it ends then, before the way out goes
// on. The other setup never comes in under a Save As dialog still up for the
// one it replaced; the setup left is saved in place, and the file the user
// would not replace keeps its bytes.
TEST_F (QuitDuringSaveAsTest, AWayOutEndsTheSaveAsDialogLeftUnansweredBeforeTheSwap)
{
    enum class Way
    {
        openRecent,   // File > Open Recent
        newSetup      // File > New
    };
    struct Row
    {
        Asks asks;
        Stage stage;
        Way way;
    };
    std::vector<Row> rows;
    for (const auto asks : { Asks::fileMenu, Asks::wizardsEnd })
        for (const auto stage : { Stage::named, Stage::replace })
            for (const auto way : { Way::openRecent, Way::newSetup })
                rows.push_back ({ asks, stage, way });
    const auto nameOf = [] (const Row& r) {
        return juce::String (r.asks == Asks::fileMenu ? "File > Save As" : "wizard's end Save As")
               + (r.stage == Stage::named ? ", a name typed" : ", No to Replace the file?")
               + (r.way == Way::openRecent ? ", Open Recent" : ", New");
    };
    openWindowWithOwnDialogs ("RNX4  way out during Save As");
    QuitSteps::installQuit ([] { ADD_FAILURE() << "the program quit"; });
    const auto other = setupFiles().getChildFile ("another.kvo");
    ASSERT_TRUE (controller->files().WriteSetup (other.getFullPathName(), false));
    int n = 0;
    for (const auto& r : rows)
    {
        SCOPED_TRACE (nameOf (r));
        const auto stem = "leftfor" + juce::String (++n);
        const auto target = setupFiles().getChildFile (stem + ".kvo");
        const auto users = setupFiles().getChildFile ("leaving" + juce::String (n) + ".kvo");
        ASSERT_NO_FATAL_FAILURE (haveSetupAfter (other, r.asks == Asks::fileMenu, users));
        const int level = -30 - n;
        controller->level().set ((float) level, true);
        const juce::String before = "the file not to be replaced";
        if (r.stage == Stage::replace)
        {
            ASSERT_TRUE (target.replaceWithText (before));
        }

        juce::Component::SafePointer<SetupFileBrowser> browser;
        ASSERT_NO_FATAL_FAILURE (openSaveAsDialog (r.asks, "Left" + juce::String (n), browser));
        juce::Component::SafePointer<juce::AlertWindow> question;
        browser->nameBox().setText (stem, false);
        if (r.stage == Stage::replace)
        {
            browser->confirmButton().triggerClick();
            ASSERT_TRUE (replaceQuestionComesUp (question)) << "no question";
        }
        const auto generation = controller->setupGeneration.load();

        if (r.way == Way::openRecent)
        {
            const int at = recentPlaceOf (other);
            ASSERT_LT (at, controller->files().recentSetupFiles.filled()) << "the other file is not in the recent list";
            mainComponent->menuItemSelected (AppMenus::firstRecentId + at, AppMenus::file);
        }
        else
            mainComponent->menuItemSelected (FileMenuActions::newItem, AppMenus::file);
        if (r.stage == Stage::replace)
        {
            dispatch (200);
            EXPECT_EQ (controller->setupGeneration.load(), generation) << "the way out did not wait for the Save As";
            ASSERT_TRUE (OpenAlertWindows::open (question)) << "the question of a pressed Save As was cancelled";
            press (*question, "No");
        }

        // The way out goes on; the setup is never swapped under the dialog.
        bool swappedUnderTheDialog = false;
        const bool swapped = dispatchUntil ([&] {
            const bool moved = controller->setupGeneration.load() != generation;
            swappedUnderTheDialog |= moved && browser != nullptr;
            return moved;
        }, 10000);
        EXPECT_TRUE (swapped) << "the way out did not go on";
        ASSERT_TRUE (settled());
        EXPECT_FALSE (swappedUnderTheDialog) << "the setup was swapped under its Save As dialog";
        EXPECT_EQ (browser.getComponent(), nullptr) << "the Save As dialog outlived the setup it was asked for";
        if (r.way == Way::openRecent)
        {
            EXPECT_EQ (controller->currentSetupPath, other.getFullPathName());
        }
        if (r.stage == Stage::replace)
        {
            EXPECT_EQ (target.loadFileAsString(), before) << "the file the user would not replace was replaced";
        }
        else
        {
            EXPECT_FALSE (target.exists()) << "a Save As nobody pressed was written";
        }
        if (r.asks == Asks::fileMenu)
        {
            EXPECT_TRUE (users.loadFileAsString().contains ("Volume: " + juce::String (level)))
                << "the setup left was not saved in place";
        }
        closeWhatIsLeftUp();
        dispatch (50);
    }
}

// Save pressed in a File > Save As dialog after the page it was asked on
// went (the layout editor shown from the Setup menu meanwhile): nothing is
// written under the name, and the user is told so with the file, never
// left to believe it saved.
TEST_F (QuitDuringSaveAsTest, ASaveForAPageThatWentIsToldNotSaved)
{
    SetupFileChooser::install (nullptr);
    MainWindowFixture::openWindow ("RNX4  Save As for a page gone");
    const auto users = setupFiles().getChildFile ("shown.kvo");
    ASSERT_NO_FATAL_FAILURE (haveSetup (true, users));
    const auto target = setupFiles().getChildFile ("forgone.kvo");

    juce::Component::SafePointer<SetupFileBrowser> browser;
    ASSERT_NO_FATAL_FAILURE (openSaveAsDialog (Asks::fileMenu, {}, browser));
    mainComponent->menuItemSelected (14, AppMenus::setup);   // the layout editor
    ASSERT_TRUE (dispatchUntil ([this] { return ! mainComponent->mainPanelShown(); }, 10000)) << "no other page";
    ASSERT_NE (browser.getComponent(), nullptr);

    const auto told = alerts.shown().size();
    browser->nameBox().setText ("forgone", false);
    browser->confirmButton().triggerClick();
    ASSERT_TRUE (dispatchUntil ([&] { return browser == nullptr; }, 10000)) << "the dialog was not answered";
    ASSERT_TRUE (settled());
    EXPECT_FALSE (target.exists());
    ASSERT_EQ (alerts.shown().size(), told + 1) << "the Save that wrote nothing was not told";
    EXPECT_EQ (alerts.last().title, "Setup not saved");
    EXPECT_TRUE (alerts.last().warning);
    EXPECT_TRUE (alerts.last().message.endsWith ("\n" + target.getFullPathName())) << alerts.last().message;
}

// A Save As with no data folder to carry (a setup never saved, or saved
// again under its own name) ends its mark once written: the open asked after
// it goes on, and the quit's save with it.
TEST_F (QuitDuringSaveAsTest, ASaveAsWithNoDataFolderToCarryLetsTheNextOpenGoOn)
{
    struct Row
    {
        const char* name;
        bool underItsOwnName;
    };
    const Row rows[] {
        { "a setup never saved", false },
        { "a setup saved again under its own name", true },
    };
    MainWindowFixture::openWindow ("RNX4  Save As, no data folder");
    const auto other = setupFiles().getChildFile ("next.kvo");
    ASSERT_TRUE (controller->files().WriteSetup (other.getFullPathName(), false));
    int n = 0;
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        const auto target = setupFiles().getChildFile ("plain" + juce::String (++n) + ".kvo");
        ASSERT_NO_FATAL_FAILURE (haveSetupAfter (other, r.underItsOwnName, target));
        const int level = -40 - n;
        controller->level().set ((float) level, true);

        chooser.answers = { target };
        mainComponent->menuItemSelected (FileMenuActions::saveAsItem, AppMenus::file);
        ASSERT_TRUE (dispatchUntil ([&] { return target.loadFileAsString().contains ("Volume: " + juce::String (level)); }, 10000))
            << "the Save As was not written";
        const int at = recentPlaceOf (other);
        ASSERT_LT (at, controller->files().recentSetupFiles.filled());
        mainComponent->menuItemSelected (AppMenus::firstRecentId + at, AppMenus::file);
        EXPECT_TRUE (dispatchUntil ([&] { return controller->currentSetupPath == other.getFullPathName(); }, 10000))
            << "the open waits for a Save As that has ended";
        ASSERT_TRUE (settled());
    }
}

// A Save As that cannot be written while a leaving action waits for it: an
// open that waits for the Save As itself, or a quit (File > Exit, the main
// window's close, a SIGTERM) that waits for it or for its data folder's copy
// (asked "Copy in progress" first, or at a SIGTERM without a question), the
// write failing after the copy. The setup is not written into the file saved
// away from; the user is asked about the setup not saved (Cancel stays, with
// the setup under its own file or none), or, with nobody to ask, the quit
// goes on without writing and the next start tells that the Save As was not
// written. A setup never saved has no file to fall back on: the Save As was
// its only way to the disk, and it is asked about all the same. Once
// answered the failed Save As is over: a later Open Recent goes on at once
// and saves the file left.
TEST_F (QuitDuringSaveAsTest, ASaveAsNotWrittenLeavesTheOldFileAndTheWaitingLeaveAsks)
{
    enum class Way
    {
        openRecent,   // File > Open Recent
        exitItem,     // File > Exit
        close,        // the main window's close (the application's quit request)
        sigterm       // the application's answer to a SIGTERM
    };
    struct Row
    {
        const char* name;
        Way way;
        bool copyHeld;     // the Save As's copy held until the quit waits for it
        bool neverSaved;   // a new setup, never saved: no file of its own
    };
    const Row rows[] {
        { "File > Open Recent", Way::openRecent, false, false },
        { "File > Exit during the copy", Way::exitItem, true, false },
        { "close during the copy", Way::close, true, false },
        { "SIGTERM during the copy", Way::sigterm, true, false },
        { "a setup never saved, File > Open Recent", Way::openRecent, false, true },
        { "a setup never saved, File > Exit", Way::exitItem, false, true },
        { "a setup never saved, close", Way::close, false, true },
        { "a setup never saved, SIGTERM", Way::sigterm, false, true },
    };
    MainWindowFixture::openWindow ("RNX4  Save As not written");
    countQuits();
    const auto other = setupFiles().getChildFile ("elsewhere.kvo");
    ASSERT_TRUE (controller->files().WriteSetup (other.getFullPathName(), false));
    int n = 0;
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        const auto users = setupFiles().getChildFile ("kept" + juce::String (++n) + ".kvo");
        const auto target = setupFiles().getChildFile ("gone" + juce::String (n)).getChildFile ("new.kvo");
        ASSERT_NO_FATAL_FAILURE (haveSetupAfter (other, ! r.neverSaved, users));
        const auto ownPath = r.neverSaved ? juce::String() : users.getFullPathName();
        ASSERT_EQ (controller->currentSetupPath, ownPath);
        const auto usersBytes = users.loadFileAsString();
        const int level = -50 - n;
        controller->level().set ((float) level, true);
        const int at = recentPlaceOf (other);
        ASSERT_LT (at, controller->files().recentSetupFiles.filled());
        CopyHeldAtDataSync held;
        if (r.copyHeld)
        {
            // A data folder to carry, its copy held at its data sync.
            ASSERT_NO_FATAL_FAILURE (giveDataFolder (users));
            held.hold = std::make_unique<CopyHold>();
        }

        alerts.holdAnswers = true;
        const auto asked = alerts.heldQuestions();
        chooser.answers = { target };
        mainComponent->menuItemSelected (FileMenuActions::saveAsItem, AppMenus::file);
        if (r.copyHeld)
        {
            ASSERT_TRUE (dispatchUntil ([&] { return held.hold->isHeld(); }, 10000)) << "the copy was not held";
            // The file cannot be written once the copy has ended: a folder
            // stands at its name.
            ASSERT_TRUE (target.createDirectory());
        }
        // Asked while the Save As is on its way: without a copy its write
        // has not been followed up yet (that takes the message loop, which
        // has not run since).
        if (r.way == Way::openRecent)
            mainComponent->menuItemSelected (AppMenus::firstRecentId + at, AppMenus::file);
        else if (r.way == Way::exitItem)
            mainComponent->menuItemSelected (8, AppMenus::file);
        else if (r.way == Way::close)
            EXPECT_FALSE (QuitSteps::mayQuit (shellAlerts()));
        else
            EXPECT_FALSE (QuitSteps::quitNowOrAfterCopies ({}));
        if (r.copyHeld && r.way != Way::sigterm)
        {
            // The quit asks first whether to wait for the copy: it does.
            ASSERT_TRUE (dispatchUntil ([&] { return alerts.heldQuestions() > asked; }, 10000)) << "nobody was asked";
            EXPECT_EQ (alerts.last().title, "Copy in progress");
            EXPECT_TRUE (alerts.answerHeld (Alerts::Answer::yes));
        }
        if (r.copyHeld)
            held.hold->release();
        if (r.way == Way::sigterm)
        {
            // Nobody to ask: the quit goes on and writes nothing.
            ASSERT_TRUE (dispatchUntil ([this] { return quits > 0; }, 10000)) << "the quit did not go on";
            runTheQuitsShutdown();
            EXPECT_EQ (users.loadFileAsString(), usersBytes) << "the file saved away from was written";
            // The next start tells it.
            const auto told = DataCopyJournal::recover();
            EXPECT_EQ (told.title(), "Setup not saved");
            EXPECT_TRUE (told.text().contains (target.getFullPathName())) << told.text();
            // Why: its write failed, with the disk's reason.
            EXPECT_TRUE (told.text().contains ("Not written:\n" + target.getFullPathName() + "\nThe setup could not be saved."))
                << told.text();
            DataCopyJournal::forget (told.notes);
            alerts.holdAnswers = false;
            EXPECT_FALSE (target.existsAsFile());
            continue;
        }
        // Asked, or (a fault) gone on: the open in place, or the quit.
        ASSERT_TRUE (dispatchUntil ([&] {
            return alerts.heldQuestions() > asked || quits > 0 || controller->currentSetupPath == other.getFullPathName();
        }, 10000)) << "nothing came of it";
        if (alerts.heldQuestions() == asked)
        {
            ADD_FAILURE() << "went on without asking, the setup not saved";
            // Ended here, so the rows after start as after a Cancel.
            alerts.holdAnswers = false;
            if (quits > 0)
            {
                quits = 0;
                QuitSteps::prepare ({});
            }
            ASSERT_TRUE (settled());
            continue;
        }
        EXPECT_EQ (alerts.last().title, "Setup not saved");
        EXPECT_TRUE (alerts.last().message.contains (target.getFullPathName())) << alerts.last().message;
        EXPECT_EQ (users.loadFileAsString(), usersBytes) << "the file saved away from was written";
        EXPECT_EQ (quits, 0);
        EXPECT_TRUE (alerts.answerHeld (Alerts::Answer::cancel));
        alerts.holdAnswers = false;
        ASSERT_TRUE (settled());
        EXPECT_EQ (controller->currentSetupPath, ownPath);
        EXPECT_EQ (users.loadFileAsString(), usersBytes);
        EXPECT_FALSE (target.existsAsFile());
        if (r.way != Way::openRecent || r.neverSaved)
            continue;

        // The user stayed; the next way out is not held to the Save As
        // answered already: it goes on without a question, the level in the
        // file left.
        const auto told = alerts.shown().size();
        const int again = recentPlaceOf (other);
        ASSERT_LT (again, controller->files().recentSetupFiles.filled());
        mainComponent->menuItemSelected (AppMenus::firstRecentId + again, AppMenus::file);
        ASSERT_TRUE (settled());
        EXPECT_EQ (alerts.shown().size(), told) << "asked again: " << alerts.last().title << "\n" << alerts.last().message;
        EXPECT_EQ (controller->currentSetupPath, other.getFullPathName());
        EXPECT_TRUE (users.loadFileAsString().contains ("Volume: " + juce::String (level)))
            << users.loadFileAsString().substring (0, 400);
    }
}

// File > Save As carrying a data folder, the display lost while the copy
// runs: the shutdown ends the copy and follows it up, and the file cannot
// be written then (a folder stands at its name). The shutdown learns the
// Save As was not written: it writes nothing into the file saved away from,
// ends with an error, and the next start tells it.
TEST_F (QuitDuringSaveAsTest, ASaveAsWhoseWriteFailsAfterItsCopyAtTheShutdownIsToldAtTheNextStart)
{
    MainWindowFixture::openWindow ("RNX4  Save As copy at the shutdown");
    countQuits();
    failAnEndAtOnce();
    const auto users = setupFiles().getChildFile ("copied.kvo");
    const auto target = setupFiles().getChildFile ("unwritable.kvo");
    ASSERT_NO_FATAL_FAILURE (haveSetup (true, users));
    const auto usersBytes = users.loadFileAsString();
    controller->level().set (-81.0f, true);
    ASSERT_NO_FATAL_FAILURE (giveDataFolder (users));
    CopyHeldAtDataSync held (true);

    chooser.answers = { target };
    mainComponent->menuItemSelected (FileMenuActions::saveAsItem, AppMenus::file);
    ASSERT_TRUE (dispatchUntil ([&] { return held.hold->isHeld(); }, 10000)) << "the copy was not held";
    ASSERT_TRUE (target.createDirectory());

    // The display lost: the shutdown's steps at once; the copy goes on once
    // they end the jobs, and its follow-up runs there.
    held.hold->releaseWhen ([] { return JobWindow::endingAll(); });
    EXPECT_FALSE (QuitSteps::prepare ({})) << "the program would end as if the setup had been saved";
    EXPECT_FALSE (held.hold->ranOut.load()) << "the shutdown never came to the copy";
    dispatch (100);
    EXPECT_EQ (quits, 0);
    EXPECT_EQ (users.loadFileAsString(), usersBytes) << "the file saved away from was written";
    const auto told = DataCopyJournal::recover();
    EXPECT_EQ (told.title(), "Setup not saved");
    EXPECT_TRUE (told.text().contains (target.getFullPathName())) << told.text();
    DataCopyJournal::forget (told.notes);
}

// The main window's close (its close button, or the window manager's close)
// on a page that is not the main panel, while a Save As whose Save was
// pressed is on its way: from the group page's Confirm on a setup never
// saved, or File > Save As over the group page; its name checked on the
// disk, its folder held, "Replace the file?" up, its data folder being
// copied, or answered and its write still waiting. The dialog and its
// question stay, the page stays until the Save As has its answer; then the
// new file holds the setup, the file saved away from keeps its bytes, and
// the setup read again and shown is the one just written.
TEST_F (QuitDuringSaveAsTest, APagesCloseWaitsForAPressedSaveAsAndShowsTheSetupWritten)
{
    enum class PageAsks
    {
        wizardsEnd,        // the group page's Confirm on a setup never saved
        fileMenuOverPage,  // File > Save As with the group page shown
        referenceLevel,    // the reference-level page's Confirm on a setup never saved
        optimisation       // an optimisation's results on a setup never saved
    };
    enum class PageStage
    {
        checking,     // its check held on the disk
        folderHeld,   // every look at its folder held
        replace,      // "Replace the file?" is up
        copy,         // its data folder's copy held
        answered      // the dialog answered, its write behind the task thread's work
    };
    enum class Close
    {
        button,          // the window's close button
        windowManager    // the window manager's close (WM_DELETE_WINDOW)
    };
    struct Row
    {
        PageAsks asks;
        PageStage stage;
        Close close;
    };
    std::vector<Row> rows;
    for (const auto asks : { PageAsks::wizardsEnd, PageAsks::fileMenuOverPage, PageAsks::referenceLevel, PageAsks::optimisation })
        for (const auto stage : { PageStage::checking, PageStage::folderHeld, PageStage::replace, PageStage::copy, PageStage::answered })
            for (const auto close : { Close::button, Close::windowManager })
                if (stage != PageStage::copy || asks == PageAsks::fileMenuOverPage)   // a setup never saved has no data folder
                    rows.push_back ({ asks, stage, close });
    const auto nameOf = [] (const Row& r) {
        return juce::String (r.asks == PageAsks::wizardsEnd         ? "wizard's end Save As"
                             : r.asks == PageAsks::fileMenuOverPage ? "File > Save As over the group page"
                             : r.asks == PageAsks::referenceLevel   ? "reference level's Save As"
                                                                    : "optimisation's Save As")
               + (r.stage == PageStage::checking     ? ", its check held"
                  : r.stage == PageStage::folderHeld ? ", its folder held"
                  : r.stage == PageStage::replace    ? ", Replace the file?"
                  : r.stage == PageStage::copy       ? ", its copy held"
                                                 : ", answered, its write waiting")
               + (r.close == Close::button ? ", close button" : ", window manager's close");
    };

    openWindowWithOwnDialogs ("RNX4  page's close during Save As");
    ASSERT_TRUE (XInput::available()) << "no X server for the window manager's close";
    ASSERT_TRUE (dispatchUntil ([this] { return window->isShowing(); }, 10000));
    QuitSteps::installQuit ([] { ADD_FAILURE() << "the page's close quit the program"; });
    failAnEndAtOnce();
    int n = 0;
    for (const auto& r : rows)
    {
        SCOPED_TRACE (nameOf (r));
        const auto stem = "closed" + juce::String (++n);
        const auto target = setupFiles().getChildFile (stem + ".kvo");
        const auto users = setupFiles().getChildFile ("from" + juce::String (n) + ".kvo");
        const auto groupName = "Closed" + juce::String (n);
        ASSERT_NO_FATAL_FAILURE (haveSetup (r.asks == PageAsks::fileMenuOverPage, users));
        auto usersBytes = users.loadFileAsString();
        const int level = -20 - n;
        controller->level().set ((float) level, true);
        const juce::String before = "the file replaced";
        if (r.stage == PageStage::replace)
        {
            ASSERT_TRUE (target.replaceWithText (before));
        }
        // Declared after everything the copy's follow-up reaches.
        CopyHeldAtDataSync copyHeld;
        if (r.stage == PageStage::copy)
        {
            ASSERT_NO_FATAL_FAILURE (giveDataFolder (users));
            copyHeld.hold = std::make_unique<CopyHold>();
        }

        // The Save As asked on the group page.
        juce::Component::SafePointer<SetupFileBrowser> browser;
        mainComponent->showMainPanel (false);
        if (r.asks == PageAsks::wizardsEnd)
            ASSERT_NO_FATAL_FAILURE (confirmGroupPageAs (groupName));
        else if (r.asks == PageAsks::fileMenuOverPage)
        {
            EditGroupComponent* edit = nullptr;
            ASSERT_NO_FATAL_FAILURE (showGroupPage (edit));
            // The group page is opened over the setup saved (the level set
            // above included): those are the bytes the file keeps.
            ASSERT_TRUE (settled());
            usersBytes = users.loadFileAsString();
            EXPECT_TRUE (usersBytes.contains ("Volume: " + juce::String (level)));
            mainComponent->menuItemSelected (FileMenuActions::saveAsItem, AppMenus::file);
        }
        else if (r.asks == PageAsks::referenceLevel)
        {
            GroupPresetMenu::handle (10);   // the reference level
            auto* refCal = dynamic_cast<RefCalComponent*> (mainComponent->getCurrentPage());
            ASSERT_NE (refCal, nullptr);
            ASSERT_TRUE (settled());
            ASSERT_TRUE (dispatchUntil ([refCal] { return ! refCal->readingSetup(); }, 10000));
            refCal->calibrationSucceeded();   // a run measured the level
            click (refCal->confirmButton);
        }
        else
        {
            GroupPresetMenu::handle (4);   // Calibrate
            ASSERT_TRUE (settled());
            auto* tuneFit = dynamic_cast<CalibrateComponent*> (mainComponent->getCurrentPage());
            ASSERT_NE (tuneFit, nullptr);
            // The optimiser's window hands its results over as it ends.
            OptimisationCompletion (*controller, *myCalibration, tuneFit,
                                    { "Local calibration failed", "Progress", "Optimization Aborted!", false },
                                    [] (Calibration& c) { return c.SetTuneFitValues(); })
                .complete ({ OptimisationOutcome::Kind::results, {} });
        }
        juce::Component::SafePointer<juce::Component> left (mainComponent->getCurrentPage());
        ASSERT_NE (left.getComponent(), nullptr);
        ASSERT_FALSE (mainComponent->mainPanelShown());
        ASSERT_NO_FATAL_FAILURE (waitForSaveAsDialog (browser));

        // Save pressed, and the Save As held where the row says.
        auto disk = std::make_unique<StallingDialogDisk>();
        std::unique_ptr<TaskThreadHeld> tasksHeld;
        juce::Component::SafePointer<juce::AlertWindow> question;
        browser->nameBox().setText (stem, false);
        if (r.stage == PageStage::checking)
            disk->stallOn (setupFiles().getChildFile (stem));
        else if (r.stage == PageStage::folderHeld)
            disk->stallOn (setupFiles());
        else if (r.stage == PageStage::answered)
        {
            // What the page posted before (the group's name stored) has run.
            ASSERT_TRUE (settled());
            tasksHeld = std::make_unique<TaskThreadHeld>();
            ASSERT_TRUE (dispatchUntil ([&] { return tasksHeld->reached(); }, 10000));
        }
        browser->confirmButton().triggerClick();
        bool reached = false;
        if (r.stage == PageStage::checking || r.stage == PageStage::folderHeld)
            reached = dispatchUntil ([&] { return disk->waiting() > 0; }, 10000);
        else if (r.stage == PageStage::replace)
            reached = replaceQuestionComesUp (question);
        else if (r.stage == PageStage::copy)
            reached = dispatchUntil ([&] { return copyHeld.hold->isHeld(); }, 10000);
        else
            // Answered; its data folder's look (none to carry) has ended
            // too: the write waits for the task thread.
            reached = dispatchUntil ([&] { return browser == nullptr && ! DataCopyWindow::running(); }, 10000);
        ASSERT_TRUE (reached) << "the Save As was not held where the row says";

        // The user closes the window on the page.
        if (r.close == Close::button)
            window->closeButtonPressed();
        else
            ASSERT_TRUE (XInput::closeWindow (window->getWindowHandle()));
        if (r.stage == PageStage::copy)
        {
            // Asked first whether to wait for the copy: it does.
            ASSERT_TRUE (dispatchUntil ([&] {
                question = OpenAlertWindows::titled ("Copy in progress");
                return OpenAlertWindows::open (question);
            }, 10000)) << "no question about the copy";
            pressYes (*question);
        }
        dispatch (200);
        // Nothing is dropped before the Save As has its answer.
        EXPECT_NE (left.getComponent(), nullptr) << "the page went before the Save As had its answer";
        if (r.stage == PageStage::replace)
        {
            EXPECT_TRUE (OpenAlertWindows::open (question)) << "the question of a pressed Save As was cancelled";
        }
        else if (r.stage == PageStage::checking || r.stage == PageStage::folderHeld)
        {
            EXPECT_NE (browser.getComponent(), nullptr) << "the dialog of a pressed Save As was ended";
        }

        // The disk answers, the user agrees to replace the file, the copy
        // or the task thread goes on.
        if (r.stage == PageStage::replace && OpenAlertWindows::open (question))
            pressYes (*question);
        disk->release();
        if (copyHeld.hold != nullptr)
            copyHeld.hold->release();
        if (tasksHeld != nullptr)
            tasksHeld->release();
        EXPECT_TRUE (dispatchUntil ([&] { return left == nullptr && mainComponent->mainPanelShown(); }, 10000))
            << "the page did not go";
        ASSERT_TRUE (settled());
        ASSERT_TRUE (dispatchUntil ([] { return ! DataCopyWindow::running() && ! JobWindow::anyRunning(); }, 10000));
        ASSERT_TRUE (settled());

        // The new file whole, the old one as it was, the setup shown the one written.
        const auto written = target.loadFileAsString();
        EXPECT_NE (written, before) << "the Save As was not written";
        if (r.asks == PageAsks::fileMenuOverPage)
        {
            EXPECT_TRUE (written.contains ("Volume: " + juce::String (level))) << written.substring (0, 400);
            EXPECT_EQ (users.loadFileAsString(), usersBytes) << "the file saved away from was written";
        }
        else if (r.asks == PageAsks::wizardsEnd)
        {
            EXPECT_TRUE (written.contains (groupName)) << written.substring (0, 400);
        }
        else
        {
            EXPECT_TRUE (written.contains ("Magic: RNX4")) << written.substring (0, 400);
        }
        EXPECT_TRUE (mainComponent->mainPanelShown());
        EXPECT_EQ (controller->currentSetupPath, target.getFullPathName()) << "the page's close showed another setup";
        EXPECT_EQ (controller->files().lastUsedSetupPath(), target.getFullPathName());
        if (r.asks == PageAsks::wizardsEnd)
        {
            std::lock_guard<std::mutex> g (controller->controllerMutex);
            juce::MemoryOutputStream shown;
            controller->setup->write (&shown);
            EXPECT_TRUE (shown.toString().contains (groupName)) << "the setup read again is not the one written";
        }
        tasksHeld.reset();
        endRow (browser, disk);
    }
}

// One signal (SIGTERM or SIGINT; both reach the quit as the application's
// quitNowOrAfterCopies) while a pressed Save As has its name checked on a
// disk that does not answer, its folder held, or "Replace the file?" up:
// nobody can answer, so the dialog and its question end unanswered at once
// and the quit does not wait for them. Nothing the user had not confirmed
// is written: the file of that name keeps its bytes (a new name stays
// absent), the file saved away from keeps its own; the quit ends with an
// error (prepare false), and the next start tells the Save As not written,
// as not answered: no disk failed.
TEST_F (QuitDuringSaveAsTest, ASignalEndsAPressedSaveAsUnwrittenAndTheNextStartTellsIt)
{
    struct Row
    {
        const char* name;
        Asks asks;
        Stage stage;
        // The display lost instead (a logout): the shutdown's steps run at
        // once, without a quit before them.
        bool displayLost = false;
    };
    const Row rows[] {
        { "File > Save As, its check held", Asks::fileMenu, Stage::checking },
        { "File > Save As, its folder held", Asks::fileMenu, Stage::folderHeld },
        { "File > Save As, Replace the file?", Asks::fileMenu, Stage::replace },
        { "wizard's end Save As, its check held", Asks::wizardsEnd, Stage::checking },
        { "wizard's end Save As, Replace the file?", Asks::wizardsEnd, Stage::replace },
        { "File > Save As, Replace the file?, the display lost", Asks::fileMenu, Stage::replace, true },
    };
    openWindowWithOwnDialogs ("RNX4  signal at a pressed Save As");
    countQuits();
    failAnEndAtOnce ("the quit's bound ended the program");
    int n = 0;
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        const auto stem = "signalled" + juce::String (++n);
        const auto target = setupFiles().getChildFile (stem + ".kvo");
        const auto users = setupFiles().getChildFile ("stays" + juce::String (n) + ".kvo");
        ASSERT_NO_FATAL_FAILURE (haveSetup (r.asks == Asks::fileMenu, users));
        const auto usersBytes = users.loadFileAsString();
        controller->level().set ((float) (-60 - n), true);
        const juce::String before = "the user's file of that name";
        if (r.stage == Stage::replace)
        {
            ASSERT_TRUE (target.replaceWithText (before));
        }

        juce::Component::SafePointer<SetupFileBrowser> browser;
        ASSERT_NO_FATAL_FAILURE (openSaveAsDialog (r.asks, "Signalled" + juce::String (n), browser));
        auto disk = std::make_unique<StallingDialogDisk>();
        juce::Component::SafePointer<juce::AlertWindow> question;
        ASSERT_TRUE (pressSaveHeldAt (r.stage, *browser, stem, *disk, question)) << "the check was not held, or no question";

        if (! r.displayLost)
        {
            EXPECT_FALSE (QuitSteps::quitNowOrAfterCopies ({}));
            ASSERT_TRUE (dispatchUntil ([this] { return quits > 0; }, 10000)) << "the signal's quit waited for an answer";
            quits = 0;
            EXPECT_EQ (browser.getComponent(), nullptr) << "the dialog outlived the signal";
            EXPECT_FALSE (OpenAlertWindows::open (question)) << "its question outlived the signal";
        }
        EXPECT_FALSE (QuitSteps::prepare ({})) << "the program would end as if the setup had been saved";
        disk->release();
        dispatch (100);

        if (r.stage == Stage::replace)
        {
            EXPECT_EQ (target.loadFileAsString(), before) << "a replace nobody confirmed was written";
        }
        else
        {
            EXPECT_FALSE (target.exists()) << "a Save As nobody confirmed was written";
        }
        if (r.asks == Asks::fileMenu)
        {
            EXPECT_EQ (users.loadFileAsString(), usersBytes) << "the file saved away from was written with the change";
        }
        const auto told = DataCopyJournal::recover();
        EXPECT_EQ (told.title(), "Setup not saved");
        EXPECT_TRUE (told.text().contains (target.getFullPathName())) << told.text();
        EXPECT_EQ (told.copies.size(), 1u) << told.text();
        // Nobody was there to answer: no disk failed.
        EXPECT_TRUE (told.text().startsWith ("The program was asked to end while a Save As waited for an answer, and "
                                             "nobody was there to give it"))
            << told.text();
        EXPECT_FALSE (told.text().contains ("could not be written")) << told.text();
        DataCopyJournal::forget (told.notes);
        endRow (disk);
    }
}

// A second request to quit (a close, or a signal, which in the program ends
// it in its handler) while the quit waits for a pressed Save As: its name's
// check held, "Replace the file?" up, or, once the dialog went, its write
// held on the task thread. The end at once finds the note for the next
// start already on the disk, naming the Save As: it was taken when the quit
// began to wait, not left for the Save As's end.
TEST_F (QuitDuringSaveAsTest, ASecondRequestToQuitWhileTheQuitWaitsForASaveAsLeavesItToldAtTheNextStart)
{
    enum class First
    {
        close,
        sigterm
    };
    enum class Second
    {
        close,
        signal
    };
    enum class Held
    {
        check,     // the name's check on the disk (a close keeps it)
        replace,   // "Replace the file?" up (a close keeps it)
        write      // the answer given, the write held on the task thread
    };
    struct Row
    {
        const char* name;
        Asks asks;
        Held held;
        First first;
        Second second;
    };
    const Row rows[] {
        { "File > Save As, its check held, two closes", Asks::fileMenu, Held::check, First::close, Second::close },
        { "File > Save As, Replace the file?, a close and a signal", Asks::fileMenu, Held::replace, First::close, Second::signal },
        { "wizard's end Save As, its check held, two closes", Asks::wizardsEnd, Held::check, First::close, Second::close },
        { "File > Save As, its write held, two signals", Asks::fileMenu, Held::write, First::sigterm, Second::signal },
        { "wizard's end Save As, its write held, two signals", Asks::wizardsEnd, Held::write, First::sigterm, Second::signal },
        { "File > Save As, its write held, two closes", Asks::fileMenu, Held::write, First::close, Second::close },
    };
    openWindowWithOwnDialogs ("RNX4  two requests during a Save As");
    countQuits();
    int n = 0;
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        const auto stem = "twice" + juce::String (++n);
        const auto target = setupFiles().getChildFile (stem + ".kvo");
        const auto users = setupFiles().getChildFile ("first" + juce::String (n) + ".kvo");
        ASSERT_NO_FATAL_FAILURE (haveSetup (r.asks == Asks::fileMenu, users));
        controller->level().set ((float) (-70 - n), true);
        if (r.held == Held::replace)
        {
            ASSERT_TRUE (target.replaceWithText ("kept"));
        }

        juce::Component::SafePointer<SetupFileBrowser> browser;
        ASSERT_NO_FATAL_FAILURE (openSaveAsDialog (r.asks, "Twice" + juce::String (n), browser));
        auto disk = std::make_unique<StallingDialogDisk>();
        std::unique_ptr<TaskThreadHeld> tasks;
        juce::Component::SafePointer<juce::AlertWindow> question;
        browser->nameBox().setText (stem, false);
        if (r.held == Held::check)
            disk->stallOn (setupFiles().getChildFile (stem));
        if (r.held == Held::write)
        {
            tasks = std::make_unique<TaskThreadHeld>();
            ASSERT_TRUE (dispatchUntil ([&] { return tasks->reached(); }, 10000));
        }
        browser->confirmButton().triggerClick();
        if (r.held == Held::check)
            ASSERT_TRUE (dispatchUntil ([&] { return disk->waiting() > 0; }, 10000)) << "the check was not held";
        else if (r.held == Held::replace)
            ASSERT_TRUE (replaceQuestionComesUp (question)) << "no question";
        else
            ASSERT_TRUE (dispatchUntil ([&] { return browser == nullptr && ! DataCopyWindow::running(); }, 10000))
                << "the dialog was not answered";

        if (r.first == First::close)
            EXPECT_FALSE (QuitSteps::mayQuit (shellAlerts()));
        else
            EXPECT_FALSE (QuitSteps::quitNowOrAfterCopies ({}));
        ASSERT_TRUE (dispatchUntil ([] { return QuitSteps::waitingForCopies(); }, 10000)) << "the quit does not wait";
        // The note is made beside the message thread: the second request
        // comes once it is on the disk, as the second signal a second later.
        ASSERT_TRUE (dispatchUntil ([&] { return notesOfSaveAsNotWritten (target) == 1; }, 10000))
            << "no note for the next start while the quit waits";

        int ends = 0, notesAtTheEnd = -1;
        QuitSteps::installEnd ([&] {
            ++ends;
            notesAtTheEnd = notesOfSaveAsNotWritten (target);
        });
        if (r.second == Second::close)
            EXPECT_FALSE (QuitSteps::mayQuit (shellAlerts()));
        else
            EXPECT_FALSE (QuitSteps::quitNowOrAfterCopies ({}));
        EXPECT_EQ (ends, 1) << "the second request did not end at once";
        EXPECT_EQ (notesAtTheEnd, 1) << "the end at once left the Save As untold";
        QuitSteps::installEnd (nullptr);

        // The program goes on here (the end is the test's): what was held
        // lets go, and the quit left waiting ends.
        if (browser != nullptr)
            browser->cancel();
        OpenAlertWindows::closeAll();
        disk->release();
        if (tasks != nullptr)
            tasks->release();
        dispatchUntil ([this] { return quits > 0; }, 10000);
        runTheQuitsShutdown();
        tasks.reset();
        disk.reset();
        const auto left = DataCopyJournal::recover();
        DataCopyJournal::forget (left.notes);
        dispatch (50);
    }
}

// The wizard's end on a setup never saved, its Save As failing (its folder
// gone), the user told; then a signal. The setup is in no file once the
// program goes: the next start tells the Save As not written. Both ends
// the user reaches: the group page's Confirm, and the calibration page's
// Skip when the setup needs no other calibration (the wizard's own end).
TEST_F (QuitDuringSaveAsTest, AFailedSaveAsAtTheWizardsEndThenASignalIsToldAtTheNextStart)
{
    enum class End
    {
        groupPage,    // the group page's Confirm
        calibration   // the room calibration's Skip, the last step the setup needs
    };
    struct Row
    {
        const char* name;
        End end;
    };
    MainWindowFixture::openWindow ("RNX4  failed wizard's end");
    countQuits();
    int n = 0;
    for (const auto& r : { Row { "the group page's Confirm", End::groupPage }, Row { "the calibration's Skip", End::calibration } })
    {
        SCOPED_TRACE (r.name);
        const auto users = setupFiles().getChildFile ("unused.kvo");
        ASSERT_NO_FATAL_FAILURE (haveSetup (false, users));
        const auto target = setupFiles().getChildFile ("gone" + juce::String (++n)).getChildFile ("wizard.kvo");
        const auto shown = alerts.shown().size();
        chooser.answers = { target };
        mainComponent->showMainPanel (false);
        if (r.end == End::groupPage)
            ASSERT_NO_FATAL_FAILURE (confirmGroupPageAs ("Failed"));
        else
        {
            GroupPresetMenu::handle (4);   // Calibrate
            ASSERT_TRUE (settled());
            auto* tuneFit = dynamic_cast<CalibrateComponent*> (mainComponent->getCurrentPage());
            ASSERT_NE (tuneFit, nullptr);
            ASSERT_TRUE (dispatchUntil ([tuneFit] { return tuneFit->skipButton.isEnabled(); }));
            click (tuneFit->skipButton);
        }
        ASSERT_TRUE (dispatchUntil ([&] { return alerts.shown().size() > shown; })) << "the failure was not told";
        ASSERT_TRUE (settled());
        EXPECT_FALSE (target.exists());
        EXPECT_FALSE (mainComponent->mainPanelShown()) << "the failed end left its page";

        EXPECT_FALSE (QuitSteps::quitNowOrAfterCopies ({}));
        ASSERT_TRUE (dispatchUntil ([this] { return quits > 0; })) << "no quit";
        runTheQuitsShutdown();
        const auto told = DataCopyJournal::recover();
        EXPECT_EQ (told.title(), "Setup not saved");
        EXPECT_TRUE (told.text().contains (target.getFullPathName())) << told.text();
        DataCopyJournal::forget (told.notes);
    }
}

// File > Exit waits for a pressed Save As, and the display is lost meanwhile
// (a logout): the shutdown's steps run at once. The Save As ends unwritten
// there, its dialog ended with the shutdown, or its write failing once its
// copy is let go. Nobody can be asked any more: the quit goes on without
// writing the file saved away from, logs the setup not saved at the quit,
// ends with an error (prepare false), and the next start tells it.
TEST_F (QuitDuringSaveAsTest, TheDisplayLostWhileExitWaitsForASaveAsThatEndsUnwrittenIsToldAtTheNextStart)
{
    enum class HeldAt
    {
        check,     // its name's check held on the disk
        replace,   // "Replace the file?" up
        copy       // answered, its data folder's copy held; its write then fails
    };
    struct Row
    {
        const char* name;
        HeldAt held;
    };
    const Row rows[] {
        { "its check held", HeldAt::check },
        { "Replace the file? up", HeldAt::replace },
        { "its copy held, its write failing", HeldAt::copy },
    };
    // Installed before the controller's threads log.
    TestLogger log;
    openWindowWithOwnDialogs ("RNX4  display lost while Exit waits");
    countQuits();
    failAnEndAtOnce();
    int n = 0;
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        const auto stem = "lost" + juce::String (++n);
        const auto target = setupFiles().getChildFile (stem + ".kvo");
        const auto users = setupFiles().getChildFile ("kept" + juce::String (n) + ".kvo");
        ASSERT_NO_FATAL_FAILURE (haveSetup (true, users));
        const auto usersBytes = users.loadFileAsString();
        controller->level().set ((float) (-50 - n), true);
        const juce::String before = "the user's file of that name";
        if (r.held == HeldAt::replace)
        {
            ASSERT_TRUE (target.replaceWithText (before));
        }
        // Declared after everything the copy's follow-up reaches.
        CopyHeldAtDataSync copyHeld;
        if (r.held == HeldAt::copy)
        {
            ASSERT_NO_FATAL_FAILURE (giveDataFolder (users));
            copyHeld.hold = std::make_unique<CopyHold>();
        }

        juce::Component::SafePointer<SetupFileBrowser> browser;
        ASSERT_NO_FATAL_FAILURE (openSaveAsDialog (Asks::fileMenu, {}, browser));
        auto disk = std::make_unique<StallingDialogDisk>();
        juce::Component::SafePointer<juce::AlertWindow> question;
        ASSERT_TRUE (pressSaveHeldAt (r.held == HeldAt::replace ? Stage::replace : Stage::checking, *browser, stem, *disk,
                                      question))
            << "the check was not held, or no question";

        // File > Exit waits for the Save As pressed.
        quitBy (Quit::exitItem);
        ASSERT_TRUE (dispatchUntil ([] { return QuitSteps::waitingForCopies(); })) << "the quit does not wait";
        if (r.held == HeldAt::copy)
        {
            // The check answers, the dialog goes; the copy is held, and the
            // file of the new name cannot be written.
            disk->release();
            ASSERT_TRUE (dispatchUntil ([&] { return copyHeld.hold->isHeld(); })) << "the copy was not held";
            ASSERT_TRUE (target.createDirectory());
            copyHeld.hold->releaseWhen ([] { return JobWindow::endingAll(); });
        }

        log.clear();
        EXPECT_FALSE (QuitSteps::prepare ({})) << "the program would end as if the setup had been saved";
        EXPECT_GE (log.countContaining ("The setup could not be saved at the quit"), 1) << [&log] {
            juce::StringArray lines;
            for (const auto& line : log.lines())
                lines.add (line);
            return lines.joinIntoString ("\n");
        }();
        disk->release();
        dispatch (100);

        if (r.held == HeldAt::replace)
        {
            EXPECT_EQ (target.loadFileAsString(), before) << "a replace nobody confirmed was written";
        }
        else
        {
            EXPECT_FALSE (target.existsAsFile()) << "the Save As was written";
        }
        EXPECT_EQ (users.loadFileAsString(), usersBytes) << "the file saved away from was written with the change";
        const auto told = DataCopyJournal::recover();
        EXPECT_EQ (told.title(), "Setup not saved");
        EXPECT_TRUE (told.text().contains (target.getFullPathName())) << told.text();
        DataCopyJournal::forget (told.notes);
        if (r.held == HeldAt::copy)
            target.deleteRecursively();
        endRow (browser, disk);
    }
}

namespace
{
// The notes for the next start as they stand on the disk now (names and
// bytes): what an end at once leaves for the next start, put back later
// once the test's program has gone on (its end is the test's).
using JournalSnapshot = std::vector<std::pair<juce::String, juce::MemoryBlock>>;

JournalSnapshot journalNow()
{
    JournalSnapshot notes;
    for (const auto& note : juce::File (DataCopyJournal::folderShown()).findChildFiles (juce::File::findFiles, false, "copy-*"))
    {
        juce::MemoryBlock bytes;
        note.loadFileAsData (bytes);
        notes.emplace_back (note.getFileName(), bytes);
    }
    return notes;
}

void putBack (const JournalSnapshot& notes)
{
    const juce::File folder (DataCopyJournal::folderShown());
    for (const auto& [name, bytes] : notes)
        EXPECT_TRUE (folder.getChildFile (name).replaceWithData (bytes.getData(), bytes.getSize()));
}

// The beginnings of what the next start tells, by what was left unwritten.
const juce::String endedBeforeTheSaveAs = "The program was ended while it waited for a Save As, before the Save As "
                                          "had been written";
const juce::String setupNotSavedAtTheEnd = "The setup could not be saved when the program ended, so its last changes "
                                           "were lost";
} // namespace

// What a quit leaves unwritten is told at the next start, and why: a Save
// As whose data folder is being copied when a signal comes (the note is on
// the disk before the quit waits for the copy, so a second signal, which
// ends the program at once, leaves it; with one signal the quit waits, the
// Save As is written and nothing is told), and the setup's own save that
// failed at the quit (its folder gone) when nobody can answer: a signal, a
// signal or the display's loss while "Setup not saved" is up after File >
// Exit. The next start names the file and the disk's reason.
TEST_F (QuitDuringSaveAsTest, WhatAQuitLeavesUnwrittenIsToldAtTheNextStartAndWhy)
{
    enum class Way
    {
        oneSignalDuringTheCopy,
        twoSignalsDuringTheCopy,
        folderGoneThenSignal,
        exitAskedThenSignal,
        exitAskedThenDisplayLost
    };
    struct Row
    {
        const char* name;
        Way way;
    };
    const Row rows[] {
        { "one SIGTERM while a pressed Save As copies", Way::oneSignalDuringTheCopy },
        { "two SIGTERMs while a pressed Save As copies", Way::twoSignalsDuringTheCopy },
        { "the setup's folder gone, then a SIGTERM", Way::folderGoneThenSignal },
        { "File > Exit, Setup not saved up, then a SIGTERM", Way::exitAskedThenSignal },
        { "File > Exit, Setup not saved up, then the display lost", Way::exitAskedThenDisplayLost },
    };
    MainWindowFixture::openWindow ("RNX4  told at the next start");
    countQuits();
    int n = 0;
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        ++n;
        const bool copies = r.way == Way::oneSignalDuringTheCopy || r.way == Way::twoSignalsDuringTheCopy;
        const auto place = setupFiles().getChildFile ("room" + juce::String (n));
        const auto users = place.getChildFile ("Room.kvo");
        const auto target = setupFiles().getChildFile ("Copied room" + juce::String (n) + ".kvo");
        ASSERT_TRUE (place.createDirectory());
        ASSERT_NO_FATAL_FAILURE (haveSetup (true, users));
        const int level = -40 - n;
        controller->level().set ((float) level, true);
        ASSERT_TRUE (settled());
        JournalSnapshot leftByTheEnd;
        bool endedAtOnce = false;

        if (copies)
        {
            // File > Save As, its data folder's copy held as it begins.
            ASSERT_NO_FATAL_FAILURE (giveDataFolder (users));
            CopyHeldAtDataSync held (true);
            chooser.answers = { target };
            mainComponent->menuItemSelected (FileMenuActions::saveAsItem, AppMenus::file);
            ASSERT_TRUE (dispatchUntil ([&] { return held.hold->isHeld(); })) << "the copy was not held";
            EXPECT_FALSE (QuitSteps::quitNowOrAfterCopies ({}));
            ASSERT_TRUE (dispatchUntil ([] { return QuitSteps::waitingForCopies(); })) << "the quit does not wait";
            // On the disk before the copy ends: the second signal a moment later finds it.
            EXPECT_TRUE (dispatchUntil ([&] { return notesOfSaveAsNotWritten (target) == 1; }))
                << "no note for the next start while the quit waits for the copy";
            if (r.way == Way::twoSignalsDuringTheCopy)
            {
                QuitSteps::installEnd ([&] {
                    endedAtOnce = true;
                    leftByTheEnd = journalNow();
                });
                EXPECT_FALSE (QuitSteps::quitNowOrAfterCopies ({}));
                QuitSteps::installEnd (nullptr);
                EXPECT_TRUE (endedAtOnce) << "the second signal did not end at once";
            }
            held.hold->release();
            ASSERT_TRUE (dispatchUntil ([this] { return quits > 0; })) << "the quit did not go on";
            runTheQuitsShutdown();
            if (r.way == Way::oneSignalDuringTheCopy)
            {
                EXPECT_TRUE (target.loadFileAsString().contains ("Volume: " + juce::String (level)))
                    << "the Save As the quit waited for was not written";
                const auto told = DataCopyJournal::recover();
                EXPECT_FALSE (told.anyToTell()) << told.text();
                DataCopyJournal::forget (told.notes);
                continue;
            }
            // The program ended at the second signal: the next start finds
            // what that end left, and the test's program going on changes
            // nothing of it.
            DataCopyJournal::forget (DataCopyJournal::recover().notes);
            putBack (leftByTheEnd);
            // (The copy's own note, if it was on the disk, tells the copy too.)
            const auto told = DataCopyJournal::recover();
            EXPECT_TRUE (told.text().contains (endedBeforeTheSaveAs + ", so the setup's last changes were not saved."))
                << told.text();
            EXPECT_TRUE (told.text().contains (target.getFullPathName())) << told.text();
            DataCopyJournal::forget (told.notes);
            continue;
        }

        // The setup's folder gone: its file cannot be written.
        ASSERT_TRUE (place.deleteRecursively());
        if (r.way == Way::folderGoneThenSignal)
            EXPECT_FALSE (QuitSteps::quitNowOrAfterCopies ({}));
        else
        {
            alerts.holdAnswers = true;
            const auto asked = alerts.heldQuestions();
            mainComponent->menuItemSelected (8, AppMenus::file);   // File > Exit
            ASSERT_TRUE (dispatchUntil ([&] { return alerts.heldQuestions() > asked; })) << "nobody was asked";
            EXPECT_EQ (alerts.last().title, "Setup not saved");
            if (r.way == Way::exitAskedThenSignal)
            {
                EXPECT_FALSE (QuitSteps::quitNowOrAfterCopies ({}));
            }
        }
        if (r.way != Way::exitAskedThenDisplayLost)
        {
            ASSERT_TRUE (dispatchUntil ([this] { return quits > 0; })) << "the quit did not go on";
        }
        quits = 0;
        EXPECT_FALSE (QuitSteps::prepare ({})) << "the program would end as if the setup had been saved";
        dispatch (100);
        // The question nobody answered goes with the program.
        alerts.holdAnswers = false;
        while (alerts.answerHeld (Alerts::Answer::cancel))
            dispatch (10);
        EXPECT_FALSE (users.exists());
        const auto told = DataCopyJournal::recover();
        EXPECT_EQ (told.title(), "Setup not saved");
        EXPECT_TRUE (told.text().startsWith (setupNotSavedAtTheEnd)) << told.text();
        // The file, and why: the disk's reason with its path.
        EXPECT_TRUE (told.text().contains (users.getFullPathName() + "\nThe setup could not be saved.\nThe disk reported "
                                           "an error"))
            << told.text();
        DataCopyJournal::forget (told.notes);
        ASSERT_TRUE (place.createDirectory());
        ASSERT_TRUE (settled());
    }
}

// The next start tells in its "Setup not saved" what the last one left
// unwritten (the setup's change a signal ended, its folder gone). A quit
// while that warning is up (the main window's close, a SIGTERM) closes it
// unread: its note stays, and the start after tells it again; only the
// user's OK lets it go.
TEST_F (QuitDuringSaveAsTest, AQuitDuringTheNextStartsMessageLeavesItToldAgain)
{
    MainWindowFixture::openWindow ("RNX4  the next start's message");
    countQuits();
    const auto place = setupFiles().getChildFile ("room");
    const auto users = place.getChildFile ("Room.kvo");
    ASSERT_TRUE (place.createDirectory());
    ASSERT_NO_FATAL_FAILURE (haveSetup (true, users));
    controller->level().set (-44.0f, true);
    ASSERT_TRUE (settled());
    ASSERT_TRUE (place.deleteRecursively());
    EXPECT_FALSE (QuitSteps::quitNowOrAfterCopies ({}));
    ASSERT_TRUE (dispatchUntil ([this] { return quits > 0; })) << "the quit did not go on";
    runTheQuitsShutdown();
    const auto left = journalNow();
    ASSERT_EQ (left.size(), 1u) << "nothing left for the next start to tell";

    // The next starts open the room's own setup; their warnings come up in
    // alert windows, as the program shows them.
    settings().setValue (SetupFileOwner::kLastUsedSetting,
                         folder.getFile().getChildFile ("home/Simulated room.kvo").getFullPathName());
    const auto startAgain = [this] {
        window.reset();
        sandbox.end();
        installShellAlerts (nullptr);
        SandboxedController::Options o;
        o.cycleMs = 10;
        o.linkReopenMs = 2;
        o.version = "4.0.0";
        o.waitForStartupWork = false;
        o.alerts = &programAlerts();
        o.alertsAsTheShells = false;
        o.midi = &midi;
        o.windows = &windows;
        sandbox.start (*hid, *applicationProperties->getUserSettings(), http, o);
    };
    const auto toldNow = [] (juce::Component::SafePointer<juce::AlertWindow>& box) {
        return dispatchUntil ([&box] {
            box = OpenAlertWindows::titled ("Setup not saved");
            return OpenAlertWindows::open (box);
        });
    };
    enum class Way
    {
        close,
        sigterm
    };
    for (const auto way : { Way::close, Way::sigterm })
    {
        SCOPED_TRACE (way == Way::close ? "the main window's close" : "a SIGTERM");
        // Each row from what the quit left (a row before that failed lost it).
        if (journalNow().empty())
            putBack (left);
        startAgain();
        juce::Component::SafePointer<juce::AlertWindow> box;
        ASSERT_TRUE (toldNow (box)) << "the start did not tell it";
        if (way == Way::close)
            EXPECT_FALSE (QuitSteps::mayQuit (shellAlerts()));
        else
            EXPECT_FALSE (QuitSteps::quitNowOrAfterCopies ({}));
        ASSERT_TRUE (dispatchUntil ([this] { return quits > 0; })) << "the quit did not go on";
        runTheQuitsShutdown();
        // The shutdown's last steps: the boxes taken down, the task thread's
        // work run.
        AlertWindowAlerts::endAll();
        ControllerTasks::endShared();
        dispatch (50);
        EXPECT_EQ (journalNow().size(), 1u) << "forgotten by a quit that closed it unread";
    }

    // Read at last: its OK lets it go.
    startAgain();
    juce::Component::SafePointer<juce::AlertWindow> box;
    ASSERT_TRUE (toldNow (box)) << "the start after did not tell it again";
    box->triggerButtonClick (TRANS ("OK"));
    EXPECT_TRUE (dispatchUntil ([] { return journalNow().empty(); })) << "the note stayed once read";
}

// A Save As answered just before the display is lost (a logout): its write
// waits behind the task thread's work and goes as the shutdown's steps run
// it; its follow-up is posted to a message loop that never runs again. The
// shutdown follows it up for the setup it wrote: the last-used setting and
// the recent list on the disk name the file written, so the next start
// opens it and lists it first; nothing is left to tell. With the settings'
// folder not answering then, the next start tells that the file written was
// not recorded, naming it. File > Save As and the wizard's end alike.
TEST_F (QuitDuringSaveAsTest, ASaveAsAnsweredJustBeforeTheDisplaysLossIsWhatTheNextStartOpens)
{
    struct Row
    {
        const char* name;
        Asks asks;
        bool settingsHeld;   // the settings' folder does not answer at the shutdown
    };
    const Row rows[] {
        { "File > Save As", Asks::fileMenu, false },
        { "wizard's end Save As", Asks::wizardsEnd, false },
        { "wizard's end Save As, the settings' folder not answering", Asks::wizardsEnd, true },
    };
    openWindowWithOwnDialogs ("RNX4  Save As before the display's loss");
    countQuits();
    failAnEndAtOnce();
    auto* settingsFile = dynamic_cast<SettingsFile*> (&settings());
    ASSERT_NE (settingsFile, nullptr);
    const auto recentList = controller->systemFolder.getChildFile ("recentfileslist.txt");
    int n = 0;
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        const auto stem = "beforeTheLoss" + juce::String (++n);
        const auto target = setupFiles().getChildFile (stem + ".kvo");
        const auto users = setupFiles().getChildFile ("before" + juce::String (n) + ".kvo");
        ASSERT_NO_FATAL_FAILURE (haveSetup (true, users));
        if (r.asks == Asks::wizardsEnd)
            controller->CreateNewSetup();
        ASSERT_TRUE (settled());
        settingsFile->finishWrites();
        ASSERT_EQ (SettingsFile (settingsFile->getFile()).get (SetupFileOwner::kLastUsedSetting), users.getFullPathName());

        juce::Component::SafePointer<SetupFileBrowser> browser;
        ASSERT_NO_FATAL_FAILURE (openSaveAsDialog (r.asks, "Kept" + juce::String (n), browser));
        auto tasks = std::make_unique<TaskThreadHeld>();
        ASSERT_TRUE (dispatchUntil ([&] { return tasks->reached(); }));
        browser->nameBox().setText (stem, false);
        browser->confirmButton().triggerClick();
        ASSERT_TRUE (dispatchUntil ([&] { return browser == nullptr && ! DataCopyWindow::running(); }))
            << "the dialog was not answered";
        std::unique_ptr<HeldSettingsWrites> settingsHeld;
        if (r.settingsHeld)
            settingsHeld = std::make_unique<HeldSettingsWrites> (*settingsFile);

        // The display lost: the shutdown's steps at once, the message loop
        // never to run again; the write goes as they end the task thread.
        tasks->release();
        EXPECT_TRUE (QuitSteps::prepare ({}));
        settingsHeld.reset();
        settingsFile->finishWrites();

        // What the next start reads.
        EXPECT_TRUE (target.existsAsFile()) << "the Save As was not written";
        const auto lastUsed = SettingsFile (settingsFile->getFile()).get (SetupFileOwner::kLastUsedSetting);
        const auto told = DataCopyJournal::recover();
        if (r.settingsHeld)
        {
            EXPECT_EQ (told.title(), "Setup saved, not recorded");
            EXPECT_TRUE (told.text().contains (target.getFullPathName())) << told.text();
        }
        else
        {
            EXPECT_EQ (lastUsed, target.getFullPathName()) << "the next start opens the setup from before";
            EXPECT_TRUE (recentList.loadFileAsString().startsWith (target.getFullPathName()))
                << recentList.loadFileAsString();
            EXPECT_FALSE (told.anyToTell()) << told.text();
        }
        DataCopyJournal::forget (told.notes);
        // A follow-up the loop delivers late (here the program goes on)
        // moves nothing twice.
        dispatch (100);
        EXPECT_EQ (controller->currentSetupPath, target.getFullPathName());
        tasks.reset();
        closeWhatIsLeftUp();
    }
}
