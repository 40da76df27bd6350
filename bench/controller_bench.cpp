// The controller's own poll step (MainController::OnRaceTimer) over 123
// simulated units on a modelled USB bus, with the adapter's read time-outs
// waited in real time. Argument: microseconds per report on the bus.
//
// BM_PollCycle123Units: one discovery step (the race, then a poll of every
//   addressed unit) with five units silent (each costs its poll and the
//   retry, two 60 ms time-outs) and one race nobody answers (one 60 ms
//   time-out).
//     floor_ms     the bus time of every report of the step, both ways, plus
//                  the time-outs of the exchanges nobody answered
//     vs_floor     the step's wall time over that floor (mean and worst)
//     product_ms   the step's wall time outside the simulator's write and
//                  read calls: the controller's and engine's own serial work
//     product_cpu_ms  the stepping thread's processor time outside them
//     sim_ms       the time inside those calls beyond the floor (the
//                  simulator's lateness it could not make up, its handling)
//     sim_cpu_ms   the processor time inside them
//     bus_late_ms, timeout_late_ms  how late its bus and time-out waits ended,
//                  summed (made up by the next wait, see SimNetwork::setBusModel)
//
// BM_LevelChangeDuringPoll: master-level changes at random moments while
//   poll steps run back to back on their own thread (silent units again),
//   timed from LevelOwner::sendUsersLevel to the moment the simulator
//   decoded the level frame, read without the simulator's lock.
//     floor_ms     the longest exchange that can be in flight (a request
//                  report and its 60 ms time-out) plus the level's own report
//     p50/p99/max  the latencies; p99_vs_floor the p99 over that floor
//     samples      level changes made while a poll step ran
//     unit_polls   unit polls the steps made meanwhile
#include "BesideController.h"
#include "FakeHttpClient.h"
#include "MessageLoopFixture.h"
#include "OnlineUnits.h"
#include "SimAdapterNode.h"
#include "SimDeviceIdentity.h"
#include "SimNetwork.h"
#include "controller/MainController.h"
#include "controller/SettingsFile.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <thread>

namespace
{
class QuietLogger : public juce::Logger
{
    void logMessage (const juce::String&) override {}
};

constexpr int kUnits = 123;
constexpr int kSilentUnits = 5;
constexpr double kTimeoutMs = 60.0;   // the adapter's wait for a reply

// 123 units behind the simulated adapter and a controller whose own thread
// never polls: the benchmark runs the poll steps itself, so it knows when one
// runs and which kind it is.
class PollRig
{
public:
    explicit PollRig (double msPerReport)
        : home (juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getChildFile ("rnx-bench-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()))),
          adapterNode (network)
    {
        juce::Logger::setCurrentLogger (&quiet);
        home.createDirectory();
        sim::installDeviceIdentity (network);
        const char* const models[] = { "6230A", "6240A", "6241A", "3260A", "6220A", "6251B" };
        for (uint32_t id = 1; id <= (uint32_t) kUnits; ++id)
            network.addUnit (0x200000 + id, models[id % std::size (models)]);

        const auto homePath = home.getFullPathName();
        folders = std::make_unique<Folders> ([homePath] (const juce::String& name) {
            return name == "HOME" ? homePath : juce::String();
        });
        settings = std::make_unique<SettingsFile> (folders->settingsFile());
        MainController::Timing timing;
        timing.cycleMs = 1 << 30;   // the thread waits; the benchmark steps
        timing.linkReopenMs = 2;
        timing.pauseScale = 0.0;
        controller = std::make_unique<MainController> (MainController::Services { network, *settings, http, *folders },
                                                       timing);
        beside.build (*controller, http, *settings);
        controller->initialize ("bench");
        for (int i = 0; i < 500 && ! controller->engine->link->connected; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        network.setBusModel (msPerReport);
        network.measureHostCpu (true);

        // Five units spread over the address range are the ones that fall silent.
        for (int i = 0; i < kSilentUnits; ++i)
            silent.push_back (network.units()[(size_t) (i * kUnits / kSilentUnits + 3)]);
    }

    ~PollRig()
    {
        controller.reset();
        beside.reset();
        home.deleteRecursively();
        juce::Logger::setCurrentLogger (nullptr);
    }

    int online() { return onlineUnits (*controller); }

    // One discovery step: the race, then a poll of every addressed unit.
    void discoveryStep()
    {
        controller->sendrace = 4;
        controller->OnRaceTimer();
    }

    // Brings every unit (back) on line; the silent units come back as after a restart.
    bool recover()
    {
        network.locked ([this] {
            for (auto* u : silent)
                if (u->silentFrames == 0 && ! isAddressed (*u))
                    u->address = 0;
        });
        for (int i = 0; i < 20 && online() < kUnits; ++i)
            discoveryStep();
        return online() == kUnits;
    }

    // The silent units stay silent for their next poll and its retry.
    void silence()
    {
        network.locked ([this] {
            for (auto* u : silent)
                u->silentFrames = 2;
        });
    }

    struct Counters
    {
        int written, read, timeouts;
        double timeoutMs;
        sim::SimNetwork::HostTime host;
    };
    Counters counters() const
    {
        return { network.reportsWritten(), network.reportsRead(), network.timeoutsWaited(), network.timeoutMsWaited(),
                 network.hostTime() };
    }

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
    std::vector<sim::SimUnit*> silent;

private:
    bool isAddressed (const sim::SimUnit& u) const
    {
        return u.address != 0 && controller->engine->ridTable[u.address].load() == u.id;
    }
};

void BM_PollCycle123Units (benchmark::State& state)
{
    const double msPerReport = (double) state.range (0) / 1000.0;
    PollRig rig (msPerReport);
    if (! rig.recover())
    {
        state.SkipWithError ("the units did not come on line");
        return;
    }

    double floorTotal = 0, wallTotal = 0, worst = 0, inCallsTotal = 0, busLateTotal = 0, timeoutLateTotal = 0;
    double cpuTotal = 0, cpuInCallsTotal = 0;
    int timeouts = 0, reports = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        if (! rig.recover())
        {
            state.SkipWithError ("the units did not come back on line");
            return;
        }
        rig.silence();
        // The step starts on a bus with no lateness of the simulator carried
        // in from the steps before (see SimNetwork::setBusModel).
        rig.network.setBusModel (msPerReport);
        const auto before = rig.counters();
        state.ResumeTiming();

        const auto t0 = std::chrono::steady_clock::now();
        const double cpu0 = sim::SimNetwork::threadCpuMs();
        rig.discoveryStep();
        const double cpuMs = sim::SimNetwork::threadCpuMs() - cpu0;
        const double ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - t0).count();

        state.PauseTiming();
        const auto after = rig.counters();
        const int cycleReports = (after.written - before.written) + (after.read - before.read);
        const double floorMs = cycleReports * msPerReport + (after.timeoutMs - before.timeoutMs);
        floorTotal += floorMs;
        wallTotal += ms;
        worst = std::max (worst, ms / floorMs);
        inCallsTotal += after.host.inCallsMs - before.host.inCallsMs;
        cpuTotal += cpuMs;
        cpuInCallsTotal += after.host.cpuInCallsMs - before.host.cpuInCallsMs;
        busLateTotal += after.host.busLateMs - before.host.busLateMs;
        timeoutLateTotal += after.host.timeoutLateMs - before.host.timeoutLateMs;
        timeouts = after.timeouts - before.timeouts;
        reports = cycleReports;
        state.ResumeTiming();
    }
    state.counters["floor_ms"] = floorTotal / (double) state.iterations();
    state.counters["wall_ms"] = wallTotal / (double) state.iterations();
    state.counters["vs_floor"] = wallTotal / floorTotal;
    state.counters["worst_vs_floor"] = worst;
    const double n = (double) state.iterations();
    state.counters["product_ms"] = (wallTotal - inCallsTotal) / n;
    state.counters["product_cpu_ms"] = (cpuTotal - cpuInCallsTotal) / n;
    state.counters["sim_cpu_ms"] = cpuInCallsTotal / n;
    state.counters["sim_ms"] = (inCallsTotal - floorTotal) / n;
    state.counters["bus_late_ms"] = busLateTotal / n;
    state.counters["timeout_late_ms"] = timeoutLateTotal / n;
    state.counters["timeouts"] = timeouts;
    state.counters["reports"] = reports;
}
BENCHMARK (BM_PollCycle123Units)->Unit (benchmark::kMillisecond)->Iterations (8)->Arg (1000)->Arg (125)->UseRealTime();

void BM_LevelChangeDuringPoll (benchmark::State& state)
{
    const double msPerReport = (double) state.range (0) / 1000.0;
    PollRig rig (msPerReport);
    if (! rig.recover())
    {
        state.SkipWithError ("the units did not come on line");
        return;
    }

    // Poll steps back to back, each with the silent units armed again; the
    // steps that bring them back are poll steps too.
    std::atomic<bool> stop { false };
    std::atomic<bool> polling { false };
    rig.network.clearLog();
    std::thread poller ([&] {
        while (! stop)
        {
            rig.silence();
            polling = true;
            rig.discoveryStep();
            rig.recover();
            polling = false;
        }
    });

    std::mt19937 random (7);
    std::uniform_int_distribution<int> gapUs (1000, 15000);
    std::vector<double> latencies;
    bool lost = false;
    for (auto _ : state)
    {
        for (int i = 0; latencies.size() < 1000 && i < 5000; ++i)
        {
            std::this_thread::sleep_for (std::chrono::microseconds (gapUs (random)));
            if (! polling)
                continue;
            const float level = -40.0f - 0.5f * (float) (i % 60);
            const uint32_t gain = vrkVNetEngine::levelToGain (level);
            const double calledMs = rig.network.nowMs();
            rig.controller->level().sendUsersLevel (level);
            const double returnedMs = rig.network.nowMs();
            if (rig.network.lastMasterGain() != gain)
            {
                lost = true;
                break;
            }
            // A re-send of the same level by the poll after the return would
            // carry a later time: the frame was out by the return at the latest.
            latencies.push_back (std::min (rig.network.lastMasterGainAtMs(), returnedMs) - calledMs);
        }
    }
    stop = true;
    poller.join();
    int unitPolls = 0;
    for (const auto& f : rig.network.sentFrames())
        unitPolls += f.size() >= 2 && f[0] >= vrkVNetEngine::kFirstUnitAddress && f[0] <= vrkVNetEngine::kLastUnitAddress
                             && f[1] == 0x08
                         ? 1
                         : 0;
    if (lost || latencies.empty())
    {
        state.SkipWithError ("a level frame never reached the network");
        return;
    }

    std::sort (latencies.begin(), latencies.end());
    auto at = [&latencies] (double q) {
        return latencies[(size_t) std::min<double> ((double) latencies.size() - 1, q * (double) latencies.size())];
    };
    const double floorMs = msPerReport + kTimeoutMs + msPerReport;
    state.counters["floor_ms"] = floorMs;
    state.counters["p50_ms"] = at (0.50);
    state.counters["p99_ms"] = at (0.99);
    state.counters["max_ms"] = latencies.back();
    state.counters["p99_vs_floor"] = at (0.99) / floorMs;
    state.counters["samples"] = (double) latencies.size();
    state.counters["unit_polls"] = unitPolls;
}
BENCHMARK (BM_LevelChangeDuringPoll)->Unit (benchmark::kMillisecond)->Iterations (1)->Arg (1000)->Arg (125)->UseRealTime();
} // namespace
