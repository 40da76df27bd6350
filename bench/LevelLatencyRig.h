#pragma once

// A controller polling a room of units on its own thread on the simulated
// network, for the main panel's benchmarks: from a call that sets the level
// (the panel's slider) to the level frame in the simulator's frame log, over
// a few hundred level changes at random moments of the poll.
#include "BesideController.h"
#include "FakeHttpClient.h"
#include "OnlineUnits.h"
#include "SimRoom.h"
#include "controller/MainController.h"
#include "controller/SetupFileOwner.h"
#include "controller/SettingsFile.h"
#include "jobs/ControllerTasks.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <random>
#include <thread>

namespace bench
{
class QuietLogger : public juce::Logger
{
    void logMessage (const juce::String&) override {}
};

class LevelLatencyRig
{
public:
    // `units` second-generation monitors; with `placed`, read from a setup
    // that puts every one on the grid of `rings` rings.
    explicit LevelLatencyRig (int units = 123, bool placed = false, int rings = 7)
        : home (juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getChildFile ("rnx-bench-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64())))
    {
        juce::Logger::setCurrentLogger (&quiet);
        home.createDirectory();
        room.populateGrid (units, "6230A");

        const auto homePath = home.getFullPathName();
        folders = std::make_unique<Folders> ([homePath] (const juce::String& name) { return name == "HOME" ? homePath : juce::String(); });
        settings = std::make_unique<SettingsFile> (folders->settingsFile());
        if (placed)
        {
            const auto setup = home.getChildFile ("Large room.kvo");
            room.writeSetup (setup, rings);
            settings->set (SetupFileOwner::kLastUsedSetting, setup.getFullPathName());
        }

        MainController::Timing timing;
        timing.linkReopenMs = 2;
        timing.pauseScale = 0.0;   // start-up pauses only; the poll keeps its 100 ms cycle
        controller = std::make_unique<MainController> (MainController::Services { room.network(), *settings, http, *folders }, timing);
        myController = controller.get();
        beside.build (*controller, http, *settings, true);
        controller->initialize ("bench");
        for (int i = 0; i < 3000 && online() < units; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        ready = online() >= units;
    }

    ~LevelLatencyRig()
    {
        controller->stopControllerThread();
        ControllerTasks::endShared();   // what views queued uses the controller
        controller.reset();
        myController = nullptr;
        beside.reset();
        home.deleteRecursively();
        juce::Logger::setCurrentLogger (nullptr);
    }

    int online() { return onlineUnits (*controller); }

    // The simulator's log clock, which stamps every frame: a call timed on any
    // other clock would be off from its frames by the time between the two
    // clocks' starts, and a frame sent within that time of the call would
    // look sent before it.
    double nowMs() { return room.network().nowMs(); }

    // setLevel is called with levels from -40 dB down; the figures go into
    // the state's counters (p50_ms, p99_ms, max_ms, unit_polls).
    void measureLevelLatency (benchmark::State& state, const std::function<void (float)>& setLevel,
                              const std::function<void()>& between = {})
    {
        auto& network = room.network();
        network.setBusModel ((double) state.range (0) / 1000.0);
        network.clearLog();
        std::mt19937 random (7);
        std::uniform_int_distribution<int> gapUs (2000, 20000);
        std::vector<double> latencies;
        int unitPolls = 0;

        for (auto _ : state)
        {
            for (int i = 0; i < 400; ++i)
            {
                std::this_thread::sleep_for (std::chrono::microseconds (gapUs (random)));
                if (between)
                    between();
                const float level = -40.0f - 0.5f * (float) (i % 60);
                const uint32_t gain = vrkVNetEngine::levelToGain (level);
                const double calledMs = nowMs();
                setLevel (level);

                double seenMs = -1;
                for (const auto& e : network.log())
                {
                    const auto& f = e.frame;
                    if (e.direction == sim::LogEntry::toNetwork && f.size() >= 5 && f[0] == 0xFF && f[1] == 0x1F
                        && (((uint32_t) f[2] << 16) | ((uint32_t) f[3] << 8) | f[4]) == gain && e.ms >= calledMs)
                        seenMs = e.ms;
                    else if (e.direction == sim::LogEntry::toNetwork && f.size() >= 2 && f[0] >= 2 && f[0] <= 124
                             && f[1] == 0x08)
                        ++unitPolls;
                }
                network.clearLog();
                if (seenMs < 0)
                {
                    state.SkipWithError ("a level frame never reached the network");
                    return;
                }
                latencies.push_back (seenMs - calledMs);
            }
        }

        std::sort (latencies.begin(), latencies.end());
        auto at = [&latencies] (double q) { return latencies[(size_t) std::min<double> ((double) latencies.size() - 1, q * (double) latencies.size())]; };
        state.counters["p50_ms"] = at (0.50);
        state.counters["p99_ms"] = at (0.99);
        state.counters["max_ms"] = latencies.back();
        state.counters["unit_polls"] = unitPolls;
        network.setBusModel (0);
    }

    QuietLogger quiet;
    juce::File home;
    sim::SimRoom room;
    std::unique_ptr<Folders> folders;
    std::unique_ptr<SettingsFile> settings;
    FakeHttpClient http;
    BesideController beside;
    std::unique_ptr<MainController> controller;
    bool ready = false;
};
} // namespace bench
