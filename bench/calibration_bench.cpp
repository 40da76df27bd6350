// Applying the optimisers' results to 123 simulated units on a modelled USB
// bus (CalibrationImport, as the controller runs it under its lock).
// Argument: microseconds per report on the bus.
//
// BM_LocalImport123Units: the local optimiser's "<serial>.txt" for every
//   unit (times of flight, level, notches, shelves): read, aligned, levelled,
//   "tunefit_levels.txt" written, every unit's settings sent again.
// BM_CloudImport123Units: the same through one "tornx.json" of 123 entries.
//
//     floor_ms   the bus time of every report the import moved, both ways,
//                plus the time-outs of exchanges nobody answered
//     vs_floor   the import's wall time over that floor (target: at most 1.1)
//     reports    reports on the bus per import
// On a loaded machine the simulator's own bus timing (a sleep, then a spin
// per report) adds scheduling delays that are not the host's; the
// *HostCost variants therefore run the same import against an adapter that
// acknowledges every frame at once (EchoSeam.h) and give the host's own time:
//     host_us_per_report   wall time per report moved, less the pauses
//     vs_floor_1ms         (floor + host time) / floor on a 1 ms-per-report bus
// Each second-generation subwoofer's re-send pauses 40 ms for the unit
// (pauses_ms): a wait the unit needs, not bus time nor the host's; the
// floors below leave it out, and vs_floor_with_pauses counts it in.
#include "EchoSeam.h"
#include "SimDeviceIdentity.h"
#include "SimGen2Decoders.h"
#include "SimNetwork.h"
#include "calibration/CalibrationImport.h"
#include "controller/RNXSetup.h"
#include "network/DeviceModel.h"
#include "network/vrkVNetEngine.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

namespace
{
class QuietLogger : public juce::Logger
{
    void logMessage (const juce::String&) override {}
};

constexpr int kUnits = 123;

// The echo adapter, counting the reports both ways.
class CountingEchoDevice : public bench::EchoDevice
{
public:
    explicit CountingEchoDevice (std::atomic<int>& c) : count (c) {}
    int write (const uint8_t* data, size_t length) override
    {
        ++count;
        return EchoDevice::write (data, length);
    }
    int read (uint8_t* data, size_t length, int timeoutMs) override
    {
        const int n = EchoDevice::read (data, length, timeoutMs);
        if (n > 0)
            ++count;
        return n;
    }

private:
    std::atomic<int>& count;
};

class CountingEchoBackend : public bench::EchoBackend
{
public:
    std::unique_ptr<HidDevice> open (const std::string&) override { return std::make_unique<CountingEchoDevice> (reports); }
    std::atomic<int> reports { 0 };
};

class ImportRig
{
public:
    ImportRig (double msPerReport, bool echo)
        : work (juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getChildFile ("rnx-bench-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64())))
    {
        juce::Logger::setCurrentLogger (&quiet);
        work.createDirectory();
        sim::installDeviceIdentity (network);
        sim::installGen2Decoders (network);
        if (echo)
            engine = std::make_unique<vrkVNetEngine> (echoBackend, 2);
        else
            engine = std::make_unique<vrkVNetEngine> (network, 2);
        for (int i = 0; i < 500 && ! engine->link->connected; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (2));

        setup = std::make_unique<RNXSetup>();
        setup->engine = engine.get();
        setup->hidBackend = &network;
        setup->pauseScale = 0;
        setup->AddGroup();
        const char* const models[] = { "6230A", "6241A", "6220A", "3260A" };
        juce::String cloud = "{\"speaker\":[";
        for (int i = 0; i < kUnits; ++i)
        {
            const auto id = (uint32_t) (0x300000 + i);
            const char* model = models[i % 4];
            auto& u = network.addUnit (id, model);
            u.address = 2 + i;
            engine->ridTable[2 + i] = id;
            auto d = std::make_unique<Device>();
            d->engine = engine.get();
            d->deviceId = id;
            d->modelString = model;
            d->XPos = 1 + i / 24;
            d->YPos = i % 24;
            d->rid = 2 + i;
            d->initialised = true;
            setup->devices.push_back (std::move (d));

            const double tof = 0.016 + 0.00003 * (i % 40);
            work.getChildFile (juce::String (id) + ".txt")
                .replaceWithText ("[Model] " + juce::String (model) + "\n[Time_of_Flight_s] " + juce::String (tof)
                                  + "\n[Level_dB] " + juce::String (-0.1 * (i % 30))
                                  + "\n[Notch_1_Frequency_Hz] 120\n[Notch_1_Gain_dB] -4\n[Notch_1_Q] 3"
                                    "\n[Notch_2_Frequency_Hz] 240\n[Notch_2_Gain_dB] -2\n[Notch_2_Q] 2"
                                    "\n[Shelf_3_Frequency_Hz] 200\n[Shelf_3_Gain_dB] -1\n");
            cloud << (i > 0 ? "," : "") << "{\"uid\":\"" << juce::String (id) << "\",\"delayrel\":" << juce::String (tof - 0.015)
                  << ",\"levelcorrdb\":" << juce::String (0.1 * (i % 30))
                  << ",\"filter\":{\"sos\":[{\"type\":\"NOTCH\",\"fc\":120,\"g\":-4,\"q\":3}]}}";
        }
        cloud << "]}";
        work.getChildFile ("tornx.json").replaceWithText (cloud);
        setup->setGroup (1);
        for (auto& d : setup->devices)
        {
            d->model->rid = d->rid;
            d->model->groupOn = true;
        }
        network.setBusModel (msPerReport);
    }

    ~ImportRig()
    {
        setup.reset();
        engine.reset();
        work.deleteRecursively();
        juce::Logger::setCurrentLogger (nullptr);
    }

    // The pauses the units' re-sends take (SubwooferGen2::setLoadAcousticSettings).
    double pausesMs() const
    {
        int subwoofers = 0;
        for (auto& d : setup->devices)
            subwoofers += d->model != nullptr && d->model->className == "SubwooferGen2" ? 1 : 0;
        return 40.0 * subwoofers;
    }

    void resetLevels()
    {
        for (auto& d : setup->devices)
            d->model->levelSensitivity = 0.0;
    }

    QuietLogger quiet;
    juce::File work;
    sim::SimNetwork network;
    CountingEchoBackend echoBackend;
    std::unique_ptr<vrkVNetEngine> engine;
    std::unique_ptr<RNXSetup> setup;
};

template <typename Run>
void measure (benchmark::State& state, Run run)
{
    const double msPerReport = (double) state.range (0) / 1000.0;
    ImportRig rig (msPerReport, false);
    if (! rig.engine->link->connected)
    {
        state.SkipWithError ("the adapter link did not open");
        return;
    }
    double floorTotal = 0, wallTotal = 0;
    int reports = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        rig.resetLevels();
        rig.network.clearLog();
        const int w0 = rig.network.reportsWritten(), r0 = rig.network.reportsRead();
        const double t0ms = rig.network.timeoutMsWaited();
        state.ResumeTiming();

        const auto t0 = std::chrono::steady_clock::now();
        CalibrationImport import (*rig.setup, rig.engine.get(), rig.work);
        if (! run (import, rig.work).ok())
        {
            state.SkipWithError ("the import applied nothing");
            return;
        }
        const double ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - t0).count();

        state.PauseTiming();
        reports = (rig.network.reportsWritten() - w0) + (rig.network.reportsRead() - r0);
        floorTotal += reports * msPerReport + (rig.network.timeoutMsWaited() - t0ms);
        wallTotal += ms;
        state.ResumeTiming();
    }
    const double n = (double) state.iterations();
    state.counters["floor_ms"] = floorTotal / n;
    state.counters["wall_ms"] = wallTotal / n;
    state.counters["pauses_ms"] = rig.pausesMs();
    state.counters["vs_floor"] = wallTotal / floorTotal;
    state.counters["vs_floor_with_pauses"] = wallTotal / (floorTotal + n * rig.pausesMs());
    state.counters["reports"] = reports;
}

// The same import against the echo adapter: the host's own time per report.
template <typename Run>
void measureHost (benchmark::State& state, Run run)
{
    ImportRig rig (0.0, true);
    if (! rig.engine->link->connected)
    {
        state.SkipWithError ("the adapter link did not open");
        return;
    }
    double wallTotal = 0;
    int reports = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        rig.resetLevels();
        const int before = rig.echoBackend.reports;
        state.ResumeTiming();

        const auto t0 = std::chrono::steady_clock::now();
        CalibrationImport import (*rig.setup, rig.engine.get(), rig.work);
        if (! run (import, rig.work).ok())
        {
            state.SkipWithError ("the import applied nothing");
            return;
        }
        wallTotal += std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - t0).count();
        reports = rig.echoBackend.reports - before;
    }
    const double hostMs = wallTotal / (double) state.iterations() - rig.pausesMs();
    state.counters["reports"] = reports;
    state.counters["pauses_ms"] = rig.pausesMs();
    state.counters["host_us_per_report"] = 1000.0 * hostMs / reports;
    state.counters["vs_floor_1ms"] = (reports + hostMs) / reports;
}

void BM_LocalImport123UnitsHostCost (benchmark::State& state)
{
    measureHost (state, [] (CalibrationImport& i, const juce::File&) { return i.setTuneFitValues(); });
}
BENCHMARK (BM_LocalImport123UnitsHostCost)->Unit (benchmark::kMillisecond)->Iterations (5)->UseRealTime();

void BM_CloudImport123UnitsHostCost (benchmark::State& state)
{
    measureHost (state, [] (CalibrationImport& i, const juce::File& work) {
        return i.setTuneFit2Values (work.getChildFile ("tornx.json"));
    });
}
BENCHMARK (BM_CloudImport123UnitsHostCost)->Unit (benchmark::kMillisecond)->Iterations (5)->UseRealTime();

void BM_LocalImport123Units (benchmark::State& state)
{
    measure (state, [] (CalibrationImport& i, const juce::File&) { return i.setTuneFitValues(); });
}
BENCHMARK (BM_LocalImport123Units)->Unit (benchmark::kMillisecond)->Iterations (3)->Arg (1000)->Arg (125)->UseRealTime();

void BM_CloudImport123Units (benchmark::State& state)
{
    measure (state, [] (CalibrationImport& i, const juce::File& work) {
        return i.setTuneFit2Values (work.getChildFile ("tornx.json"));
    });
}
BENCHMARK (BM_CloudImport123Units)->Unit (benchmark::kMillisecond)->Iterations (2)->Arg (1000)->Arg (125)->UseRealTime();
} // namespace
