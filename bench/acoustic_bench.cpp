// The response graph's costs.
//
//   SumCurves/20units: the filter sums of 20 units of 20 biquads each on the
//     544-point grid (what one change costs when every unit's curve is redone)
//   GraphRedraw/20curves: one paint of a 900 x 300 graph showing 20 curves of
//     544 points, computed beforehand (curves are computed per change, never
//     per paint)
//   GraphRender/20curves: the first paint after a change, which draws the
//     graph into its cached picture
//   EditorStep: what one slider step of a filter row costs the message thread:
//     the sum of one unit's 20 biquads and its corrected curve
//   EditorChange: one filter of the editor changed and the graph repainted, as
//     the editor window shows it (900 x 300, measurement, sum and corrected
//     curves of one unit's 20 biquads): the sum, the paths and the paint
//   WorkerPost: handing one coalesced send to the acoustic worker
#include "acoustic_editor/AcousticWorker.h"
#include "acoustic_editor/FrequencyGraphComponent.h"
#include "acoustic_editor/ResponseMath.h"
#include "network/Device.h"

#include <benchmark/benchmark.h>

#include <cmath>

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
std::vector<Filter> unitFilters (int unit)
{
    std::vector<Filter> filters;
    filters.push_back (Filter::computed (0, "LOWSHELF", 100.0 + unit, -2.0, 0.7, 48000.0));
    filters.push_back (Filter::computed (1, "LOWSHELF", 200.0, 1.0, 0.7, 48000.0));
    filters.push_back (Filter::computed (2, "HISHELF", 6000.0, -1.5, 0.7, 48000.0));
    filters.push_back (Filter::computed (3, "HISHELF", 9000.0 + 10 * unit, -1.0, 0.7, 48000.0));
    for (int i = 0; i < 16; ++i)
        filters.push_back (Filter::computed (4 + i, "NOTCH", 40.0 + 90.0 * i + unit, -3.0, 2.0 + 0.25 * i, 48000.0));
    return filters;
}

std::vector<float> grid()
{
    const auto& g = ResponseCurves::measurePoints();
    return { g.begin(), g.end() };
}

void SumCurves (benchmark::State& state)
{
    std::vector<std::vector<Filter>> units;
    for (int u = 0; u < 20; ++u)
        units.push_back (unitFilters (u));
    const auto frequencies = grid();
    std::vector<float> out (frequencies.size());
    for (auto _ : state)
        for (const auto& filters : units)
        {
            ResponseMath::sumCurve (filters, frequencies.data(), frequencies.size(), out.data());
            benchmark::DoNotOptimize (out.data());
        }
}
BENCHMARK (SumCurves)->Name ("SumCurves/20units")->Unit (benchmark::kMicrosecond);

void GraphRedraw (benchmark::State& state)
{
    FrequencyGraphComponent graph (nullptr);
    graph.setSize (900, 300);
    const auto frequencies = grid();
    std::vector<FrequencyGraphComponent::Curve> curves (20);
    std::vector<FrequencyGraphComponent::Curve*> drawn;
    std::vector<float> out (frequencies.size());
    for (int u = 0; u < 20; ++u)
    {
        ResponseMath::sumCurve (unitFilters (u), frequencies.data(), frequencies.size(), out.data());
        curves[(size_t) u].name = "Unit " + juce::String (u);
        curves[(size_t) u].colour = juce::Colour::fromHSV ((float) u / 20.0f, 0.8f, 0.5f, 1.0f);
        for (size_t i = 0; i < frequencies.size(); ++i)
            curves[(size_t) u].points.push_back ({ frequencies[i], out[i] + (float) u * 0.3f });
        drawn.push_back (&curves[(size_t) u]);
    }
    graph.setDrawn (drawn);
    juce::Image image (juce::Image::ARGB, 900, 300, true);
    {
        juce::Graphics g (image);
        graph.paintEntireComponent (g, false);   // the paths are built once, here
    }
    for (auto _ : state)
    {
        juce::Graphics g (image);
        graph.paintEntireComponent (g, false);
    }
}
BENCHMARK (GraphRedraw)->Name ("GraphRedraw/20curves")->Unit (benchmark::kMicrosecond);

void GraphRender (benchmark::State& state)
{
    FrequencyGraphComponent graph (nullptr);
    graph.setSize (900, 300);
    const auto frequencies = grid();
    std::vector<FrequencyGraphComponent::Curve> curves (20);
    std::vector<FrequencyGraphComponent::Curve*> drawn;
    std::vector<float> out (frequencies.size());
    for (int u = 0; u < 20; ++u)
    {
        ResponseMath::sumCurve (unitFilters (u), frequencies.data(), frequencies.size(), out.data());
        curves[(size_t) u].colour = juce::Colours::darkblue;
        for (size_t i = 0; i < frequencies.size(); ++i)
            curves[(size_t) u].points.push_back ({ frequencies[i], out[i] + (float) u * 0.3f });
        drawn.push_back (&curves[(size_t) u]);
    }
    graph.setDrawn (drawn);
    juce::Image image (juce::Image::ARGB, 900, 300, true);
    for (auto _ : state)
    {
        graph.curvesChanged();
        juce::Graphics g (image);
        graph.paintEntireComponent (g, false);
    }
}
BENCHMARK (GraphRender)->Name ("GraphRender/20curves")->Unit (benchmark::kMicrosecond);

void EditorStep (benchmark::State& state)
{
    Device device;
    FrequencyGraphComponent graph (&device);
    auto filters = unitFilters (0);
    graph.filterSource = [&filters] { return filters; };
    graph.addDataPoints (ResponseCurves::flatCurve());
    for (auto _ : state)
    {
        filters[6].gain = filters[6].gain < -5.0 ? -3.0 : filters[6].gain - 0.1;
        filters[6].calculateCoeff();
        graph.calculateSumCurve();
    }
}
BENCHMARK (EditorStep)->Unit (benchmark::kMicrosecond);

void EditorChange (benchmark::State& state)
{
    Device device;
    FrequencyGraphComponent graph (&device);
    auto filters = unitFilters (0);
    graph.filterSource = [&filters] { return filters; };
    auto measured = ResponseCurves::flatCurve();
    for (size_t i = 0; i < measured.size(); ++i)
        measured[i].measured = 4.0f * std::sin ((float) i * 0.05f);
    graph.addDataPoints (measured);
    graph.setSize (900, 300);
    juce::Image screen (juce::Image::ARGB, 900, 300, true);
    {
        juce::Graphics g (screen);
        graph.paintEntireComponent (g, false);   // the window's first paint
    }
    for (auto _ : state)
    {
        filters[6].gain = filters[6].gain < -5.0 ? -3.0 : filters[6].gain - 0.1;
        filters[6].calculateCoeff();
        graph.calculateSumCurve();
        juce::Graphics g (screen);
        graph.paintEntireComponent (g, false);
    }
}
BENCHMARK (EditorChange)->Unit (benchmark::kMicrosecond);

void WorkerPost (benchmark::State& state)
{
    auto worker = AcousticWorker::shared();
    std::atomic<int> sent { 0 };
    for (auto _ : state)
        worker->post ("level", [&sent] { ++sent; });
    worker->waitUntilIdle();
    state.counters["sent"] = (double) sent.load();
}
BENCHMARK (WorkerPost)->Unit (benchmark::kNanosecond);
} // namespace
