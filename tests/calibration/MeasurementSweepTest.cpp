#include "MeasurementFixture.h"

#include "RecordingDeviceModel.h"
#include "calibration/MeasurementRun.h"
#include "calibration/TuneFitMeasurementRun.h"
#include "control/UsbKnobSwitch.h"

#include <algorithm>
#include <string>
#include <thread>

// The controller's sweeps on the simulated network: the silences around
// them, the one retry, the woofer extension's preparation, and the gate that
// keeps the user's level changes off a running measurement.
class MeasurementSweep : public MeasurementFixture
{
protected:
    static constexpr uint32_t kMonitor = 0x300001, kWoofer = 0x300002;
};

TEST_F (MeasurementSweep, FailedSweepIsRetriedOnceBetweenSilences)
{
    startRoom ({ { kMonitor, "6240A" } });
    Device* d = device (kMonitor);
    ASSERT_NE (d, nullptr);

    struct Case
    {
        std::deque<bool> results;
        bool expected;
        int sweeps, silences;
    };
    const Case cases[] = {
        { { true }, true, 1, 2 },
        { { false, true }, true, 2, 3 },   // before, after the first, after the retry
        { { false, false }, false, 2, 3 },
    };
    for (const auto& c : cases)
    {
        RecordingDeviceModel fake ("TwowayGen2");
        fake.sweepResults = c.results;
        DeviceModel* real = nullptr;
        {
            std::lock_guard<std::mutex> g (controller->controllerMutex);
            real = std::exchange (d->model, &fake);
        }
        network.clearLog();
        EXPECT_EQ (controller->Sweep (-12.0f, d, 1, controller->setupGeneration.load()), c.expected);
        {
            std::lock_guard<std::mutex> g (controller->controllerMutex);
            d->model = real;
        }
        EXPECT_EQ (fake.callsTo ("setInput"), std::vector<std::string> { "setInput 0 0 0 1 1" });
        EXPECT_EQ (fake.callsTo ("Sweep"), std::vector<std::string> ((size_t) c.sweeps, "Sweep -12 0 1 1"));
        EXPECT_EQ (silences(), c.silences);
        EXPECT_EQ (levelsSent().size(), (size_t) c.silences);
        EXPECT_TRUE (controller->pollEnabled.load());
        EXPECT_EQ (controller->sweepsRunning.load(), 0);
        EXPECT_FALSE (controller->level().measuringGate.isClosed());
    }

    // A unit that has left the setup is not swept at all.
    Device stranger;
    EXPECT_FALSE (controller->Sweep (0.0f, &stranger, 1, controller->setupGeneration.load()));
}

TEST_F (MeasurementSweep, WooferExtensionTakesItsPartnersValuesAndKeepsItsLevel)
{
    startRoom ({ { kMonitor, "6240A" }, { kWoofer, "R550A" } });
    Device* m = device (kMonitor);
    Device* w = device (kWoofer);
    ASSERT_TRUE (m != nullptr && w != nullptr);
    int wooferPlace = 0;
    {
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        m->model->setLevelSensitivity (-4.0, false);
        m->model->setDelay (1.5, false);
        float hz = 3000.0f, gain = -2.0f;
        m->model->setHiShelve (1, hz, gain, false);
        for (size_t i = 0; i < controller->setup->devices.size(); ++i)
            if (controller->setup->devices[i].get() == w)
                wooferPlace = (int) i;
    }
    network.recordEverySweep (sim::Recording::sweep (-20.0));

    struct Case
    {
        juce::String partner;
        float level;
        double sensitivity, delay;
        float shelfHz, shelfGain;
    };
    const Case cases[] = {
        { juce::String (kMonitor), -5.5f, -4.0, 1.5, 3000.0f, -2.0f },
        { "", -12.0f, 0.0, 0.0, 0.0f, 0.0f },
        { "424242", -8.5f, 0.0, 0.0, 0.0f, 0.0f },   // a partner no longer in the setup
    };
    for (const auto& c : cases)
    {
        {
            std::lock_guard<std::mutex> g (controller->controllerMutex);
            w->model->setSubwooferPhaseWith (c.partner, false);
        }
        network.clearLog();
        const int before = network.capturesOf (kWoofer);
        EXPECT_TRUE (controller->SweepWoofer (c.level, w, 0, false, false, controller->setupGeneration.load()));
        EXPECT_EQ (network.capturesOf (kWoofer), before + 1);

        std::lock_guard<std::mutex> g (controller->controllerMutex);
        EXPECT_EQ (calibration().wooferSweepLevel.get (wooferPlace), (int) c.level);   // toward zero
        EXPECT_DOUBLE_EQ (w->model->getLevelSensitivity(), c.sensitivity) << c.partner;
        EXPECT_DOUBLE_EQ (w->model->getDelay(), c.delay) << c.partner;
        float hz = -1.0f, gain = -1.0f;
        w->model->getHiShelve (1, hz, gain);
        EXPECT_FLOAT_EQ (hz, c.shelfHz) << c.partner;
        EXPECT_FLOAT_EQ (gain, c.shelfGain) << c.partner;
        // No silence after the woofer's sweep: its callers mute.
        EXPECT_FALSE (levelsSent().empty());
        EXPECT_EQ (levelsSent().back(), c.level);
    }
    EXPECT_TRUE (controller->pollEnabled.load());
}

TEST_F (MeasurementSweep, KnobTurnAndMidiLevelDuringASweepLeaveItsLevelAlone)
{
    startRoom ({ { kMonitor, "6240A" }, { kWoofer, "6240A" } });
    UsbKnobSwitch::setEnabled (*controller, true);
    controller->startControllerThread();
    ASSERT_TRUE (waitFor ([&] { return controller->setup->knob->connected.load(); }, 8000));

    // A capture that takes a while on the bus, so the user acts during it.
    network.recordEverySweep (sim::Recording::sweep (-20.0));
    network.setBusModel (0.3);
    network.clearLog();

    // Before the second unit the run waits until both changes were refused
    // (the knob's is carried out by the controller thread once the capture
    // lets it have the lock), so the test does not race the run's end.
    std::atomic<bool> held { false };
    progress.onWait = [&] (int) {
        if (held || network.capturesOf (kMonitor) == 0)
            return;
        held = true;
        for (int i = 0; i < 5000; ++i)
        {
            if (logger.countContaining ("level step refused") > 0 && logger.countContaining ("level change refused") > 0)
                return;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    };

    TuneFitMeasurementRun run (*controller, files, 0, 0, 1);
    std::atomic<bool> done { false };
    std::thread worker ([&] {
        run.run (progress);
        done = true;
    });
    // The sweep level (0 dB) is on the bus: the capture runs now.
    const bool sweeping = waitFor ([&] { return network.lastMasterGain() == gainOf (0.0f); }, 8000);
    if (sweeping)
    {
        knob.turn (1, 4);
        controlChange (20, 117);   // -10 dB from the MIDI surface
    }
    EXPECT_TRUE (waitFor ([&] { return done.load(); }, 30000));
    worker.join();
    network.setBusModel (0);
    ASSERT_TRUE (sweeping);

    // From the run's first silence on (the poll may re-send the user's level
    // before it), only the sweeps' own level and silences went out; the run
    // ends with the user's level, which neither the user nor the run changed.
    const auto levels = levelsSent();
    const auto first = std::find (levels.begin(), levels.end(), -130.0f);
    ASSERT_NE (first, levels.end());
    // Once the run has given the units back and the poll runs again, the
    // poll may send the user's level before the run's own last send: the
    // user's level may stand only at the end, never between two sweeps.
    const auto back = std::find (first, levels.end(), -30.0f);
    for (auto it = first; it != back; ++it)
        EXPECT_TRUE (*it == 0.0f || *it == -130.0f) << *it;
    for (auto it = back; it != levels.end(); ++it)
        EXPECT_EQ (*it, -30.0f);
    EXPECT_EQ (levelsSent().back(), -30.0f);
    EXPECT_EQ (run.measuredCount, 2);
    EXPECT_EQ (MASTER_LEVEL_POSITION.load(), -30.0f);

    // The user was told why, once.
    runCycles (20);
    int told = 0;
    for (const auto& shown : alerts.shown())
        told += shown.title == "Measurement running" && shown.warning ? 1 : 0;
    EXPECT_EQ (told, 1);

    // With the measurement over, the knob acts again.
    knob.turn (1, 4);
    EXPECT_TRUE (waitFor ([&] { return MASTER_LEVEL_POSITION.load() > -30.0f; }, 5000));
}

TEST_F (MeasurementSweep, AUnitTakenFromASetupReplacedSinceIsNotSwept)
{
    startRoom ({ { kMonitor, "6240A" }, { kWoofer, "R550A" } });
    Device* m = device (kMonitor);
    Device* w = device (kWoofer);
    ASSERT_TRUE (m != nullptr && w != nullptr);
    const unsigned taken = controller->setupGeneration.load();
    // A swap that leaves units at the very addresses the runner holds.
    ++controller->setupGeneration;

    struct Case { const char* what; Device* unit; std::function<bool()> call; };
    const Case cases[] {
        { "monitor sweep", m, [&] { return controller->Sweep (-12.0f, m, 1, taken); } },
        { "woofer sweep", w, [&] { return controller->SweepWoofer (-12.0f, w, 0, false, false, taken); } },
        { "give-back", m, [&] {
              controller->giveBackAfterMeasurement ({ m, w }, taken);
              return false;
          } },
    };
    for (const auto& c : cases)
    {
        RecordingDeviceModel fake (c.unit == w ? "WooferExtensionGen2" : "TwowayGen2");
        DeviceModel* real = nullptr;
        {
            std::lock_guard<std::mutex> g (controller->controllerMutex);
            real = std::exchange (c.unit->model, &fake);
        }
        EXPECT_FALSE (c.call()) << c.what;
        {
            std::lock_guard<std::mutex> g (controller->controllerMutex);
            c.unit->model = real;
        }
        EXPECT_TRUE (fake.calls.empty()) << c.what << ": " << (fake.calls.empty() ? "" : fake.calls.front());
        EXPECT_EQ (controller->sweepsRunning.load(), 0) << c.what;
    }
}

// The potentiometer is read only by the poll, which the sweeps hold off: a
// move is refused when read. Read while the measurement runs, the refusal is
// told then, once; read during the measurement's end steps (after its last
// sweep, or after the user cancelled it), it is refused without the message,
// which would come up with nothing left to cancel. A later measurement tells
// its own first refusal again.
TEST_F (MeasurementSweep, APotentiometerMoveIsToldWhileTheMeasurementRunsNeverDuringItsEnd)
{
    startRoom ({ { kMonitor, "6240A" } });
    ASSERT_TRUE (waitFor ([&] { return controller->adapter->online.load(); }));
    controller->level().set (-30.0f, false);
    auto& adapter = *controller->adapter;
    int tenths = -300;
    // A move, read by a poll taken here (the message thread), and the
    // report handed to the controller.
    auto move = [&] {
        tenths += 50;
        network.locked ([&] {
            adapterNode.potPresent = true;
            adapterNode.potTenths = tenths;
        });
        ASSERT_TRUE (adapter.Send_Poll());
        adapter.Process_Poll();
        ASSERT_EQ (adapter.potLevel.load(), tenths);
        messageLoop.dispatch (20);
    };
    auto told = [&] {
        int n = 0;
        for (const auto& shown : alerts.shown())
            n += shown.title == "Measurement running" && shown.warning ? 1 : 0;
        return n;
    };
    enum class ReadWhen { running, inItsEnd };
    int measurement = 0;
    for (auto when : { ReadWhen::running, ReadWhen::inItsEnd, ReadWhen::running })
    {
        SCOPED_TRACE ("measurement " + std::to_string (++measurement)
                      + (when == ReadWhen::running ? ": read while it runs" : ": read in its end steps"));
        const int before = told();
        {
            MeasurementRun run (*controller, progress, controller->setupGeneration.load());
            if (when == ReadWhen::running)
            {
                move();
                EXPECT_EQ (told(), before + 1) << "told at the move";
                move();
                EXPECT_EQ (told(), before + 1) << "once per measurement";
            }
            else
                run.atEnd ([&] { move(); });
        }
        messageLoop.dispatch (20);
        EXPECT_EQ (told(), before + (when == ReadWhen::running ? 1 : 0));
        EXPECT_EQ (MASTER_LEVEL_POSITION.load(), -30.0f) << "the measurement held the level";
        EXPECT_GE (logger.countContaining ("potentiometer refused"), 1);
    }
}
