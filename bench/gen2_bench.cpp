// A full set of host-computed biquads for one second-generation unit: the
// coefficients plus the framing and exchange of every float biquad frame, over
// the zero-latency seam (the adapter answers at once), so the result is the
// host's own cost per unit.
//
//   Gen2FullSet/twoway, /threeway: 2 LF shelves, 2 HF shelves, 16 notches
//   Gen2FullSet/subwoofer: 20 notches
//   Gen2Coefficients: the same 20 filters of a two-way, computed only
#include "EchoSeam.h"
#include "models/gen2/SubwooferGen2.h"
#include "models/gen2/ThreewayGen2.h"
#include "models/gen2/TwowayGen2.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
// The same address and id go into the engine's ridTable and into the model's rid and deviceId, so
// both sides name one unit.
constexpr int kAddress = 9;
constexpr uint32_t kId = 0x2A0009;

// Fills the settings only and sends nothing. Frequencies step with the index, so no two filters of
// a kind are alike: the low shelves sit at 120 and 130, the 16 notches run from 40 to 40 + 90 * 15
// = 1390, with Q from 2 to 5.75.
void giveMonitorFilters (Gen2Monitor& m)
{
    auto& s = m.settings;
    for (int i = 0; i < Gen2Monitor::kShelves; ++i)
    {
        s.loShelfFreq[i] = 120.0f + 10.0f * (float) i;
        s.loShelfGain[i] = -2.0f;
        s.hiShelfFreq[i] = 6000.0f + 500.0f * (float) i;
        s.hiShelfGain[i] = -1.5f;
    }
    for (int i = 0; i < Gen2Monitor::kNotches; ++i)
    {
        s.notchFreq[i] = 40.0f + 90.0f * (float) i;
        s.notchGain[i] = -3.0f;
        s.notchQ[i] = 2.0f + 0.25f * (float) i;
    }
}

// Passes the stored settings through the model's own setters, one call per filter. The model needs
// its engine, rid and deviceId before this runs.
void sendMonitorSet (Gen2Monitor& m)
{
    auto& s = m.settings;
    for (int i = 0; i < Gen2Monitor::kShelves; ++i)
    {
        m.setLoShelve (i, s.loShelfFreq[i], s.loShelfGain[i], false);
        m.setHiShelve (i, s.hiShelfFreq[i], s.hiShelfGain[i], false);
    }
    for (int i = 0; i < Gen2Monitor::kNotches; ++i)
        m.setNotch (i, s.notchFreq[i], s.notchGain[i], s.notchQ[i], false);
}

void BM_Gen2FullSet (benchmark::State& state)
{
    // Declared before the engine built on it, and the model comes after both, so destruction runs
    // model, engine, backend.
    bench::EchoBackend backend;
    vrkVNetEngine engine (backend, 1);
    if (! bench::waitConnected (engine))
    {
        state.SkipWithError ("link did not open");
        return;
    }
    engine.ridTable[kAddress] = kId;

    std::unique_ptr<DeviceModel> model;
    switch (state.range (0))
    {
        case 0: model = std::make_unique<TwowayGen2>(); break;
        case 1: model = std::make_unique<ThreewayGen2>(); break;
        default: model = std::make_unique<SubwooferGen2>(); break;
    }
    model->engine = &engine;
    model->rid = kAddress;
    model->deviceId = kId;

    // One of the two casts is expected to succeed. The else branches use sub without a check, so a
    // model added to the switch must be a Gen2Monitor or a SubwooferGen2.
    auto* monitor = dynamic_cast<Gen2Monitor*> (model.get());
    auto* sub = dynamic_cast<SubwooferGen2*> (model.get());
    if (monitor != nullptr)
        giveMonitorFilters (*monitor);
    else
        for (int i = 0; i < SubwooferGen2::kNotches; ++i)
        {
            // 20 notches from 25 to 25 + 5 * 19 = 120.
            sub->settings.notchFreq[i] = 25.0f + 5.0f * (float) i;
            sub->settings.notchGain[i] = -3.0f;
            sub->settings.notchQ[i] = 3.0f;
        }

    for (auto _ : state)
    {
        if (monitor != nullptr)
            sendMonitorSet (*monitor);
        else
            for (int i = 0; i < SubwooferGen2::kNotches; ++i)
                sub->setNotch (i, sub->settings.notchFreq[i], sub->settings.notchGain[i], sub->settings.notchQ[i],
                               false);
        if (! model->messageBuffer.acknowledged())
        {
            // SkipWithError does not leave the loop by itself, hence the break.
            state.SkipWithError ("a biquad frame was not acknowledged");
            break;
        }
    }
    // One iteration is one unit: its time is the per-unit cost.
    state.counters["frames_per_unit"] = 20;
}
// Each argument picks a case of the switch. The frames_per_unit counter is a fixed 20 for all
// three (2 + 2 + 16, or 20 notches) and must follow any change to the filter counts.
BENCHMARK (BM_Gen2FullSet)->ArgName ("model")->Arg (0)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);

// Needs no engine or link: the model serves only as a holder of settings, and the coefficient
// functions are called directly.
void BM_Gen2Coefficients (benchmark::State& state)
{
    TwowayGen2 m;
    giveMonitorFilters (m);
    const auto& s = m.settings;
    for (auto _ : state)
    {
        for (int i = 0; i < Gen2Monitor::kShelves; ++i)
        {
            // Nothing reads the results, so without DoNotOptimize the compiler could drop the
            // calculation being timed.
            benchmark::DoNotOptimize (
                Gen2Messages::shelf (Gen2Messages::ShelfKind::low, s.loShelfFreq[i], s.loShelfGain[i], 48000, 0.6));
            benchmark::DoNotOptimize (
                Gen2Messages::shelf (Gen2Messages::ShelfKind::high, s.hiShelfFreq[i], s.hiShelfGain[i], 48000, 1.0));
        }
        for (int i = 0; i < Gen2Monitor::kNotches; ++i)
            benchmark::DoNotOptimize (Gen2Messages::notch (s.notchFreq[i], s.notchGain[i], s.notchQ[i], 48000));
    }
}
BENCHMARK (BM_Gen2Coefficients)->Unit (benchmark::kMicrosecond);
} // namespace
