// The information views' work where it could be felt:
//   InfoPanelTick: what the device information pop-up does on the message
//     thread every 500 ms: reading the unit's poll values and making the
//     rows' texts (the DIP read is no longer part of it: it runs beside)
//   TestSignalDrag: a drag of 100 slider steps against a unit that takes
//     2 ms per send; counts the sends that reach the unit ("sends" per drag)
#include "RecordingDeviceModel.h"
#include "device_panels/DeviceInfoTexts.h"
#include "device_panels/PanelWorker.h"
#include "network/Device.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

namespace
{
void InfoPanelTick (benchmark::State& state)
{
    RecordingDeviceModel model ("TwowayGen2");
    Device d;
    d.model = &model;
    d.modelString = "6240A";
    d.rid = 5;
    d.initialised = true;
    d.temperature = 41;
    d.inputLevel = -20;
    d.outputLevel1 = -6;
    d.placeState = "normal";
    for (auto _ : state)
    {
        DeviceInfoTexts::Reading r;
        r.secondGeneration = Device::isSecondGenerationClass (d.modelClass());
        r.online = d.rid != 0 && d.initialised;
        r.temperature = d.temperature;
        r.inputLevel = d.inputLevel;
        r.outputPeak = d.getDAPeak();
        r.clipped = d.getClipON();
        r.protection = d.getProtectionON();
        r.placeState = d.placeState.get();
        r.hasDips = d.getHasDips();
        r.storedDip = 1;
        benchmark::DoNotOptimize (DeviceInfoTexts::refreshed (r));
    }
}
BENCHMARK (InfoPanelTick);

void TestSignalDrag (benchmark::State& state)
{
    std::atomic<int> sends { 0 };
    double total = 0;
    for (auto _ : state)
    {
        sends = 0;
        PanelWorker worker ("bench", nullptr);
        for (int step = 0; step < 100; ++step)
            worker.post ([&sends] {
                ++sends;
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
            }, 0);
        while (! worker.idle())
            std::this_thread::sleep_for (std::chrono::microseconds (100));
        worker.finish();
        total += sends;
    }
    state.counters["sends"] = total / (double) state.iterations();
}
BENCHMARK (TestSignalDrag)->Unit (benchmark::kMillisecond);
} // namespace
BENCHMARK_MAIN();
