// The subwoofer phase search.
//
// BM_PhaseSearchOneSubwoofer: the search of one subwoofer against its
//   monitor (countdown, 25 phases, end steps) on a modelled USB bus whose
//   report time is the argument (microseconds). The search's own waits (the
//   countdown, the 2.5 s settle at each phase and the two 150 ms pauses
//   around each phase change, which the search waits with the controller's
//   lock let go) are waited in real time scaled by kWaitScale.
//     waits_ms     the search's waits as taken (scaled), pauses included
//     pauses_ms    the pauses among them at real time (25 x 300 ms)
//     work_ms      the rest: exchanges and reckoning
//     vs_waits     wall time over the waits alone, scaled as run
//     real_vs_waits  the same at real time: (waits + pauses + work) over the
//                    67.5 s of waits, countdown and 25 x 2.5 s (target: at
//                    most 1.05)
//     real_vs_waits_and_pauses  with the setup's pauses counted as waits
#include "BesideController.h"
#include "FakeHttpClient.h"
#include "MessageLoopFixture.h"
#include "OnlineUnits.h"
#include "SimAdapterNode.h"
#include "SimDeviceIdentity.h"
#include "SimGen2Decoders.h"
#include "SimNetwork.h"
#include "SimRoomAcoustics.h"
#include "calibration/SubAlignPhaseSearch.h"
#include "controller/MainController.h"
#include "controller/SettingsFile.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace
{
class QuietLogger : public juce::Logger
{
    void logMessage (const juce::String&) override {}
};

constexpr double kWaitScale = 0.02;
constexpr uint32_t kMonitor = 0x300001, kSubwoofer = 0x300002;

class ScaledWaits : public JobProgress
{
public:
    void setProgress (double) override {}
    void setStatusMessage (const juce::String&) override {}
    bool wait (int ms) override
    {
        requestedMs += ms;
        const double scaled = ms * kWaitScale;
        waitedMs += scaled;
        std::this_thread::sleep_for (std::chrono::microseconds ((long long) (scaled * 1000)));
        return true;
    }
    bool stopRequested() const override { return false; }
    double waitedMs = 0, requestedMs = 0;
};

class PhaseRig
{
public:
    explicit PhaseRig (double msPerReport)
        : home (juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getChildFile ("rnx-bench-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()))),
          adapterNode (network)
    {
        juce::Logger::setCurrentLogger (&quiet);
        home.createDirectory();
        sim::installDeviceIdentity (network);
        sim::installGen2Decoders (network);
        network.addUnit (kMonitor, "6240A");
        network.addUnit (kSubwoofer, "3270A");
        room = std::make_unique<sim::SimRoomAcoustics> (network, adapterNode);
        sim::SimRoomAcoustics::PhasePair pair;
        pair.subwoofer = kSubwoofer;
        pair.monitor = kMonitor;
        pair.quietestPhase = 45;
        pair.ownDelayMs = 4.0;
        room->setPhasePair (pair);

        const auto homePath = home.getFullPathName();
        folders = std::make_unique<Folders> ([homePath] (const juce::String& name) {
            return name == "HOME" ? homePath : juce::String();
        });
        settings = std::make_unique<SettingsFile> (folders->settingsFile());
        MainController::Timing timing;
        timing.cycleMs = 1 << 30;   // the thread waits; the benchmark steps
        timing.linkReopenMs = 2;
        controller = std::make_unique<MainController> (MainController::Services { network, *settings, http, *folders },
                                                       timing);
        beside.build (*controller, http, *settings);
        controller->initialize ("bench");
        for (int i = 0; i < 500 && ! controller->engine->link->connected; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        for (int i = 0; i < 30 && online() < 2; ++i)
        {
            controller->sendrace = 4;
            controller->OnRaceTimer();
        }
        {
            std::lock_guard<std::mutex> g (controller->controllerMutex);
            auto& devices = controller->setup->devices;
            for (int place = 0; place < (int) devices.size(); ++place)
                devices[(size_t) place]->setPosition (1, place, 0, 0, false);
        }
        controller->changeGroup (1, false);
        {
            std::lock_guard<std::mutex> g (controller->controllerMutex);
            Device* monitor = nullptr;
            for (auto& d : controller->setup->devices)
                if (d->deviceId == (juce::int64) kMonitor)
                    monitor = d.get();
            for (auto& d : controller->setup->devices)
            {
                d->model->groupOn = true;
                if (d->deviceId == (juce::int64) kSubwoofer && monitor != nullptr)
                    d->model->setSubwooferPhaseWith (monitor->getSerialString(), false);
            }
        }
        controller->level().set (-30.0f, false);
        for (int i = 0; i < 6; ++i)
            controller->OnRaceTimer();
        network.setBusModel (msPerReport);
    }

    ~PhaseRig()
    {
        controller.reset();
        beside.reset();
        room.reset();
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
    std::unique_ptr<sim::SimRoomAcoustics> room;
    FakeHttpClient http;
    std::unique_ptr<Folders> folders;
    std::unique_ptr<SettingsFile> settings;
    BesideController beside;
    std::unique_ptr<MainController> controller;
};

void BM_PhaseSearchOneSubwoofer (benchmark::State& state)
{
    const double msPerReport = (double) state.range (0) / 1000.0;
    PhaseRig rig (msPerReport);
    if (rig.online() < 2)
    {
        state.SkipWithError ("the units did not come on line");
        return;
    }
    double wallTotal = 0, waitsTotal = 0, settleTotal = 0;
    for (auto _ : state)
    {
        ScaledWaits progress;
        SubAlignPhaseSearch search (*rig.controller);
        const auto t0 = std::chrono::steady_clock::now();
        search.run (progress);
        const double ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - t0).count();
        if (search.pairs.size() != 1 || search.pairs[0].quietest != 45)
        {
            juce::String why = "pairs " + juce::String ((int) search.pairs.size());
            if (! search.pairs.empty())
            {
                why << " quietest " << search.pairs[0].quietest << ":";
                for (int l : search.pairs[0].levels)
                    why << " " << l;
            }
            std::fprintf (stderr, "%s\n", why.toRawUTF8());
            state.SkipWithError ("the search did not find the room's minimum");
            return;
        }
        wallTotal += ms;
        waitsTotal += progress.waitedMs;
        settleTotal += progress.requestedMs;
    }
    const auto n = (double) state.iterations();
    const double pausesMs = SubAlignPhaseSearch::kSteps * 300.0;
    const double wall = wallTotal / n, waits = waitsTotal / n, settle = settleTotal / n;
    const double work = wall - waits;
    state.counters["waits_ms"] = waits;
    state.counters["pauses_ms"] = pausesMs;
    state.counters["work_ms"] = work;
    state.counters["vs_waits"] = wall / waits;
    // At real time the countdown (5 s) and the settles are waited in full.
    state.counters["real_vs_waits"] = (settle + work) / (settle - pausesMs);
    state.counters["real_vs_waits_and_pauses"] = (settle + work) / settle;
}
BENCHMARK (BM_PhaseSearchOneSubwoofer)->Arg (50)->Arg (200)->Unit (benchmark::kMillisecond)->Iterations (2)->UseRealTime();
} // namespace
