// MIDI level latency while the controller polls 123 units over a modelled USB
// bus: the time from a volume control change reaching the handler on the MIDI
// input's thread to the level frame in the simulator's frame log, over a few
// hundred messages at random moments of the poll cycle. The message passes
// the message thread, the handler and the controller's level lock on its way.
// Argument: microseconds per report on the bus.
//
//   p50_ms, p99_ms, max_ms  the latency figures
//   report_ms               one report's time on the bus, the target
//   unit_polls              unit polls seen while measuring (the poll really ran)
#include "jobs/MessageDispatch.h"
#include "BesideController.h"
#include "FakeHttpClient.h"
#include "FakeMidiPorts.h"
#include "MessageLoopFixture.h"
#include "SimAdapterNode.h"
#include "SimDeviceIdentity.h"
#include "SimNetwork.h"
#include "control/MidiEchoRelay.h"
#include "control/MidiHandler.h"
#include "controller/MainController.h"
#include "controller/SettingsFile.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

namespace
{
class QuietLogger : public juce::Logger
{
    void logMessage (const juce::String&) override {}
};

void BM_MidiLevelDuringPoll (benchmark::State& state)
{
    QuietLogger quiet;
    juce::Logger::setCurrentLogger (&quiet);
    ScopedMessageLoop messageLoop;
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("rnx-bench-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
    home.createDirectory();

    {
        sim::SimNetwork network;
        const auto simStart = std::chrono::steady_clock::now();
        sim::SimAdapterNode adapterNode (network);
        sim::installDeviceIdentity (network);
        for (uint32_t id = 1; id <= 123; ++id)
            network.addUnit (0x200000 + id, "6230A");

        const auto homePath = home.getFullPathName();
        Folders folders ([homePath] (const juce::String& name) { return name == "HOME" ? homePath : juce::String(); });
        SettingsFile settings (folders.settingsFile());
        settings.setValue ("midiEnabled", true);
        settings.setValue ("midiInputDevice", "in");
        settings.setValue ("midiOutputDevice", "out");
        sim::FakeMidiPorts ports;
        ports.addInput ("Made-up Pad", "in");
        ports.addOutput ("Made-up Pad", "out");
        MidiEchoRelay relay;
        FakeHttpClient http;
        MainController::Timing timing;
        timing.linkReopenMs = 2;
        timing.pauseScale = 0.0;   // start-up pauses only; the poll keeps its 100 ms cycle
        BesideController beside;
        MainController controller ({ network, settings, http, folders, nullptr, &relay }, timing);
        beside.build (controller, http, settings);
        MidiHandler handler (ports, settings, controller);
        relay.setTarget (&handler);
        controller.initialize ("bench");

        const auto online = [&controller] {
            int n = 0;
            for (auto* d : controller.getDevices())
                n += d->initialised && d->rid != 0 ? 1 : 0;
            return n;
        };
        for (int i = 0; i < 3000 && online() < 123; ++i)
            messageLoop.dispatch (10);
        if (online() < 123)
        {
            state.SkipWithError ("the units did not come on line");
            relay.setTarget (nullptr);
            return;
        }

        network.setBusModel ((double) state.range (0) / 1000.0);
        network.clearLog();
        std::mt19937 random (7);
        std::uniform_int_distribution<int> gapUs (2000, 20000);
        std::vector<double> latencies;
        int unitPolls = 0;

        for (auto _ : state)
        {
            for (int i = 0; i < 300; ++i)
            {
                std::this_thread::sleep_for (std::chrono::microseconds (gapUs (random)));
                const int value = 20 + i % 60;
                const uint32_t gain = vrkVNetEngine::levelToGain ((float) (value - 127));
                ports.controlChange ("in", 1, 20, value);
                // From the moment the port's thread delivered the message.
                const double calledMs = std::chrono::duration<double, std::milli> (ports.lastDelivery - simStart).count();

                double seenMs = -1;
                for (int wait = 0; wait < 2000 && seenMs < 0; ++wait)
                {
                    MessageDispatch::runFor (1);
                    for (const auto& e : network.log())
                    {
                        const auto& f = e.frame;
                        if (e.direction == sim::LogEntry::toNetwork && f.size() >= 5 && f[0] == 0xFF && f[1] == 0x1F
                            && (((uint32_t) f[2] << 16) | ((uint32_t) f[3] << 8) | f[4]) == gain && e.ms >= calledMs)
                            seenMs = e.ms;
                    }
                }
                for (const auto& e : network.log())
                    if (e.direction == sim::LogEntry::toNetwork && e.frame.size() >= 2 && e.frame[0] >= 2
                        && e.frame[0] <= 124 && e.frame[1] == 0x08)
                        ++unitPolls;
                network.clearLog();
                if (seenMs < 0)
                {
                    state.SkipWithError ("a level frame never reached the network");
                    relay.setTarget (nullptr);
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
        state.counters["report_ms"] = (double) state.range (0) / 1000.0;
        state.counters["unit_polls"] = unitPolls;
        network.setBusModel (0);
        controller.stopControllerThread();
        relay.setTarget (nullptr);
    }

    home.deleteRecursively();
    juce::Logger::setCurrentLogger (nullptr);
}
BENCHMARK (BM_MidiLevelDuringPoll)->Unit (benchmark::kMillisecond)->Iterations (1)->Arg (1000)->Arg (125);
} // namespace
