#include "HangLimit.h"
#include "HeldLock.h"
#include "Heartbeat.h"
#include "TestLogger.h"
#include "TuneFitPageFixture.h"

#include "calibration/ui/RefCalComponent.h"
#include "calibration/ui/SubAlignComponent.h"
#include "calibration/ui/TuneFitDefinition.h"
#include "calibration/ui/WeCalComponent.h"

#include "acoustic_editor/EditorShell.h"
#include "app/DURe4Zododovuded.h"
#include "app/MainComponent.h"
#include "app/MonitorControllerComponent.h"
#include "cloud/CloudClient.h"
#include "controller/MicCorrectionFiles.h"
#include "setup_pages/CustomHexLayoutComponent.h"
#include "setup_pages/HexTestComponent.h"
#include "setup_pages/TileActions.h"
#include "ui/AlertWindowAlerts.h"
#include "ui/WindowWrapper.h"

#include <future>
#include <optional>
#include "controller/SetupFileOwner.h"

using Answer = Alerts::Answer;

struct TuneFitPage : TuneFitPageFixture
{
};

TEST_F (TuneFitPage, StartChecksStopAtTheFirstFailureWithItsText)
{
    startCalibrationRoom();
    // The local optimiser package, so that it can be chosen.
    ASSERT_TRUE (myCalibration->optimiserFolder.getChildFile ("run_stereo.sh").create().wasOk()) << myCalibration->optimiserFolder.getFullPathName();

    struct Row
    {
        const char* name;
        std::function<void()> arrange;
        juce::String title;     // the alert shown last; empty: none
        bool dialog;            // the preparations dialog opened
    };
    const Row rows[] {
        { "adapter offline", [&] { controller->adapter->online = false; }, "VNet adapter offline", false },
        { "a loudspeaker offline", [&] { unit (kRight)->initialised = false; }, "Loudspeakers Offline", false },
        { "no microphone", [&] { setMicrophone (false, 40); }, "Microphone not connected", false },
        { "24 dB SPL", [&] { setMicrophone (true, 24); }, "Microphone level problem", false },
        { "25 dB SPL", [&] { setMicrophone (true, 25); }, {}, true },
        { "65 dB SPL", [&] { setMicrophone (true, 65); }, {}, true },
        { "66 dB SPL, go on", [&] { setMicrophone (true, 66); alerts.answers = { Answer::yes }; }, "High background noise level", true },
        { "66 dB SPL, stop", [&] { setMicrophone (true, 66); alerts.answers = { Answer::no }; }, "High background noise level", false },
        { "cloud unreachable", [&] { cloudUp = false; }, "Cloud connection error", false },
        { "local, no correction file", [&] { page()->optimiserBox.setSelectedItemIndex (1, juce::sendNotificationSync); micDownload = false; }, "Error", false },
        { "local, file fetched", [&] { page()->optimiserBox.setSelectedItemIndex (1, juce::sendNotificationSync); micDownload = true; }, {}, true },
        { "no serial typed", [&] { page()->serialEditor.setText ({}); }, "Mic Serial", false },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        controller->adapter->online = true;
        for (auto* d : controller->getDevices())
            d->initialised = true;
        setMicrophone (true, 40);
        cloudUp = true;
        myCalibration->microphonesFolder.getChildFile (MicCorrectionFiles::fileName ("123456")).deleteFile();
        showPage();
        const auto before = alerts.shown().size();
        const int opened = dialogsOpened;
        r.arrange();
        start();
        const auto shown = alerts.shown();
        EXPECT_EQ (shown.size() > before ? shown.back().title : juce::String(), r.title);
        EXPECT_EQ (dialogsOpened - opened, r.dialog ? 1 : 0);
    }
    // The walk marks the units it passed, up to the first one off line.
    showPage();
    for (auto* d : controller->getDevices())
        d->placeState = "normal";
    unit (kRight)->initialised = false;
    start();
    const auto devices = controller->getDevices();
    bool past = false;
    for (auto* d : devices)
    {
        EXPECT_EQ (d->placeState.get(), past ? "normal" : "layout") << d->deviceId;
        past = past || d->deviceId == (juce::int64) kRight;
    }
}

TEST_F (TuneFitPage, ConstructorTakesTheAdapterSerialTheGroupsChoicesAndTheInstalledOptimiser)
{
    startCalibrationRoom (false);
    {
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        auto& group = *controller->setup->activeGroup();
        group.Group_SymmetricalEQ = 0;
        group.TuneFit_Cloud = false;
    }
    showPage();
    auto& p = *page();
    EXPECT_EQ (p.getComponentID(), "TuneFit");
    EXPECT_EQ (p.serialEditor.getText(), "123456");
    EXPECT_EQ (underLock ([&] { return controller->setup->activeGroup()->Group_Microphone_Serial; }), "123456");
    EXPECT_EQ (p.eqBox.getSelectedItemIndex(), 0);
    EXPECT_EQ (p.optimiserBox.getSelectedItemIndex(), 0);   // not installed: the cloud, and Local cannot be chosen
    EXPECT_FALSE (p.optimiserBox.isItemEnabled (2));
    EXPECT_FALSE (p.cancelButton.isVisible());               // no setup file yet
    EXPECT_EQ (p.skipButton.getButtonText(), "Skip TuneFit");
    EXPECT_FALSE (p.reviewLabel.isVisible());

    ASSERT_TRUE (myCalibration->optimiserFolder.getChildFile ("run_stereo.sh").create().wasOk()) << myCalibration->optimiserFolder.getFullPathName();
    showPage();
    EXPECT_EQ (page()->optimiserBox.getSelectedItemIndex(), 1);
    EXPECT_TRUE (page()->optimiserBox.isItemEnabled (2));

    page()->eqBox.setSelectedItemIndex (1, juce::sendNotificationSync);
    waitForTasks();   // the group is changed beside
    EXPECT_EQ (underLock ([&] { return controller->setup->activeGroup()->Group_SymmetricalEQ; }), 1);
}

TEST_F (TuneFitPage, TilesAndTheAcousticEditorFindThePageAndCompletionTurnsOnTheLiveResults)
{
    startCalibrationRoom();
    Device* opened = nullptr;
    TileActions::acousticEditorOpener = [&] (Device& d, const juce::String&) { opened = &d; };
    showPage();
    auto& p = *page();

    HexTestComponent* tile = nullptr;
    for (auto& ring : p.grid->cells)
        for (auto& c : ring)
            if (c->getDevice() == unit (kLeft))
                tile = c.get();
    ASSERT_NE (tile, nullptr);
    EXPECT_EQ (TileActions::pageOf (*tile), TileActions::Page::calibrate);
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> at (10.0f, 10.0f);
    TileActions::press (*tile, { juce::Desktop::getInstance().getMainMouseSource(), at, {}, 1.0f, 0.0f, 0.0f, 0.0f,
                                 0.0f, tile, tile, now, at, now, 1, false });
    waitForTasks();   // the press reads its unit in its turn; the editor follows
    EXPECT_EQ (opened, unit (kLeft));
    TileActions::acousticEditorOpener = nullptr;

    EXPECT_TRUE (EditorShell::pageShown ("TuneFit"));
    EXPECT_FALSE (EditorShell::liveCalibrationShown());
    p.measurementStarts (true);
    p.calibrationComplete();
    EXPECT_TRUE (EditorShell::liveCalibrationShown());
    EXPECT_EQ (p.skipButton.getButtonText(), "Confirm TuneFit");
    EXPECT_TRUE (p.reviewLabel.isVisible());
    EXPECT_EQ (lastAlert().title, "KAVRO Room Acoustic Report");

    // A language change builds the same page again, its work folder kept.
    workFile ("400001.txt").replaceWithText ("result");
    p.modeBox.setSelectedItemIndex (1, juce::sendNotificationSync);
    const auto state = p.state();
    showPage (&state);
    EXPECT_TRUE (workFile ("400001.txt").existsAsFile());
    EXPECT_EQ (page()->pointMode, 1);
    EXPECT_TRUE (EditorShell::liveCalibrationShown());
    EXPECT_EQ (page()->skipButton.getButtonText(), "Confirm TuneFit");

    // A new page starts a new calibration: the last run's files go.
    showPage();
    EXPECT_FALSE (workFile ("400001.txt").exists());
    EXPECT_FALSE (EditorShell::liveCalibrationShown());
}

TEST_F (TuneFitPage, EndingTheWizardSavesThroughTheChooserAndCopiesOnlyACompletedCalibration)
{
    startCalibrationRoom (false);
    const auto target = folder.getFile().getChildFile ("home/Studio.kvo");

    // A setup with a subwoofer goes on to the phase alignment when it is there.
    WizardRoute::makers().subAlignPage = [] {
        auto* next = new juce::Component();
        next->setComponentID ("SubAlign");
        return next;
    };
    showPage();
    click (page()->skipButton);
    EXPECT_EQ (host->page->getComponentID(), "SubAlign");
    WizardRoute::makers().subAlignPage = nullptr;

    // Cancelling the chooser keeps the page and writes nothing.
    showPage();
    click (page()->skipButton);
    EXPECT_EQ (chooser.asked, 1);
    ASSERT_NE (page(), nullptr);
    EXPECT_FALSE (target.exists());

    // A refused name is reported and writes nothing.
    chooser.answer = folder.getFile().getChildFile ("home/Bad#Name.kvo");
    click (page()->skipButton);
    ASSERT_NE (page(), nullptr);
    EXPECT_EQ (lastAlert().title, "Error");
    EXPECT_FALSE (chooser.answer.exists());

    // Completed: saved, the results copied to the group's folder, the main panel.
    chooser.answer = target;
    workFile ("400001.txt").replaceWithText ("result");
    page()->calibrationComplete();
    click (page()->skipButton);
    waitForTasks();
    EXPECT_TRUE (target.existsAsFile());
    EXPECT_NE (dynamic_cast<MonitorControllerComponent*> (host->page.get()), nullptr);
    const auto groupFolder = juce::File (myCalibration->GroupDataPath());
    EXPECT_TRUE (groupFolder.getChildFile ("400001.txt").existsAsFile()) << groupFolder.getFullPathName();

    // Skipped without a calibration: saved to the current file, nothing copied.
    groupFolder.getChildFile ("400001.txt").deleteFile();
    target.deleteFile();
    showPage();
    workFile ("400001.txt").replaceWithText ("result");
    click (page()->skipButton);
    waitForTasks();
    EXPECT_TRUE (target.existsAsFile());
    EXPECT_EQ (chooser.asked, 3);
    EXPECT_FALSE (groupFolder.getChildFile ("400001.txt").exists());
}

// The wizard's end decides the results' folder when it writes the setup: an
// open that lands while the copy waits on the task thread gets nothing in its
// group's folder, and the user is told the files went nowhere.
TEST_F (TuneFitPage, AnOpenBeforeTheEndsCopyRunsGetsNoResultsAndTheUserIsTold)
{
    startCalibrationRoom();
    const auto other = controller->setupFilesFolder.getChildFile ("Other.kvo");
    ASSERT_TRUE (controller->files().WriteSetup (other.getFullPathName(), false));
    ASSERT_TRUE (controller->files().ReadSetup (folder.getFile().getChildFile ("home/Room.kvo").getFullPathName()));
    const auto mine = juce::File (myCalibration->GroupDataPath());
    showPage();
    workFile ("400001.txt").replaceWithText ("result");
    page()->calibrationComplete();

    // Skip reads the setup's needs on the task thread, then the end posts
    // its write and copy: the task thread is held behind the first, so they wait.
    std::promise<void> first, second;
    auto hold = [] (std::promise<void>& p) {
        ControllerTasks::shared().post ([held = p.get_future().share()] { held.wait(); });
    };
    hold (first);
    GuiFixture::click (page()->skipButton);
    hold (second);
    first.set_value();
    const bool copyWaits = dispatchUntil ([this] { return page() == nullptr || ! page()->isEnabled(); });
    const bool opened = copyWaits && controller->files().ReadSetup (other.getFullPathName());
    second.set_value();
    ASSERT_TRUE (copyWaits) << "the end never started its copy";
    ASSERT_TRUE (opened);
    waitForTasks();

    const auto theirs = juce::File (myCalibration->GroupDataPath());
    ASSERT_NE (theirs, mine);
    EXPECT_FALSE (theirs.getChildFile ("400001.txt").exists()) << "the opened setup's group took the results";
    EXPECT_FALSE (mine.getChildFile ("400001.txt").exists());
    EXPECT_TRUE (lastAlert().message.startsWith ("Another setup was opened before this setup was written."))
        << lastAlert().message;
    EXPECT_NE (dynamic_cast<MonitorControllerComponent*> (host->page.get()), nullptr);
}

// A measurement holds the controller's lock for a whole capture: the
// wizard's end that meets it as it names the results' folder keeps the
// message thread going, and copies the results when the lock is free.
TEST_F (TuneFitPage, TheEndsCopyBesideAHeldLockKeepsTheMessageThreadGoing)
{
    startCalibrationRoom (false);
    const auto target = folder.getFile().getChildFile ("home/Studio.kvo");
    chooser.answer = target;
    showPage();
    workFile ("400001.txt").replaceWithText ("result");
    page()->calibrationComplete();
    std::optional<HeldLock> measurement;
    Heartbeat beat;
    chooser.onWritten = [&] { measurement.emplace (controller->controllerMutex, std::chrono::seconds (2)); };
    GuiFixture::click (page()->skipButton);
    ASSERT_TRUE (dispatchUntil ([&] { return measurement.has_value(); })) << "the end never wrote its setup";
    const int before = beat.beats;
    ASSERT_TRUE (dispatchUntil ([&] { return beat.beats >= before + 20; }));
    EXPECT_TRUE (measurement->release()) << "the message thread waited for the lock";
    measurement.reset();
    chooser.onWritten = nullptr;
    EXPECT_LT (beat.longest, kStandStillBesideAHeldLockMs) << "the message thread stood still for that long (ms)";
    waitForTasks();
    EXPECT_TRUE (target.existsAsFile());
    EXPECT_NE (dynamic_cast<MonitorControllerComponent*> (host->page.get()), nullptr);
    const auto groupFolder = juce::File (myCalibration->GroupDataPath());
    EXPECT_TRUE (groupFolder.getChildFile ("400001.txt").existsAsFile()) << groupFolder.getFullPathName();
}

TEST_F (TuneFitPage, ThePageItsChoicesSkipAndTheDialogNeverWaitForTheControllersLock)
{
    startCalibrationRoom();
    {
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        controller->setup->activeGroup()->Group_SymmetricalEQ = 1;
    }
    // A long poll step holds the lock while the page is built and the user chooses.
    {
        HeldLock poll (controller->controllerMutex);
        host->showPage (new CalibrateComponent());
        page()->setSize (1000, 640);
        EXPECT_TRUE (page()->serialEditor.isEmpty()) << "the adapter is asked beside, not here";
        page()->eqBox.setSelectedItemIndex (0, juce::sendNotificationSync);
        TuneFitDefinition dialog;
        dialog.widthSlider.setValue (5.0, juce::sendNotificationSync);
        dispatch (50);
        ASSERT_TRUE (poll.release()) << "the page waited for the controller's lock";
    }
    waitForTasks();
    // Afterwards the adapter's serial reaches the page and the group; the
    // user's choices, made before the group's arrived, are kept and stored.
    EXPECT_EQ (page()->serialEditor.getText(), "123456");
    EXPECT_EQ (page()->groupNameLabel.getText(), underLock ([&] { return controller->setup->activeGroup()->Group_Name; }));
    EXPECT_EQ (page()->eqBox.getSelectedItemIndex(), 0);
    EXPECT_EQ (underLock ([&] { return controller->setup->activeGroup()->Group_SymmetricalEQ; }), 0);
    EXPECT_EQ (underLock ([&] { return controller->setup->activeGroup()->Group_Microphone_Serial; }), "123456");
    EXPECT_EQ (underLock ([&] { return controller->setup->RoomWidth; }), 5.0);

    // Skip looks up the next page beside: the click returns while the lock is held.
    WizardRoute::makers().subAlignPage = [] {
        auto* next = new juce::Component();
        next->setComponentID ("SubAlign");
        return next;
    };
    {
        HeldLock poll (controller->controllerMutex);
        GuiFixture::click (page()->skipButton);
        ASSERT_NE (page(), nullptr);
        ASSERT_TRUE (poll.release()) << "Skip waited for the controller's lock";
    }
    waitForTasks();
    EXPECT_EQ (host->page->getComponentID(), "SubAlign");
    WizardRoute::makers().subAlignPage = nullptr;
}

// The page's units reach its grid while a poll step holds the controller's
// lock: the grid shows them once the lock is free, with nothing else to
// refresh it (no poll, no click), never an empty grid for the whole visit.
TEST_F (TuneFitPage, TheGridShowsItsUnitsOnceTheControllersLockIsFree)
{
    startCalibrationRoom();
    auto& tasks = ControllerTasks::shared();
    const auto before = tasks.finished();
    host->showPage (new CalibrateComponent());
    page()->setSize (1000, 640);
    // The page posts its tasks as it is made (the work folder's clean, then
    // the reading of its units): once all have ended, the reading has let the
    // lock go and its follow-up waits on the message thread.
    for (int waited = 0; tasks.busy() && waited < kHangLimitMs; ++waited)
        juce::Thread::sleep (1);
    ASSERT_FALSE (tasks.busy());
    ASSERT_GE (tasks.finished(), before + 2);
    auto shown = [this] {
        int n = 0;
        for (auto& ring : page()->grid->cells)
            for (auto& cell : ring)
                n += cell->getDevice() != nullptr ? 1 : 0;
        return n;
    };
    {
        HeldLock poll (controller->controllerMutex);
        ASSERT_TRUE (dispatchUntil ([&] { return page()->grid->cellsPending(); }));
        EXPECT_EQ (shown(), 0);
        ASSERT_TRUE (poll.release());
    }
    EXPECT_TRUE (dispatchUntil ([&] { return ! page()->grid->cellsPending(); }));
    EXPECT_EQ (shown(), (int) controller->getDevices().size());
}

TEST_F (TuneFitPage, BuiltWithTheAdapterOffLineThePageTakesNoSerialAndStartWritesNone)
{
    startCalibrationRoom();
    {
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        controller->setup->activeGroup()->Group_Microphone_Serial = "654321";
    }
    controller->adapter->online = false;
    showPage();
    // No serial: nothing shown, the group's kept (never a default file's serial).
    EXPECT_EQ (page()->serialEditor.getText(), "");
    EXPECT_EQ (underLock ([&] { return controller->setup->activeGroup()->Group_Microphone_Serial; }), "654321");

    // Back on line, Start refuses the empty serial and nothing reaches the adapter.
    controller->adapter->online = true;
    const auto before = alerts.shown().size();
    start();
    ASSERT_GT (alerts.shown().size(), before);
    EXPECT_EQ (alerts.last().title, "Mic Serial");
    EXPECT_EQ (dialogsOpened, 0);
    EXPECT_EQ (adapterNode.micSerial, "123456");
    EXPECT_EQ (adapterNode.storedSerial, "");

    // A serial the user types is the one written and stored.
    page()->serialEditor.setText ("654321");
    start();
    EXPECT_EQ (dialogsOpened, 1);
    EXPECT_EQ (adapterNode.micSerial, "654321");
    EXPECT_EQ (adapterNode.storedSerial, "654321");
}

TEST_F (TuneFitPage, APageClosedWhileItChecksGetsNoAlertNoQuestionNoDialogAndAsksNoMore)
{
    startCalibrationRoom();
    // The cloud's answers can be held back, so that the page closes while the cloud half runs.
    std::atomic<bool> holdCloud { false }, cloudEntered { false };
    const auto answer = http.handler;
    http.handler = [&holdCloud, &cloudEntered, answer] (const juce::String& address) {
        cloudEntered = true;
        for (int i = 0; holdCloud && i < 20000; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        return answer (address);
    };
    struct Row
    {
        const char* name;
        bool microphone;
        int spl;
        bool closeDuringCloud;   // else during the hardware half
    };
    const Row rows[] {
        { "hardware half, a quiet room", true, 40, false },
        { "hardware half, a noisy room (no question)", true, 66, false },
        { "hardware half, no microphone (no alert)", false, 40, false },
        { "cloud half", true, 40, true },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        showPage();
        setMicrophone (r.microphone, r.spl);
        const auto alertsBefore = alerts.shown().size();
        const auto requestsBefore = http.requests().size();
        const int opened = dialogsOpened;
        if (r.closeDuringCloud)
        {
            holdCloud = true;
            cloudEntered = false;
            page()->startButton.triggerClick();
            ASSERT_TRUE (dispatchUntil ([&] { return cloudEntered.load(); }, 15000));
            host->page.reset();
            holdCloud = false;
        }
        else
        {
            // A long poll step holds the lock: the hardware half waits for it.
            HeldLock poll (controller->controllerMutex);
            GuiFixture::click (page()->startButton);
            ASSERT_TRUE (page() != nullptr && page()->isChecking());
            host->page.reset();
            ASSERT_TRUE (poll.release());
        }
        waitForTasks();
        // Whatever the cloud's worker had is done once a job queued after it ran.
        std::atomic<bool> drained { false };
        myCloud->runBeside ([&drained] { drained = true; });
        ASSERT_TRUE (dispatchUntil ([&] { return drained.load(); }, 15000));
        dispatch (50);
        EXPECT_EQ (alerts.shown().size(), alertsBefore);
        EXPECT_EQ (dialogsOpened, opened);
        if (! r.closeDuringCloud)
        {
            EXPECT_EQ (http.requests().size(), requestsBefore) << "the cloud was asked for a page that had gone";
        }
    }
}

// What a page told the user goes with the page. With the cloud optimiser
// chosen and the cloud out of reach, Start Calibration warns in a real alert
// window, naming the page's own button; the main window's close button
// brings the main panel back and takes the warning with the page. A warning
// of the program's own (the controller's), come up on the same page, stays.
TEST_F (TuneFitPage, TheCloseButtonTakesThePagesWarningWithItAndLeavesTheProgramsOwn)
{
    startCalibrationRoom();
    installShellAlerts (nullptr);   // the program's alert windows
    MonitorControllerComponent::updateCheck = [] { return juce::String(); };
    auto window = std::make_unique<DURe4Zododovuded::MainWindow> ("RNX4  test");
    struct Closing
    {
        std::unique_ptr<DURe4Zododovuded::MainWindow>& window;
        ~Closing()
        {
            auto& modal = *juce::ModalComponentManager::getInstance();
            for (int i = modal.getNumModalComponents(); --i >= 0;)
                if (auto* alert = dynamic_cast<juce::AlertWindow*> (modal.getModalComponent (i)))
                    alert->exitModalState (0);
            closeAllSecondaryWindows();
            window.reset();
            dispatch (50);
            MonitorControllerComponent::updateCheck = nullptr;
        }
    } closing { window };
    ASSERT_TRUE (mainComponent->mainPanelShown());

    auto alertTitled = [] (const juce::String& title) {
        auto& modal = *juce::ModalComponentManager::getInstance();
        for (int i = 0; i < modal.getNumModalComponents(); ++i)
            if (auto* alert = dynamic_cast<juce::AlertWindow*> (modal.getModalComponent (i)))
                if (alert->getName() == title && alert->isVisible())
                    return juce::Component::SafePointer<juce::AlertWindow> (alert);
        return juce::Component::SafePointer<juce::AlertWindow>();
    };

    mainComponent->showPage (new CalibrateComponent());
    waitForTasks();
    auto* calibrate = dynamic_cast<CalibrateComponent*> (mainComponent->getCurrentPage());
    ASSERT_NE (calibrate, nullptr);
    ASSERT_EQ (calibrate->optimiserBox.getSelectedItemIndex(), 0) << "the cloud optimiser";
    cloudUp = false;
    click (calibrate->startButton);
    ASSERT_TRUE (dispatchUntil ([&] { return ! calibrate->isChecking(); }, 15000));
    const auto warning = alertTitled (TRANS ("Cloud connection error"));
    ASSERT_NE (warning.getComponent(), nullptr);
    // One message at a time: the program's own waits behind the page's.
    programAlerts().showWarning ("Setup not saved", "The setup could not be saved.");
    dispatch (50);
    EXPECT_EQ (alertTitled ("Setup not saved").getComponent(), nullptr) << "two messages on the screen at once";

    window->closeButtonPressed();
    ASSERT_TRUE (dispatchUntil ([&] { return mainComponent->mainPanelShown(); }));
    EXPECT_TRUE (dispatchUntil ([&] { return warning == nullptr; })) << "the page's warning stayed on the main panel";
    ASSERT_TRUE (deliverPosted());
    juce::Component::SafePointer<juce::AlertWindow> programs;
    EXPECT_TRUE (dispatchUntil ([&] { return (programs = alertTitled ("Setup not saved")) != nullptr; }))
        << "the program's own warning went with the page";
    EXPECT_TRUE (programs != nullptr && programs->isCurrentlyModal() && programs->isVisible());
}

TEST_F (TuneFitPage, AChoiceQueuedBehindAnOpenIsNotAppliedToTheSetupOpened)
{
    startCalibrationRoom (false);
    {
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        controller->setup->activeGroup()->Group_SymmetricalEQ = 0;
    }
    const auto other = controller->setupFilesFolder.getChildFile ("Other.kvo");
    ASSERT_TRUE (controller->files().WriteSetup (other.getFullPathName(), false));
    showPage();
    TestLogger testLog;

    // The task thread busy (an open's file read, say) while the user picks
    // "symmetrical" on this setup's page; the other setup comes in before
    // the change runs.
    std::promise<void> release;
    ControllerTasks::shared().post ([held = release.get_future().share()] { held.wait(); });
    page()->eqBox.setSelectedItemIndex (1, juce::sendNotificationSync);
    const bool opened = controller->files().ReadSetup (other.getFullPathName());
    release.set_value();
    ASSERT_TRUE (opened);
    waitForTasks();

    EXPECT_EQ (underLock ([&] { return controller->setup->activeGroup()->Group_SymmetricalEQ; }), 0) << "the opened setup keeps its own choice";
    EXPECT_EQ (testLog.count ("A page's change was not applied: another setup was opened since it was made."), 1);
}

// The page's read met another setup coming in (the read done, its answer
// not yet shown): the page reads the setup in place and shows its group and
// units, never an empty grid or the group of the setup that went.
TEST_F (TuneFitPage, AReadThatAnotherSetupOvertookIsMadeAgain)
{
    startCalibrationRoom (false);
    const auto other = controller->setupFilesFolder.getChildFile ("Other.kvo");
    {
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        controller->setup->activeGroup()->Group_Name = "Other group";
    }
    ASSERT_TRUE (controller->files().WriteSetup (other.getFullPathName(), false));
    {
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        controller->setup->activeGroup()->Group_Name = "First group";
    }

    auto& tasks = ControllerTasks::shared();
    host->showPage (new CalibrateComponent());
    page()->setSize (1000, 640);
    // The page's read has run on the task thread; its answer waits on the
    // message thread while the other setup comes in.
    for (int waited = 0; tasks.busy() && waited < kHangLimitMs; ++waited)
        juce::Thread::sleep (1);
    ASSERT_FALSE (tasks.busy());
    ASSERT_TRUE (controller->files().ReadSetup (other.getFullPathName()));
    waitForTasks();

    // The grid holds the units of the setup in place (those of the group
    // among them become tiles once its push has run).
    const auto units = controller->getDevices();
    const auto generation = controller->setupGeneration.load();
    EXPECT_TRUE (dispatchUntil ([&] {
        return page()->groupNameLabel.getText() == "Other group" && page()->grid->devices == units
               && page()->grid->shownGeneration == generation;
    })) << "group \"" << page()->groupNameLabel.getText() << "\", " << page()->grid->devices.size() << " units of setup "
        << page()->grid->shownGeneration << " (" << generation << " in place)";
}

// Each wizard page made while an opened setup's group still waits to be
// sent to the units (none of them in the group yet): its tiles and group name
// come once the push has ended, with nothing else happening meanwhile.
TEST_F (TuneFitPage, EveryWizardPageMadeDuringAGroupPushShowsTheGroupOnceItEnds)
{
    startCalibrationRoom (false);
    {
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        controller->setup->activeGroup()->Group_Name = "Pushed group";
    }
    const auto file = controller->setupFilesFolder.getChildFile ("Pushed.kvo");
    ASSERT_TRUE (controller->files().WriteSetup (file.getFullPathName(), false));

    const std::pair<const char*, std::function<juce::Component*()>> pages[] = {
        { "TuneFit", [] { return new CalibrateComponent(); } },
        { "SubAlign", [] { return new SubAlignComponent(); } },
        { "LowReach", [] { return new WeCalComponent(); } },
        { "RefCal", [] { return new RefCalComponent(); } },
    };
    for (const auto& [name, make] : pages)
    {
        SCOPED_TRACE (name);
        // The controller thread stopped: the open's push waits for it.
        ASSERT_TRUE (controller->files().ReadSetup (file.getFullPathName()));
        ASSERT_TRUE (controller->isPushingGroup());
        host->showPage (make());
        host->page->setSize (1000, 640);
        waitForTasks();
        auto* grid = [&] {
            CustomHexLayoutComponent* found = nullptr;
            for (auto* c : host->page->getChildren())
                if (auto* g = dynamic_cast<CustomHexLayoutComponent*> (c))
                    found = g;
            return found;
        }();
        ASSERT_NE (grid, nullptr);
        auto tiles = [grid] {
            int n = 0;
            for (auto& ring : grid->cells)
                for (auto& cell : ring)
                    n += cell->getDevice() != nullptr ? 1 : 0;
            return n;
        };
        auto* label = [&]() -> juce::Label* {
            if (auto* p = dynamic_cast<CalibrateComponent*> (host->page.get()))
                return &p->groupNameLabel;
            if (auto* p = dynamic_cast<SubAlignComponent*> (host->page.get()))
                return &p->groupNameLabel;
            if (auto* p = dynamic_cast<WeCalComponent*> (host->page.get()))
                return &p->groupNameLabel;
            return nullptr;   // the reference-level page names no group
        }();
        const int before = tiles();

        controller->startControllerThread();
        ASSERT_TRUE (dispatchUntil ([&] { return ! controller->isPushingGroup(); }));
        EXPECT_TRUE (dispatchUntil ([&] {
            return tiles() == (int) roomUnits.size() && (label == nullptr || label->getText() == "Pushed group");
        })) << tiles() << " tiles (" << before << " before the push), group \""
            << (label != nullptr ? label->getText() : juce::String()) << "\"";
        controller->stopControllerThread();
        host->page.reset();
        waitForTasks();
    }
}
