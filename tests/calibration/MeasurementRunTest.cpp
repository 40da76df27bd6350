#include "MeasurementFixture.h"

#include "SimGen1MonitorDecoders.h"
#include "SimPlayedSettings.h"

#include "calibration/CalibrationMeasurementFiles.h"
#include "calibration/TuneFitMeasurementRun.h"
#include "calibration/WeCalMeasurementRun.h"
#include "models/gen2/WooferExtensionGen2.h"

#include <thread>

using sim::Recording;

// The measurement runners on the simulated network: their steps, tries and
// recordings, and their end steps however a run ends.
class MeasurementRuns : public MeasurementFixture
{
protected:
    static constexpr uint32_t kLeft = 0x300001, kRight = 0x300002, kWoofer = 0x300003;

    static constexpr float kUserLevel = -30.0f;   // set by startRoom

    // The sweeps' levels: the silences and the user's level given back at the end left out.
    std::vector<float> sweepLevels() const
    {
        std::vector<float> out;
        for (float dB : levelsSent())
            if (dB != -130.0f)
                out.push_back (dB);
        if (! out.empty() && out.back() == kUserLevel)
            out.pop_back();
        return out;
    }

    static std::string stereo (uint32_t id, int position, float level, const char* where)
    {
        std::ostringstream s;
        s << "stereo " << id << ' ' << position << ' ' << level << ' ' << where;
        return s.str();
    }

    // Asks the run to stop once the given level goes out (the sweep's own level
    // frame: its capture follows at once).
    std::thread cancelAtLevel (float dB)
    {
        return std::thread ([this, dB] {
            for (int i = 0; i < 20000 && ! progress.stopped; ++i)
            {
                if (network.lastMasterGain() == gainOf (dB))
                    progress.stop();
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
        });
    }

    // The run silenced the units without touching the user's level, and gave it back at its end.
    void expectEndSteps()
    {
        ASSERT_GE (levelsSent().size(), 2u);
        EXPECT_EQ (levelsSent()[levelsSent().size() - 2], -130.0f);
        EXPECT_EQ (levelsSent().back(), kUserLevel);
        EXPECT_EQ (MASTER_LEVEL_POSITION.load(), kUserLevel);
        EXPECT_TRUE (controller->pollEnabled.load());
        EXPECT_EQ (controller->sweepsRunning.load(), 0);
        EXPECT_FALSE (controller->level().measuringGate.isClosed());
    }

    // Frames to the unit that release its generator after its last capture.
    int generatorReleasesAfterCapture (uint32_t id) const
    {
        const auto u = network.snapshot (id);
        int afterCapture = -1;
        for (size_t i = 0; i < u.received.size(); ++i)
            if (u.received[i].size() > 2 && u.received[i][1] == 0x05 && u.received[i][2] == 0x05)
                afterCapture = (int) i;
        int releases = 0;
        for (size_t i = (size_t) (afterCapture + 1); afterCapture >= 0 && i < u.received.size(); ++i)
            releases += u.received[i].size() > 2 && u.received[i][1] == 0x05 ? 1 : 0;
        return releases;
    }
};

TEST_F (MeasurementRuns, TuneFitLowersAfterClipsKeepsTheLevelForShortTakesAndNamesRecordings)
{
    startRoom ({ { kLeft, "6240A" }, { kRight, "6251B" }, { kWoofer, "R550A" } });
    network.scriptRecordings (kLeft, { Recording::sweep (-3), Recording::sweep (-3), Recording::sweep (-20) });
    network.scriptRecordings (kRight, { Recording::sweep (-20, 1300), Recording::lost(), Recording::sweep (-20) });

    TuneFitMeasurementRun run (*controller, files, 0, 0, 1);
    run.run (progress);

    EXPECT_EQ (run.deviceCount, 2);   // the woofer extension is not measured
    EXPECT_EQ (run.measuredCount, 2);
    EXPECT_FALSE (run.stopRequested);
    EXPECT_FALSE (run.cancelled);
    EXPECT_EQ (network.capturesOf (kWoofer), 0);
    EXPECT_EQ (sweepLevels(), (std::vector<float> { 0, -5, -10, 0, 0, 0 }));
    EXPECT_EQ (files.calls, (std::vector<std::string> { "clear", stereo (kLeft, 0, -10, "local"),
                                                         stereo (kRight, 0, 0, "local") }));
    EXPECT_TRUE (workFile (juce::String (kLeft) + ".wav").existsAsFile());
    EXPECT_TRUE (workFile (juce::String (kRight) + ".wav").existsAsFile());
    EXPECT_EQ (progress.waitedMs, 5 * 1000 + 4 * 500);
    EXPECT_TRUE (progress.showed ("Measurement starts in 5 Seconds"));
    EXPECT_TRUE (progress.showed ("Measuring Primary Position:Right 6251B (2/2)")) << progress.statuses.back();
    for (auto* d : controller->getDevices())
        EXPECT_EQ (juce::String (d->placeState), "layout");
    expectEndSteps();
}

TEST_F (MeasurementRuns, TuneFitStopsAfterFiveFailedTries)
{
    startRoom ({ { kLeft, "6240A" }, { kRight, "6240A" } });
    network.recordEverySweep (Recording::sweep (-1));

    TuneFitMeasurementRun run (*controller, files, 1, 1, 0);
    run.run (progress);

    EXPECT_TRUE (run.stopRequested);
    EXPECT_EQ (run.measuredCount, 0);
    EXPECT_EQ (network.capturesOf (kLeft), 5);
    EXPECT_EQ (network.capturesOf (kRight), 0);
    EXPECT_EQ (sweepLevels(), (std::vector<float> { 0, -5, -10, -15, -20 }));
    EXPECT_EQ (progress.waitedMs, 5 * 1000 + 4 * 500);
    EXPECT_EQ (files.calls, std::vector<std::string>());   // optional positions keep the folder
    EXPECT_TRUE (workFile (juce::String (kLeft) + "_1.wav").existsAsFile());
    expectEndSteps();
}

TEST_F (MeasurementRuns, AcceptedRecordingsReachTheCalibrationFilesAndAFailedWriteStopsTheRun)
{
    startRoom ({ { kLeft, "6240A" }, { kRight, "6240A" } });
    network.recordEverySweep (Recording::sweep (-20));
    workFile ("old.wav").create();

    CalibrationMeasurementFiles product (calibration());
    TuneFitMeasurementRun run (*controller, product, 0, 0, 1);
    run.run (progress);
    EXPECT_EQ (run.measuredCount, 2);
    EXPECT_FALSE (workFile ("old.wav").exists());   // the work folder was cleared first
    const auto list = workFile ("stereo.txt").loadFileAsString();
    EXPECT_TRUE (list.contains (juce::String (kLeft) + ".wav")) << list;
    EXPECT_TRUE (list.contains (juce::String (kRight) + ".wav")) << list;

    files.writes = false;
    TuneFitMeasurementRun failing (*controller, files, 0, 0, 1);
    const int rightBefore = network.capturesOf (kRight);
    failing.run (progress);
    EXPECT_TRUE (failing.stopRequested);
    EXPECT_EQ (network.capturesOf (kRight), rightBefore);
    expectEndSteps();
}

TEST_F (MeasurementRuns, TuneFitWithNothingToMeasureStartsNoCountdown)
{
    startRoom ({ { kWoofer, "R550A" } });
    TuneFitMeasurementRun run (*controller, files, 0, 0, 1);
    run.run (progress);
    EXPECT_EQ (run.deviceCount, 0);
    EXPECT_EQ (progress.waitedMs, 0);
    EXPECT_EQ (juce::String (device (kWoofer)->placeState), "layout");
}

TEST_F (MeasurementRuns, CancelDuringACaptureEndsAfterItWithTheEndSteps)
{
    startRoom ({ { kLeft, "6240A" }, { kRight, "6240A" } });
    network.recordEverySweep (Recording::sweep (-3));   // clipped: would try again
    network.setBusModel (0.1);

    TuneFitMeasurementRun run (*controller, files, 0, 0, 1);
    auto canceller = cancelAtLevel (0.0f);
    run.run (progress);
    canceller.join();
    network.setBusModel (0);

    EXPECT_TRUE (run.cancelled);
    EXPECT_EQ (network.capturesOf (kLeft) + network.capturesOf (kRight), 1);
    EXPECT_EQ (generatorReleasesAfterCapture (kLeft), 1);
    EXPECT_EQ (files.calls, std::vector<std::string> { "clear" });
    expectEndSteps();
}

TEST_F (MeasurementRuns, LowReachSweepsEachWooferStepThenItsMonitors)
{
    struct Case
    {
        int mode;
        std::vector<juce::String> recordings;
        int wooferSweeps;
        std::vector<juce::String> shown;   // the steps' texts, each followed by the unit's name
        std::vector<double> fractions;
    };
    const Case cases[] = {
        { 0, { "_0F0.wav", "_0B0.wav" }, 2,
          { "Measuring the front woofer...\n\rW", "Measuring the back woofer...\n\rW", "Measuring the paired monitor...\n\rM" },
          { 0.0, 1.0 / 3, 2.0 / 3, 1.0 } },
        { 3, { "_3W0.wav" }, 1, { "Measuring the woofer system...\n\rW", "Measuring the paired monitor...\n\rM" },
          { 0.0, 0.5, 1.0 } },
    };
    startRoom ({ { kLeft, "6240A" }, { kWoofer, "R550A" } });
    network.recordEverySweep (Recording::sweep (-20));
    Device* woofer = device (kWoofer);
    {
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        woofer->model->setSubwooferPhaseWith (juce::String (kLeft), false);
    }
    const auto wooferName = woofer->name, monitorName = device (kLeft)->name;
    for (const auto& c : cases)
    {
        progress.statuses.clear();
        progress.progress.clear();
        {
            std::lock_guard<std::mutex> g (controller->controllerMutex);
            controller->setup->activeGroup()->Group_BE_Mode = c.mode;
        }
        files.calls.clear();
        const int wooferBefore = network.capturesOf (kWoofer), monitorBefore = network.capturesOf (kLeft);

        WeCalMeasurementRun run (*controller, files);
        run.run (progress);

        EXPECT_EQ (run.mode, c.mode);
        EXPECT_EQ (run.acceptedCount, 2);
        EXPECT_FALSE (run.measurementFailed);
        EXPECT_EQ (network.capturesOf (kWoofer) - wooferBefore, c.wooferSweeps);
        EXPECT_EQ (network.capturesOf (kLeft) - monitorBefore, 1);
        EXPECT_EQ (files.calls.size(), (size_t) c.wooferSweeps + 2);   // the clean-up, then one per recording
        for (const auto& suffix : c.recordings)
            EXPECT_TRUE (workFile (juce::String (kWoofer) + suffix).existsAsFile()) << suffix;
        EXPECT_TRUE (workFile (juce::String (kLeft) + "_0X0.wav").existsAsFile());
        // The window tells which sweep of which unit runs, the bar moves from step to step.
        for (const auto& text : c.shown)
        {
            const auto named = text.endsWith ("W") ? text.dropLastCharacters (1) + wooferName
                                                   : text.dropLastCharacters (1) + monitorName;
            EXPECT_TRUE (progress.showed (named)) << named;
        }
        EXPECT_EQ (progress.progress, c.fractions);
        expectEndSteps();
    }
}

TEST_F (MeasurementRuns, WooferExtensionGainsComeBackHoweverTheRunEnds)
{
    startRoom ({ { kLeft, "6240A" }, { kWoofer, "R550A" } });
    auto* woofer = static_cast<WooferExtensionGen2*> (device (kWoofer)->model);
    {
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        woofer->setSubwooferPhaseWith (juce::String (kLeft), false);
        // The second low shelf: the run's tone profile sets the first.
        float hz = 80.0f, gain = -3.0f;
        woofer->setLoShelve (1, hz, gain, false);
        controller->setup->activeGroup()->Group_BE_Mode = 1;
    }

    enum class End { done, failed, cancelled };
    for (End end : { End::done, End::failed, End::cancelled })
    {
        network.recordEverySweep (end == End::failed ? Recording::lost() : Recording::sweep (-20));
        progress.stopped = false;
        std::thread canceller;
        if (end == End::cancelled)
        {
            network.setBusModel (0.1);
            canceller = cancelAtLevel (0.0f);
        }

        WeCalMeasurementRun run (*controller, files);
        run.run (progress);
        if (canceller.joinable())
            canceller.join();
        network.setBusModel (0);

        EXPECT_EQ (run.measurementFailed, end == End::failed);
        EXPECT_EQ (run.cancelled, end == End::cancelled);
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        EXPECT_FALSE (woofer->holdsMeasurementGains());
        EXPECT_EQ (woofer->lpShelveGain[1], -3.0f);
    }
}

// The back woofer's fifth refused take ends the measuring: no monitor is
// swept, the configuration keeps what was accepted, and the woofer
// extension's measurement gains are back when the run returns.
TEST_F (MeasurementRuns, LowReachStopsAtAFailedBackWooferStepWithTheGainsBack)
{
    startRoom ({ { kLeft, "6251B" }, { kWoofer, "R550A" } });
    auto* woofer = static_cast<WooferExtensionGen2*> (device (kWoofer)->model);
    {
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        woofer->setSubwooferPhaseWith (juce::String (kLeft), false);
        controller->setup->activeGroup()->Group_BE_Mode = 0;
    }
    network.recordEverySweep (Recording::sweep (-20));
    network.scriptRecordings (kWoofer, { Recording::sweep (-20), Recording::lost(), Recording::lost(), Recording::lost(),
                                         Recording::lost(), Recording::lost() });

    WeCalMeasurementRun run (*controller, files);
    run.run (progress);

    EXPECT_TRUE (run.measurementFailed);
    EXPECT_FALSE (run.cancelled);
    EXPECT_EQ (run.acceptedCount, 0);                 // the front woofer's take does not count
    EXPECT_EQ (network.capturesOf (kWoofer), 6);      // the front woofer once, the back woofer five times
    EXPECT_EQ (network.capturesOf (kLeft), 0);
    EXPECT_EQ (files.calls, (std::vector<std::string> { "clear", "we_cal_config" }));
    EXPECT_TRUE (workFile (juce::String (kWoofer) + "_0F0.wav").existsAsFile());
    {
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        EXPECT_FALSE (woofer->holdsMeasurementGains());
    }
    expectEndSteps();
}

// However a run ends, every unit it swept plays as the group has it again
// before the window closes: the settings the simulated units hold after the
// run are those they held before it, the measurement switch a first-generation
// sweep sets is cleared, and the user's level comes back (never overwritten).
TEST_F (MeasurementRuns, EveryExitGivesTheSweptUnitsTheGroupsSettingsAndTheUsersLevelBack)
{
    sim::installGen1MonitorDecoders (network);
    constexpr uint32_t kOld = 0x300004;
    startRoom ({ { kOld, "6140A" }, { kLeft, "6240A" }, { kWoofer, "R550A" } });
    {
        auto* old = device (kOld)->model;
        auto* left = device (kLeft)->model;
        auto* woofer = device (kWoofer)->model;
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        for (auto* m : { old, left })
        {
            m->setDelay (1.8, false);
            m->setLevelSensitivity (-4.0, false);
        }
        woofer->setSubwooferPhaseWith (juce::String (kLeft), false);
        woofer->setExtraGain (2.0f, false);
        // What its sweep stores in it and keeps: its partner's level and delay.
        // The group's mode and crossover it is placed by are the run's only:
        // it plays its own placement (continuous) again afterwards.
        woofer->setDelay (1.8, false);
        woofer->setLevelSensitivity (-4.0, false);
        controller->setup->activeGroup()->Group_BE_Mode = 3;
        // The woofer-system run starts from the flat tone profile, a group setting of its own.
        controller->setup->activeGroup()->setProfile_v2 (0);
    }
    // The units as the group has them, the woofer extension taking part.
    controller->changeGroup (1, false);

    // The unit hears the switch addressed to it and the bass-management broadcast alike.
    auto measurementSwitch = [this] (uint32_t id) {
        const auto frame = network.snapshot (id).last (0x3D);
        return frame.size() > 3 ? frame[3] : 0;
    };

    enum class Runner { tuneFit, lowReach };
    enum class End { done, failed, cancelledInCountdown, cancelledInCapture };
    struct Case
    {
        Runner runner;
        End end;
        std::vector<uint32_t> swept;
    };
    const Case cases[] = {
        { Runner::tuneFit, End::done, { kOld, kLeft } },
        { Runner::tuneFit, End::failed, { kOld } },
        { Runner::tuneFit, End::cancelledInCountdown, {} },
        { Runner::tuneFit, End::cancelledInCapture, { kOld } },
        { Runner::lowReach, End::done, { kWoofer, kLeft } },
        { Runner::lowReach, End::failed, { kWoofer } },
        { Runner::lowReach, End::cancelledInCountdown, {} },
        { Runner::lowReach, End::cancelledInCapture, { kWoofer } },
    };
    for (const auto& c : cases)
    {
        const auto name = std::to_string ((int) c.runner) + "/" + std::to_string ((int) c.end);
        std::map<uint32_t, std::map<std::string, double>> before;
        for (auto id : { kOld, kLeft, kWoofer })
            before[id] = sim::playedSettings (network, id);
        network.clearLog();
        network.recordEverySweep (c.end == End::failed ? Recording::lost() : Recording::sweep (-20));
        progress.stopped = false;
        int waits = 0;
        progress.onWait = [&] (int) {
            if (c.end == End::cancelledInCountdown && ++waits == 2)
                progress.stop();
        };
        std::thread canceller;
        if (c.end == End::cancelledInCapture)
        {
            network.setBusModel (0.1);
            canceller = cancelAtLevel (0.0f);
        }

        if (c.runner == Runner::tuneFit)
        {
            TuneFitMeasurementRun run (*controller, files, 0, 0, 1);
            run.run (progress);
        }
        else
        {
            WeCalMeasurementRun run (*controller, files);
            run.run (progress);
        }
        if (canceller.joinable())
            canceller.join();
        network.setBusModel (0);
        progress.onWait = nullptr;

        for (auto id : c.swept)
            EXPECT_GT (network.capturesOf (id), 0) << name << " sweeps " << id;
        for (auto id : { kOld, kLeft, kWoofer })
        {
            EXPECT_EQ (sim::differingSettings (before[id], sim::playedSettings (network, id)), "") << name << " unit " << id;
            EXPECT_EQ (measurementSwitch (id), 0) << name << " unit " << id;
        }
        expectEndSteps();
    }
}

// A run is for the setup that was current where the user started it (its
// window makes it then): another setup that came in before the worker began
// (its units where the run's were: only the generation tells them apart) is
// neither swept nor recorded.
TEST_F (MeasurementRuns, ARunMadeBeforeAnotherSetupCameInSweepsNothing)
{
    startRoom ({ { kLeft, "6240A" }, { kWoofer, "R550A" } });
    auto* woofer = device (kWoofer);
    {
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        woofer->model->setSubwooferPhaseWith (juce::String (kLeft), false);
        controller->setup->activeGroup()->Group_BE_Mode = 1;
    }
    network.recordEverySweep (Recording::sweep (-20));
    for (bool lowReach : { false, true })
    {
        SCOPED_TRACE (lowReach ? "LowReach" : "TuneFit");
        files.calls.clear();
        const int before = network.capturesOf (kLeft) + network.capturesOf (kWoofer);
        int measured = 0;
        if (lowReach)
        {
            WeCalMeasurementRun run (*controller, files);
            ++controller->setupGeneration;   // the swap, delivered before the worker
            run.run (progress);
            measured = run.acceptedCount;
        }
        else
        {
            TuneFitMeasurementRun run (*controller, files, 0, 0, 1);
            ++controller->setupGeneration;
            run.run (progress);
            measured = run.measuredCount;
        }
        EXPECT_EQ (measured, 0);
        EXPECT_EQ (network.capturesOf (kLeft) + network.capturesOf (kWoofer), before);
        EXPECT_EQ (files.calls, std::vector<std::string> { "clear" }) << "no record";
        EXPECT_EQ (MASTER_LEVEL_POSITION.load(), kUserLevel);
    }
}
