// The measurement engine.
//
// BM_MeasurementRun20Units: a room-calibration run (countdown, then one
//   accepted sweep per unit) over 20 simulated monitors on a modelled USB bus
//   whose report time is the argument (microseconds); the run's pauses
//   (countdown, the sweeps' settling pause) are waited in real time scaled
//   by kPauseScale, as the bus is.
//     capture_ms   the bus time of the recordings' reports
//     other_ms     the bus time of every other report the run moved (mostly
//                  the give-back every run's end sends: about 56 reports a
//                  unit) and the time-outs the adapter waited
//     other_reports_per_unit  those reports, per unit
//     pause_ms     the pauses the run took (scaled)
//     vs_floor     the run's wall time over capture_ms + other_ms + pause_ms
//                  (target: at most 1.05)
//
// BM_PeakCheck10sStereo: the level check of a 10 s stereo recording
//   (960,000 values) (target: at most 2 ms).
#include "BesideController.h"
#include "FakeHttpClient.h"
#include "MessageLoopFixture.h"
#include "OnlineUnits.h"
#include "SimAdapterNode.h"
#include "SimDeviceIdentity.h"
#include "SimGen2Decoders.h"
#include "SimNetwork.h"
#include "calibration/MeasurementFiles.h"
#include "calibration/RecordingLevel.h"
#include "calibration/TuneFitMeasurementRun.h"
#include "controller/MainController.h"
#include "controller/SettingsFile.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace
{
class QuietLogger : public juce::Logger
{
    void logMessage (const juce::String&) override {}
};

constexpr int kUnits = 20;
constexpr double kPauseScale = 0.1;
constexpr int kCaptureReports = 3200;

// The measuring window's clock: waits really, scaled.
class ScaledProgress : public JobProgress
{
public:
    void setProgress (double) override {}
    void setStatusMessage (const juce::String&) override {}
    bool wait (int ms) override
    {
        const double scaled = ms * kPauseScale;
        waitedMs += scaled;
        if (scaled > 0)
            std::this_thread::sleep_for (std::chrono::microseconds ((long long) (scaled * 1000)));
        return true;
    }
    bool stopRequested() const override { return false; }
    double waitedMs = 0;
};

class NoFiles : public MeasurementFiles
{
    void clearWorkFolder() override {}
    bool writeSymmetricalEQFile (Device*, int, float, bool, unsigned) override { return true; }
    bool writeWEConfigFile (unsigned) override { return true; }
};

class MeasurementRig
{
public:
    explicit MeasurementRig (double msPerReport)
        : home (juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getChildFile ("rnx-bench-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()))),
          adapterNode (network)
    {
        juce::Logger::setCurrentLogger (&quiet);
        home.createDirectory();
        sim::installDeviceIdentity (network);
        sim::installGen2Decoders (network);
        for (uint32_t id = 1; id <= (uint32_t) kUnits; ++id)
            network.addUnit (0x200000 + id, "6240A");
        network.recordEverySweep (sim::Recording::sweep (-20.0, kCaptureReports));

        const auto homePath = home.getFullPathName();
        folders = std::make_unique<Folders> ([homePath] (const juce::String& name) {
            return name == "HOME" ? homePath : juce::String();
        });
        settings = std::make_unique<SettingsFile> (folders->settingsFile());
        MainController::Timing timing;
        timing.cycleMs = 1 << 30;   // the thread waits; the benchmark steps
        timing.linkReopenMs = 2;
        timing.pauseScale = kPauseScale;
        controller = std::make_unique<MainController> (MainController::Services { network, *settings, http, *folders },
                                                       timing);
        beside.build (*controller, http, *settings);
        controller->initialize ("bench");
        for (int i = 0; i < 500 && ! controller->engine->link->connected; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        for (int i = 0; i < 30 && online() < kUnits; ++i)
        {
            controller->sendrace = 4;
            controller->OnRaceTimer();
        }
        {
            std::lock_guard<std::mutex> g (controller->controllerMutex);
            auto& devices = controller->setup->devices;
            for (int place = 0; place < (int) devices.size(); ++place)
                devices[(size_t) place]->setPosition (1 + place / 6, place % 6, 0, 0, false);
        }
        controller->changeGroup (1, false);
        {
            std::lock_guard<std::mutex> g (controller->controllerMutex);
            for (auto& d : controller->setup->devices)
                if (d->model != nullptr)
                    d->model->groupOn = true;
        }
        network.setBusModel (msPerReport);
    }

    ~MeasurementRig()
    {
        controller.reset();
        beside.reset();
        home.deleteRecursively();
        juce::Logger::setCurrentLogger (nullptr);
    }

    int online() { return onlineUnits (*controller); }

    // This thread is the message thread while the rig lives, as the
    // application's controller is built and ended on its message thread
    // (which adds and removes its change listeners); nothing here delivers
    // the messages posted to it.
    ScopedMessageLoop messageLoop;
    QuietLogger quiet;
    juce::File home;
    sim::SimNetwork network;
    sim::SimAdapterNode adapterNode;
    FakeHttpClient http;
    std::unique_ptr<Folders> folders;
    std::unique_ptr<SettingsFile> settings;
    BesideController beside;
    std::unique_ptr<MainController> controller;
};

void BM_MeasurementRun20Units (benchmark::State& state)
{
    const double msPerReport = (double) state.range (0) / 1000.0;
    MeasurementRig rig (msPerReport);
    if (rig.online() < kUnits)
    {
        state.SkipWithError ("the units did not come on line");
        return;
    }
    NoFiles files;
    double wallTotal = 0, floorTotal = 0, captureTotal = 0, otherTotal = 0, otherReportsTotal = 0, pauseTotal = 0;
    auto& net = rig.network;
    for (auto _ : state)
    {
        ScaledProgress progress;
        TuneFitMeasurementRun run (*rig.controller, files, 0, 0, 1);
        const int reportsBefore = net.reportsWritten() + net.reportsRead();
        const double timeoutsBefore = net.timeoutMsWaited();
        const auto t0 = std::chrono::steady_clock::now();
        run.run (progress);
        const double ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - t0).count();
        if (run.measuredCount != kUnits)
        {
            state.SkipWithError ("not every unit was measured");
            return;
        }
        // Each recording: its reply report, the audio reports and the end report.
        const int captureReports = kUnits * (kCaptureReports + 2);
        const double captureMs = captureReports * msPerReport;
        // Every other report is bus time too, not the product's overhead:
        // the silencing and place frames, and the give-back of each unit's
        // settings at the run's end.
        const int otherReports = net.reportsWritten() + net.reportsRead() - reportsBefore - captureReports;
        const double otherMs = otherReports * msPerReport + (net.timeoutMsWaited() - timeoutsBefore);
        // The run's own waits, and each sweep's settling pause.
        const double pauseMs = progress.waitedMs + kUnits * 100 * kPauseScale;
        wallTotal += ms;
        captureTotal += captureMs;
        otherTotal += otherMs;
        otherReportsTotal += otherReports;
        pauseTotal += pauseMs;
        floorTotal += captureMs + otherMs + pauseMs;
    }
    const auto n = (double) state.iterations();
    state.counters["capture_ms"] = captureTotal / n;
    state.counters["other_ms"] = otherTotal / n;
    state.counters["other_reports_per_unit"] = otherReportsTotal / n / kUnits;
    state.counters["pause_ms"] = pauseTotal / n;
    state.counters["wall_ms"] = wallTotal / n;
    state.counters["vs_floor"] = wallTotal / floorTotal;
}
BENCHMARK (BM_MeasurementRun20Units)->Arg (50)->Arg (200)->Unit (benchmark::kMillisecond)->Iterations (2)->UseRealTime();

void BM_PeakCheck10sStereo (benchmark::State& state)
{
    const int frames = 48000 * 10;
    std::vector<int16_t> values ((size_t) (RecordingLevel::kPeakStart + 2 * frames));
    for (int f = 0; f < frames; ++f)
        values[(size_t) (RecordingLevel::kPeakStart + 2 * f)] =
            (int16_t) std::lround (12000.0 * std::sin (2.0 * 3.14159265358979323846 * f * 1000.0 / 48000.0));
    for (auto _ : state)
    {
        auto a = RecordingLevel::analyse (values.data(), (int) values.size(), 2);
        benchmark::DoNotOptimize (a);
    }
}
BENCHMARK (BM_PeakCheck10sStereo)->Unit (benchmark::kMillisecond);
} // namespace
