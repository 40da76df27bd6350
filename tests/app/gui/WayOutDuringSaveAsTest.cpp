// The ways out of the group page at the wizard's end on a setup never saved
// (the main window's close button, the window manager's close, File > Open
// Recent, File > Open from Cloud), whatever state the setup's Save As is in.
// A setup the user confirmed that is in no file (its Save As failed, before
// the way out or while it waited; its Confirm on its way when the way out
// came, before it could ask where to save it) is asked about, "Setup not
// saved", before anything drops it. A Save As whose Save was pressed (its
// name's check held, "Replace the file?" up) is written before the way out
// goes on, and a Save As dialog left unanswered ends as cancelled: Open from
// Cloud, logged in or not, does both before its own page (the list, the
// login page) replaces the page shown.
#include "SaveAsQuitFixture.h"

#include "cloud/ui/CloudLogin.h"

namespace
{
enum class Way
{
    closeButton,     // the main window's close button
    windowManager,   // the window manager's close (WM_DELETE_WINDOW)
    openRecent,      // File > Open Recent
    cloud            // File > Open from Cloud
};

enum class State
{
    failed,            // its Save As answered, the write failed and told
    failing,           // its Save As answered, its write waiting, then failing
    confirmOnItsWay,   // the page's Confirm still queued behind the task thread
    checking,          // Save pressed, its name's check held on the disk
    replace,           // Save pressed over a file, "Replace the file?" up
    unanswered         // the dialog up, a name typed, Save not pressed
};

struct WayOutDuringSaveAsTest : SaveAsQuitFixture
{
    juce::File other;
    bool loggedIn = false;
    // A row's holds: let go at its end, also when it failed.
    std::unique_ptr<TaskThreadHeld> tasksHeld;
    std::unique_ptr<StallingDialogDisk> disk;

    // The window with the program's own dialogs and boxes, `other` written
    // (in the cloud too when `withCloud`: the user logged in).
    void openTheWindow (bool withCloud)
    {
        if (withCloud)
        {
            ASSERT_NO_FATAL_FAILURE (serveCloud());
        }
        openWindowWithOwnDialogs ("RNX4  way out at the wizard's end");
        loggedIn = withCloud;
        ASSERT_EQ (myCloud->identity().loggedIn, withCloud);
        controller->waitForStartupWork();
        ASSERT_TRUE (XInput::available()) << "no X server for the window manager's close";
        ASSERT_TRUE (dispatchUntil ([this] { return window->isShowing(); }));
        QuitSteps::installQuit ([] { ADD_FAILURE() << "the way out quit the program"; });
        failAnEndAtOnce();
        other = setupFiles().getChildFile ("other.kvo");
        ASSERT_TRUE (controller->files().WriteSetup (other.getFullPathName(), false));
        if (withCloud)
        {
            ASSERT_NO_FATAL_FAILURE (keepInCloud (other));
        }
    }

    // The question "Setup not saved" (Save As... / leave without saving /
    // Cancel), not the failure told alone, once it is up.
    juce::Component::SafePointer<juce::AlertWindow> notSavedQuestion()
    {
        juce::Component::SafePointer<juce::AlertWindow> found;
        dispatchUntil ([&] {
            auto& modal = *juce::ModalComponentManager::getInstance();
            for (int i = 0; i < modal.getNumModalComponents(); ++i)
                if (auto* alert = dynamic_cast<juce::AlertWindow*> (modal.getModalComponent (i));
                    alert != nullptr && alert->isVisible() && alert->getName() == "Setup not saved"
                    && alert->getNumButtons() == 3)
                    found = alert;
            return found != nullptr;
        });
        return found;
    }

    // The way out's own page: the cloud's list, or the login page.
    bool cloudPageShown()
    {
        return loggedIn ? dynamic_cast<CloudOpen*> (page()) != nullptr : dynamic_cast<CloudLogin*> (page()) != nullptr;
    }

    void leaveBy (Way way)
    {
        if (way == Way::closeButton)
            window->closeButtonPressed();
        else if (way == Way::windowManager)
            ASSERT_TRUE (XInput::closeWindow (window->getWindowHandle()));
        else if (way == Way::openRecent)
        {
            const int at = recentPlaceOf (other);
            ASSERT_LT (at, controller->files().recentSetupFiles.filled()) << "the other file is not in the recent list";
            mainComponent->menuItemSelected (AppMenus::firstRecentId + at, AppMenus::file);
        }
        else
            mainComponent->menuItemSelected (CloudPages::openFromCloudItem, AppMenus::file);
    }

    void runRow (Way way, State state, int n);

    // A row's end, however it ended: what it left up closed (a dialog as
    // cancelled, a question as Cancel), its holds let go, and what that set
    // going delivered: the next row starts on the main window alone.
    void endTheRow()
    {
        closeWhatIsLeftUp();
        chooser.whileOpen = nullptr;
        chooser.answers.clear();
        if (tasksHeld != nullptr)
            tasksHeld->release();
        if (disk != nullptr)
            disk->release();
        dispatch (50);
        closeWhatIsLeftUp();
        tasksHeld.reset();
        endRow (disk);
        ASSERT_TRUE (settled());
    }
};

juce::String nameOf (Way way, State state, bool loggedIn)
{
    return juce::String (state == State::failed            ? "Save As failed"
                         : state == State::failing         ? "Save As failing while waited for"
                         : state == State::confirmOnItsWay ? "Confirm on its way"
                         : state == State::checking        ? "Save pressed, its check held"
                         : state == State::replace         ? "Save pressed, Replace the file?"
                                                           : "dialog unanswered")
           + (way == Way::closeButton     ? ", close button"
              : way == Way::windowManager ? ", window manager's close"
              : way == Way::openRecent    ? ", Open Recent"
              : loggedIn                  ? ", Open from Cloud logged in"
                                          : ", Open from Cloud not logged in");
}

void WayOutDuringSaveAsTest::runRow (Way way, State state, int n)
{
    const auto stem = "wayout" + juce::String (n);
    const auto groupName = "Way" + juce::String (n);
    const auto target = setupFiles().getChildFile (stem + ".kvo");
    // A file that cannot be written: its folder is not there.
    const auto unwritable = setupFiles().getChildFile ("gone" + juce::String (n)).getChildFile ("wizard.kvo");
    ASSERT_NO_FATAL_FAILURE (haveSetupAfter (other, false, setupFiles().getChildFile ("unused.kvo")));
    const juce::String before = "the file replaced";
    if (state == State::replace)
    {
        ASSERT_TRUE (target.replaceWithText (before));
    }

    // The failing rows answer the dialog from a script (a name in a folder
    // not there); the others have the program's own dialog.
    const bool scripted = state == State::failed || state == State::failing;
    SetupFileChooser::install (scripted ? static_cast<SetupFileChooser*> (&chooser) : nullptr);
    disk = std::make_unique<StallingDialogDisk>();
    juce::Component::SafePointer<SetupFileBrowser> browser;
    juce::Component::SafePointer<juce::AlertWindow> question;
    const auto told = alerts.shown().size();
    if (scripted)
    {
        chooser.answers = { unwritable };
        // Its write held behind the task thread, posted as the dialog is answered.
        if (state == State::failing)
            chooser.whileOpen = [this] { tasksHeld = std::make_unique<TaskThreadHeld>(); };
        ASSERT_NO_FATAL_FAILURE (confirmGroupPageAs (groupName));
        if (state == State::failed)
        {
            ASSERT_TRUE (dispatchUntil ([&] { return alerts.shown().size() > told; })) << "the failure was not told";
            EXPECT_EQ (alerts.last().title, "Setup not saved");
            ASSERT_TRUE (settled());
        }
        else
            ASSERT_TRUE (dispatchUntil ([&] { return tasksHeld != nullptr && tasksHeld->reached() && chooser.answers.empty(); }))
                << "the Save As was not answered";
    }
    else if (state == State::confirmOnItsWay)
    {
        EditGroupComponent* edit = nullptr;
        ASSERT_NO_FATAL_FAILURE (showGroupPage (edit));
        edit->nameEditor.setText (groupName, false);
        tasksHeld = std::make_unique<TaskThreadHeld>();
        ASSERT_TRUE (dispatchUntil ([&] { return tasksHeld->reached(); }));
        edit->buttonClicked (&edit->confirmButton);
    }
    else
    {
        ASSERT_NO_FATAL_FAILURE (confirmGroupPageAs (groupName));
        ASSERT_NO_FATAL_FAILURE (waitForSaveAsDialog (browser));
        if (state == State::unanswered)
            browser->nameBox().setText (stem, false);
        else
            ASSERT_TRUE (pressSaveHeldAt (state == State::checking ? Stage::checking : Stage::replace, *browser, stem, *disk,
                                          question))
                << "the Save As was not held where the row says";
    }
    juce::Component::SafePointer<juce::Component> left (page());
    ASSERT_NE (dynamic_cast<EditGroupComponent*> (left.getComponent()), nullptr);
    const auto generation = controller->setupGeneration.load();

    ASSERT_NO_FATAL_FAILURE (leaveBy (way));
    const bool held = state == State::failing || state == State::confirmOnItsWay || state == State::checking
                      || state == State::replace;
    if (held)
    {
        // Nothing of the way out's own comes before what the user confirmed
        // has its answer.
        dispatch (200);
        EXPECT_EQ (page(), left.getComponent()) << "the page was replaced before what was confirmed on it was written";
        EXPECT_EQ (controller->setupGeneration.load(), generation) << "the setup was swapped under its Save As";
        if (state == State::replace)
        {
            EXPECT_TRUE (OpenAlertWindows::open (question)) << "the question of a pressed Save As was cancelled";
            if (OpenAlertWindows::open (question))
                pressYes (*question);
        }
        disk->release();
        if (tasksHeld != nullptr)
            tasksHeld->release();
    }

    const bool confirmedInNoFile = state == State::failed || state == State::failing || state == State::confirmOnItsWay;
    if (confirmedInNoFile && way != Way::cloud)
    {
        // Asked, as every way out with someone to answer asks.
        question = notSavedQuestion();
        ASSERT_NE (question.getComponent(), nullptr) << "the setup confirmed in no file was dropped without a question";
        if (way == Way::windowManager)
        {
            // Closed without saving: the last setup read again.
            press (*question, "Close without saving");
            EXPECT_TRUE (dispatchUntil ([&] { return controller->setupGeneration.load() != generation; }))
                << "the page's close did not go on";
            ASSERT_TRUE (settled());
            EXPECT_TRUE (mainComponent->mainPanelShown());
            EXPECT_EQ (controller->currentSetupPath, other.getFullPathName());
        }
        else
        {
            // Cancel: the setup stays, and the page it was confirmed on.
            press (*question, "Cancel");
            ASSERT_TRUE (dispatchUntil ([&] { return ! OpenAlertWindows::open (question); }));
            ASSERT_TRUE (settled());
            EXPECT_EQ (controller->setupGeneration.load(), generation) << "the setup was dropped";
            EXPECT_TRUE (controller->currentSetupPath.isEmpty());
            if (way != Way::openRecent)
            {
                EXPECT_EQ (page(), left.getComponent()) << "the page went";
            }
        }
    }
    else if (confirmedInNoFile)
    {
        // The cloud's page once the Save As has ended; nothing is dropped
        // before a setup is picked from it.
        EXPECT_TRUE (dispatchUntil ([this] { return cloudPageShown(); }, 15000)) << "the cloud's page never came";
        EXPECT_EQ (controller->setupGeneration.load(), generation) << "the setup was dropped";
        EXPECT_EQ (shownBrowser(), nullptr);
    }
    else
    {
        // The way out goes on once the Save As has its answer.
        const auto wentOn = [&] {
            if (way == Way::cloud)
                return cloudPageShown();
            if (way == Way::openRecent)
                return controller->currentSetupPath == other.getFullPathName();
            return left == nullptr && mainComponent->mainPanelShown();
        };
        EXPECT_TRUE (dispatchUntil (wentOn, 15000)) << "the way out did not go on";
        EXPECT_EQ (browser.getComponent(), nullptr) << "the Save As dialog outlived the way out";
        if (state == State::unanswered)
        {
            EXPECT_FALSE (target.exists()) << "a Save As nobody pressed was written";
        }
        else
        {
            const auto written = target.loadFileAsString();
            EXPECT_TRUE (written.contains (groupName)) << "the pressed Save As was not written: " << written.substring (0, 200);
            if (way == Way::closeButton || way == Way::windowManager || way == Way::cloud)
            {
                EXPECT_EQ (controller->currentSetupPath, target.getFullPathName());
            }
        }
    }
}

const State allStates[] { State::failed,   State::failing, State::confirmOnItsWay,
                          State::checking, State::replace, State::unanswered };
} // namespace

// The page's close (its close button, the window manager's close), Open
// Recent and Open from Cloud not logged in (its login page), in every state.
TEST_F (WayOutDuringSaveAsTest, EveryWayOutOfTheWizardsEndAsksWaitsOrEndsTheDialogAsTheSetupsStateSays)
{
    ASSERT_NO_FATAL_FAILURE (openTheWindow (false));
    int n = 0;
    for (const auto way : { Way::closeButton, Way::windowManager, Way::openRecent, Way::cloud })
        for (const auto state : allStates)
        {
            SCOPED_TRACE (nameOf (way, state, loggedIn));
            runRow (way, state, ++n);
            ASSERT_NO_FATAL_FAILURE (endTheRow());
        }
}

// Open from Cloud logged in: the list's page, in every state.
TEST_F (WayOutDuringSaveAsTest, OpenFromCloudLoggedInWaitsForAPressedSaveAsAndEndsTheDialogLeftBeforeItsList)
{
    ASSERT_NO_FATAL_FAILURE (openTheWindow (true));
    int n = 0;
    for (const auto state : allStates)
    {
        SCOPED_TRACE (nameOf (Way::cloud, state, loggedIn));
        runRow (Way::cloud, state, ++n);
        ASSERT_NO_FATAL_FAILURE (endTheRow());
    }
}
