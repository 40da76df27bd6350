// The main control panel with 123 units on a 7-ring grid, the controller
// polling them on the simulated network (needs an X server: run under xvfb-run).
//
// BM_PanelRefreshAndRepaint: one periodic refresh of the panel plus a full
//   repaint of it, on the message thread (target: at most 4 ms).
// BM_SliderToLevelFrame: from a move of the level slider to the level frame
//   on the network while the poll runs (target: within one report time).
//   Argument: microseconds per report on the bus.
#include "jobs/MessageDispatch.h"
#include "app/MonitorControllerComponent.h"
#include "LevelLatencyRig.h"
#include "ui/VarkeloLookAndFeel.h"
#include "setup_pages/CustomHexLayoutComponent.h"

namespace
{
struct PanelRig
{
    bench::LevelLatencyRig poll { 123, true, 7 };
    VarkeloLookAndFeel look { VarkeloLookAndFeel::darkScheme() };
    std::unique_ptr<MonitorControllerComponent> panel;

    PanelRig()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&look);
        panel = std::make_unique<MonitorControllerComponent>();
        panel->setSize (900, 548);
    }

    ~PanelRig()
    {
        panel.reset();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    int shownUnits() const
    {
        int n = 0;
        for (auto& ring : panel->layoutView->cells)
            for (auto& cell : ring)
                n += cell->getDevice() != nullptr ? 1 : 0;
        return n;
    }
};

void BM_PanelRefreshAndRepaint (benchmark::State& state)
{
    PanelRig rig;
    if (! rig.poll.ready || rig.shownUnits() != 123)
    {
        state.SkipWithError ("the units are not all on the grid");
        return;
    }
    juce::Image image (juce::Image::ARGB, 900, 548, true);
    for (auto _ : state)
    {
        rig.panel->timerCallback();
        juce::Graphics g (image);
        rig.panel->paintEntireComponent (g, true);
    }
    state.counters["units_shown"] = rig.shownUnits();
}
BENCHMARK (BM_PanelRefreshAndRepaint)->Unit (benchmark::kMillisecond)->MinTime (2.0);

void BM_SliderToLevelFrame (benchmark::State& state)
{
    PanelRig rig;
    if (! rig.poll.ready)
    {
        state.SkipWithError ("the units did not come on line");
        return;
    }
    rig.poll.measureLevelLatency (
        state,
        [&rig] (float level) { rig.panel->masterSlider.setValue (level, juce::sendNotificationSync); },
        [] { MessageDispatch::runFor (1); });
}
BENCHMARK (BM_SliderToLevelFrame)->Unit (benchmark::kMillisecond)->Iterations (1)->Arg (1000)->Arg (125);
} // namespace
