#include "LowReachPageFixture.h"

#include "HangLimit.h"
#include "SimPlayedSettings.h"
#include "app/ControllerLink.h"
#include "app/DURe4Zododovuded.h"
#include "app/MainComponent.h"
#include "app/MonitorControllerComponent.h"
#include "app/QuitSteps.h"
#include "ui/WindowWrapper.h"
#include "calibration/ui/RefCalComponent.h"
#include "controller/LevelState.h"

#include <map>
#include "controller/SetupFileOwner.h"

using sim::Recording;

// The calibration pages' measurements on the simulated room, then the ways
// out of the wizard as the user takes them; what the units hold and the
// user's level read afterwards. The poll stays stopped, so nothing but the
// run's end steps gives the units back.
struct MeasurementExits : LowReachPageFixture
{
    // Leaving a page with Cancel reads the setup file again, as the shell does.
    struct ReadingHost : TestHost
    {
        void loadMainPage() override
        {
            ++mainPageLoads;
            ControllerLink::loadPrevious ([this] { showMainPanel (false); });
        }
    };

    static constexpr float kUserLevel = -27.0f;   // not the level the setup file stores (-30)

    enum class Runner { tuneFit, lowReach };
    enum class End { done, failed, cancelled };
    enum class Exit { pageCancel, referenceCancel, referenceConfirm };

    void SetUp() override
    {
        LowReachPageFixture::SetUp();
        host.reset();   // the old host's end would take the new one's place as the current host
        host = std::make_unique<ReadingHost>();
    }

    void startRoomAtTheUsersLevel()
    {
        startLowReachRoom();
        ASSERT_FALSE (HasFatalFailure());
        controller->level().set (kUserLevel, false);
        waitForTasks();
        ASSERT_EQ (MASTER_LEVEL_POSITION.load(), kUserLevel);
    }

    // Reading the setup again forgot the units: the poll finds them again,
    // then stands still for the next measurement, the microphone heard again.
    void backOnLine()
    {
        auto allOnLine = [this] {
            int online = 0;
            for (auto* d : controller->getDevices())
                online += d->initialised && d->rid != 0 ? 1 : 0;
            return online >= (int) roomUnits.size() && controller->adapter->online;
        };
        if (allOnLine())
            return;
        controller->startControllerThread();
        ASSERT_TRUE (dispatchUntil (allOnLine, 20000));
        controller->stopControllerThread();
        waitForTasks();
        setMicrophone (true, 40);   // the poll read the adapter's own microphone state
    }

    // Runs the page's measurement to its end: completed, every take lost, or
    // cancelled in the measuring window while a unit is being swept.
    // Opens the page and starts its measurement in the real measuring window.
    void launch (Runner runner)
    {
        if (runner == Runner::tuneFit)
        {
            showPage();
            MeasurementProgressWindow::launch (*page(), 0, 0, 0);
        }
        else
        {
            // A page's Cancel read the setup file again, written before the pairing.
            pair (kWoofer, juce::String (kLeft));
            showLowReach();
            startLowReach();
        }
        ASSERT_NE (JobWindow::latest(), nullptr) << lastAlert().title << ": " << lastAlert().message;
    }

    void measure (Runner runner, End end)
    {
        network.recordEverySweep (end == End::failed ? Recording::lost() : Recording::sweep (-20));
        if (end == End::cancelled)
            network.setBusModel (0.05);   // a sweep lasts long enough to be cancelled in
        launch (runner);
        ASSERT_FALSE (HasFatalFailure());
        auto* window = JobWindow::latest();
        if (end == End::cancelled)
        {
            ASSERT_TRUE (dispatchUntil ([&] { return controller->sweepsRunning.load() > 0; }, 30000));
            window->cancel();
        }
        ASSERT_TRUE (dispatchUntil ([] { return JobWindow::latest() == nullptr; }, 90000));
        network.setBusModel (0);
        waitForTasks();
        const bool handedOver = runner == Runner::tuneFit ? ! handOvers.empty() : ! wooferHandOvers.empty();
        EXPECT_EQ (handedOver, end == End::done);
        handOvers.clear();
        wooferHandOvers.clear();
    }

    // Leaves the wizard; back on the main panel once the page's way out has ended.
    void leave (Exit exit)
    {
        if (exit == Exit::pageCancel)
        {
            auto* cancel = page() != nullptr ? &page()->cancelButton : &lowReach()->cancelButton;
            click (*cancel);
        }
        else
        {
            host->showPage (new RefCalComponent());
            ASSERT_TRUE (deliverPosted());
            auto* refCal = dynamic_cast<RefCalComponent*> (host->page.get());
            ASSERT_NE (refCal, nullptr);
            ASSERT_TRUE (dispatchUntil ([refCal] { return ! refCal->readingSetup(); }));
            if (exit == Exit::referenceCancel)
                click (refCal->cancelButton);
            else
            {
                // Confirm is open without a run of this page only for the removal.
                refCal->standardList.setSelectedItemIndex (RefCalComponent::kRemoveCalibration, juce::sendNotificationSync);
                alerts.answers = { Alerts::Answer::yes };
                click (refCal->confirmButton);
            }
        }
        ASSERT_TRUE (dispatchUntil ([&] { return dynamic_cast<MonitorControllerComponent*> (host->page.get()) != nullptr; },
                                    20000));
        waitForTasks();
    }

    // A woofer extension's sweep stores its partner's level, delay and second
    // high shelf: they become its settings, which the end of the run sends
    // again. The group's bass-extension mode and crossover, which the sweep
    // places it by, are the run's only: the woofer extension keeps its own
    // (the continuous placement and 1 Hz here, the group's mode 0 and 250 Hz).
    void storeWhatTheWooferSweepStores()
    {
        auto* woofer = unit (kWoofer);
        auto* leftUnit = unit (kLeft);
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        auto& w = *woofer->model;
        auto& left = *leftUnit->model;
        ASSERT_EQ (group().Group_BE_Mode, 0);
        w.setBassExtensionMode (-1, false);
        w.setBassExtensionXO (1, false);
        w.setLevelSensitivity (left.getLevelSensitivity(), false);
        w.setDelay (left.getDelay(), false);
        float hz = 0.0f, gain = 0.0f;
        left.getHiShelve (1, hz, gain);
        w.setHiShelve (1, hz, gain, false);
    }

    // What the next save writes for each unit (its section of the setup file).
    std::map<uint32_t, juce::String> unitsStore()
    {
        std::map<uint32_t, Device*> units;
        for (const auto& u : roomUnits)
            units[u.first] = unit (u.first);
        std::map<uint32_t, juce::String> out;
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        for (const auto& [id, d] : units)
        {
            juce::MemoryOutputStream section;
            d->model->write (&section);
            out[id] = section.toString();
        }
        return out;
    }

    std::map<uint32_t, std::map<std::string, double>> unitsPlay()
    {
        std::map<uint32_t, std::map<std::string, double>> out;
        for (const auto& u : roomUnits)
            out[u.first] = sim::playedSettings (network, u.first);
        return out;
    }

    // Every unit plays as it did before the run, at the user's level, and
    // no gain is left held.
    void expectPlayingAsBeforeAtTheUsersLevel (const std::map<uint32_t, std::map<std::string, double>>& before)
    {
        const auto after = unitsPlay();
        for (const auto& u : roomUnits)
            EXPECT_EQ (sim::differingSettings (before.at (u.first), after.at (u.first)), "") << "unit " << u.first;
        EXPECT_EQ (MASTER_LEVEL_POSITION.load(), kUserLevel);
        EXPECT_EQ (network.lastMasterGain(), gainOf (kUserLevel));
        EXPECT_FALSE (anyGainsHeld());
    }

    static std::string nameOf (Runner r, End e)
    {
        return std::string (r == Runner::tuneFit ? "TuneFit" : "LowReach")
               + (e == End::done ? " completed" : e == End::failed ? " failed" : " cancelled");
    }
};

// However the measurement ended, the page's Cancel (which reads the setup
// again) keeps the level the user had: in the level state, at the units, in
// the setup the next save writes. None of the measurement's silence is left.
TEST_F (MeasurementExits, ThePagesCancelAfterAMeasurementKeepsTheUsersLevel)
{
    startRoomAtTheUsersLevel();
    ASSERT_FALSE (HasFatalFailure());
    for (auto runner : { Runner::tuneFit, Runner::lowReach })
        for (auto end : { End::done, End::cancelled })
        {
            SCOPED_TRACE (nameOf (runner, end));
            network.clearLog();
            measure (runner, end);
            ASSERT_FALSE (HasFatalFailure());
            EXPECT_FALSE (levelGains().empty());   // the run silenced the units and gave the level back
            leave (Exit::pageCancel);
            ASSERT_FALSE (HasFatalFailure());

            EXPECT_EQ (MASTER_LEVEL_POSITION.load(), kUserLevel);
            EXPECT_EQ (underLock ([&] { return controller->setup->Volume.load(); }), kUserLevel);
            EXPECT_EQ (network.lastMasterGain(), gainOf (kUserLevel));
            const juce::File saved (controller->currentSetupPath);
            ASSERT_TRUE (controller->files().WriteSetup (saved.getFullPathName(), false));
            juce::StringArray lines;
            lines.addLines (saved.loadFileAsString());
            EXPECT_TRUE (lines.contains ("Volume: -27")) << saved.loadFileAsString().substring (0, 600);
            backOnLine();
        }
}

// A measurement that failed or was cancelled, then each way out of the
// wizard: every unit plays as the group has it again, as before the run
// (input on, level, delay, filters, crossover), and the user's level is back.
TEST_F (MeasurementExits, EachWayOutAfterAFailedOrCancelledMeasurementFindsTheUnitsAsTheGroupHasThem)
{
    startRoomAtTheUsersLevel();
    ASSERT_FALSE (HasFatalFailure());
    struct Case
    {
        Runner runner;
        End end;
        Exit exit;
    };
    std::vector<Case> cases;
    for (auto runner : { Runner::tuneFit, Runner::lowReach })
        for (auto end : { End::failed, End::cancelled })
            for (auto exit : { Exit::pageCancel, Exit::referenceCancel, Exit::referenceConfirm })
                cases.push_back ({ runner, end, exit });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (nameOf (c.runner, c.end) + ", left through "
                      + (c.exit == Exit::pageCancel        ? "the page's Cancel"
                         : c.exit == Exit::referenceCancel ? "the reference-level page's Cancel"
                                                           : "the reference-level page's Confirm"));
        // The units as the group has them, the woofer extension paired (a
        // setup read again by a page's Cancel was written before the pairing)
        // and holding what its sweep stores in it as its own.
        pair (kWoofer, juce::String (kLeft));
        storeWhatTheWooferSweepStores();
        controller->changeGroup (1, false);
        waitForTasks();
        const auto before = unitsPlay();
        std::map<uint32_t, int> capturesBefore;
        for (const auto& u : roomUnits)
            capturesBefore[u.first] = network.capturesOf (u.first);

        measure (c.runner, c.end);
        ASSERT_FALSE (HasFatalFailure());
        // The run got as far as sweeping a unit, so there is something to give back.
        int swept = 0;
        for (const auto& u : roomUnits)
            swept += network.capturesOf (u.first) - capturesBefore[u.first];
        EXPECT_GT (swept, 0);
        leave (c.exit);
        ASSERT_FALSE (HasFatalFailure());

        expectPlayingAsBeforeAtTheUsersLevel (before);
        backOnLine();
    }
}

// A quit while a unit is being swept in the real measuring window (a logout's
// signal and the window's close button quit without a question): the quit's
// first steps end the run, whose end steps give the units back and send the
// user's level, before the setup is written and the units go to standby.
// After the first standby frame nothing but standby goes out.
TEST_F (MeasurementExits, AQuitDuringAMeasurementSendsNothingButStandbyAfterTheFirstStandbyFrame)
{
    startRoomAtTheUsersLevel();
    ASSERT_FALSE (HasFatalFailure());
    // The standby broadcast: FF 3A 03 with 02 twice, then 00 twice.
    auto isStandby = [] (const sim::LogEntry& e) {
        return e.direction == sim::LogEntry::toNetwork && e.frame.size() >= 4 && e.frame[0] == 0xFF
               && e.frame[1] == 0x3A && e.frame[2] == 0x03 && (e.frame[3] == 0x02 || e.frame[3] == 0x00);
    };
    for (auto runner : { Runner::tuneFit, Runner::lowReach })
    {
        SCOPED_TRACE (runner == Runner::tuneFit ? "TuneFit" : "LowReach");
        {
            std::lock_guard<std::mutex> g (controller->controllerMutex);
            controller->setup->AutomaticShutDown = true;
        }
        network.recordEverySweep (Recording::sweep (-20));
        network.setBusModel (0.05);   // a sweep lasts long enough for the quit to come in it
        launch (runner);
        ASSERT_FALSE (HasFatalFailure());
        ASSERT_TRUE (dispatchUntil ([&] { return controller->sweepsRunning.load() > 0; }, 30000));
        // The poll runs, as in the program (held while the run measures): it
        // takes up again when the run has given the units back, and must be
        // over before the standby.
        controller->startControllerThread();
        network.clearLog();

        QuitSteps::prepare ({});
        EXPECT_EQ (JobWindow::latest(), nullptr) << "the quit's first step ended the run";
        JobWindow::endAll();   // the shutdown's later step, before the controller goes
        network.setBusModel (0);

        const auto log = network.log();
        const auto firstStandby = std::find_if (log.begin(), log.end(), isStandby);
        ASSERT_NE (firstStandby, log.end()) << "the units were put to standby";
        int others = 0;
        for (auto e = firstStandby; e != log.end(); ++e)
            if (e->direction == sim::LogEntry::toNetwork && ! isStandby (*e))
                ++others;
        EXPECT_EQ (others, 0) << "frames after the quit's first standby frame";
        // The run's end steps came first: the user's level, no gain held.
        EXPECT_EQ (MASTER_LEVEL_POSITION.load(), kUserLevel);
        EXPECT_EQ (network.lastMasterGain(), gainOf (kUserLevel));
        EXPECT_FALSE (anyGainsHeld());

        EXPECT_FALSE (controller->isThreadRunning()) << "the poll ended with the quit";
        // Awake again for the next case.
        controller->setShutdown (false);
        waitForTasks();
        backOnLine();
        ASSERT_FALSE (HasFatalFailure());
        setMicrophone (true, 40);   // the poll read the adapter's own microphone state
    }
}

// The main window's close button on the page while a unit is being swept
// (its capture held by the simulated adapter for as long as the test wants):
// the message thread does not wait for the capture, the run is asked to end
// and ends on its own with its end steps, and only then is the setup read
// again and the main panel shown: the units play as the group has them and
// the user's level is back.
TEST_F (MeasurementExits, TheCloseButtonDuringAMeasurementNeverHoldsTheWindowAndLeavesWhenTheRunHasEnded)
{
    startRoomAtTheUsersLevel();
    ASSERT_FALSE (HasFatalFailure());
    MonitorControllerComponent::updateCheck = [] { return juce::String(); };
    auto window = std::make_unique<DURe4Zododovuded::MainWindow> ("RNX4  test");
    struct Closing
    {
        std::unique_ptr<DURe4Zododovuded::MainWindow>& window;
        sim::SimNetwork& network;
        ~Closing()
        {
            network.releaseCapture();
            JobWindow::endAll();
            closeAllSecondaryWindows();
            window.reset();
            MonitorControllerComponent::updateCheck = nullptr;
        }
    } closing { window, network };
    ASSERT_TRUE (mainComponent->mainPanelShown());

    for (auto runner : { Runner::tuneFit, Runner::lowReach })
    {
        SCOPED_TRACE (runner == Runner::tuneFit ? "TuneFit" : "LowReach");
        pair (kWoofer, juce::String (kLeft));
        storeWhatTheWooferSweepStores();
        controller->changeGroup (1, false);
        waitForTasks();
        const auto before = unitsPlay();
        network.recordEverySweep (Recording::sweep (-20));
        network.holdNextCapture (std::chrono::milliseconds (kHangLimitMs));

        // The page in the main window, its measurement in the real measuring window.
        if (runner == Runner::tuneFit)
        {
            mainComponent->showPage (new CalibrateComponent());
            waitForTasks();
            auto* tuneFit = dynamic_cast<CalibrateComponent*> (mainComponent->getCurrentPage());
            ASSERT_NE (tuneFit, nullptr);
            MeasurementProgressWindow::launch (*tuneFit, 0, 0, 0);
        }
        else
        {
            mainComponent->showPage (new WeCalComponent());
            waitForTasks();
            auto* wooferSystem = dynamic_cast<WeCalComponent*> (mainComponent->getCurrentPage());
            ASSERT_NE (wooferSystem, nullptr);
            click (wooferSystem->startButton);
            ASSERT_TRUE (dispatchUntil ([&] { return ! wooferSystem->isChecking(); }, 15000));
        }
        ASSERT_NE (JobWindow::latest(), nullptr) << lastAlert().title << ": " << lastAlert().message;
        ASSERT_TRUE (dispatchUntil ([&] { return network.captureHeld(); }, kHangLimitMs));
        juce::Component::SafePointer<juce::Component> measuring (mainComponent->getCurrentPage());

        // Posted before the press: served only once the press has returned.
        bool servedInTime = false, jobStillRunning = false, pageStillThere = false;
        juce::MessageManager::callAsync ([&] {
            jobStillRunning = JobWindow::latest() != nullptr;
            pageStillThere = measuring != nullptr && ! mainComponent->mainPanelShown();
            servedInTime = network.releaseCapture();
        });
        window->closeButtonPressed();
        ASSERT_TRUE (dispatchUntil ([&] { return mainComponent->mainPanelShown(); }));
        EXPECT_TRUE (servedInTime) << "the message thread waited for the capture";
        EXPECT_TRUE (jobStillRunning);
        EXPECT_TRUE (pageStillThere) << "the setup was read again under the running measurement";
        EXPECT_EQ (JobWindow::latest(), nullptr);
        EXPECT_EQ (measuring.getComponent(), nullptr);
        waitForTasks();

        expectPlayingAsBeforeAtTheUsersLevel (before);
        backOnLine();
        ASSERT_FALSE (HasFatalFailure());
    }
}

// The woofer-system run measures with the group's tone profile flat and the
// woofer extension placed by the group's mode and crossover; however it ends,
// the units are given back before the user can leave the page, in what they
// play and in what the next save writes: each unit's own first shelves (the
// right monitor's differ from the group's), the woofer extension's own mode,
// crossover and filter banks; and the group keeps its profile (the wizard's
// other ways out have nothing left to put back).
TEST_F (MeasurementExits, TheLowReachRunGivesBackTheToneProfileBeforeThePageCanBeLeft)
{
    startRoomAtTheUsersLevel();
    ASSERT_FALSE (HasFatalFailure());
    for (auto end : { End::done, End::failed, End::cancelled })
    {
        SCOPED_TRACE (nameOf (Runner::lowReach, end));
        pair (kWoofer, juce::String (kLeft));
        storeWhatTheWooferSweepStores();
        auto* right = unit (kRight);
        {
            std::lock_guard<std::mutex> g (controller->controllerMutex);
            group().setProfile_v2 (2);   // the first high shelf at -4 dB
            float hz = 3000.0f, gain = -3.0f;
            right->model->setHiShelve (0, hz, gain, false);
        }
        const auto before = unitsPlay();
        const auto stored = unitsStore();

        measure (Runner::lowReach, end);
        ASSERT_FALSE (HasFatalFailure());
        ASSERT_NE (lowReach(), nullptr) << "still on the page";

        const auto after = unitsPlay();
        const auto storedAfter = unitsStore();
        for (const auto& u : roomUnits)
        {
            EXPECT_EQ (sim::differingSettings (before.at (u.first), after.at (u.first)), "") << "unit " << u.first;
            EXPECT_EQ (storedAfter.at (u.first), stored.at (u.first)) << "unit " << u.first;
        }
        {
            std::lock_guard<std::mutex> g (controller->controllerMutex);
            EXPECT_EQ (group().Group_RoomProfile, 2);
            EXPECT_EQ (group().Group_HP_Shelve.gain, -4.0);
        }
        EXPECT_EQ (MASTER_LEVEL_POSITION.load(), kUserLevel);
        EXPECT_EQ (network.lastMasterGain(), gainOf (kUserLevel));
        EXPECT_FALSE (anyGainsHeld());
    }
}
