// The message thread while another thread holds the controller's lock (an
// import or a group change can hold it for seconds): the tray's level panel
// up, announcements of the level, the group and the knob coming every 20 ms
// as such a change sends them (needs an X server: run under xvfb-run).
//
// BM_TrayPanelWhileLockHeld: the longest time between two calls of a 5 ms
//   timer on the message thread over the 3 s the lock is held
//   ("longest_gap_ms"; target: under 50 ms).
#include "jobs/MessageDispatch.h"
#include "Announcements.h"
#include "HeldLock.h"
#include "Heartbeat.h"
#include "LevelLatencyRig.h"
#include "app/InfoPanel.h"
#include "ui/VarkeloLookAndFeel.h"

#include <algorithm>

namespace
{
void BM_TrayPanelWhileLockHeld (benchmark::State& state)
{
    bench::LevelLatencyRig room (8);
    if (! room.ready)
    {
        state.SkipWithError ("the units did not come on line");
        return;
    }
    VarkeloLookAndFeel look { VarkeloLookAndFeel::darkScheme() };
    juce::LookAndFeel::setDefaultLookAndFeel (&look);
    double longest = 0.0;
    for (auto _ : state)
    {
        {
            InfoPanel panel (3600);
            Announcements announcer (*room.controller);
            HeldLock held (room.controller->controllerMutex, std::chrono::seconds (30));
            Heartbeat gaps;
            announcer.startTimer (20);
            MessageDispatch::runFor (3000);
            announcer.stopTimer();
            gaps.stopTimer();
            if (! held.release())
                state.SkipWithError ("the message thread waited for the lock");
            longest = std::max (longest, gaps.longest);
        }
        InfoPanel::deleteAll();
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    state.counters["longest_gap_ms"] = longest;
}
BENCHMARK (BM_TrayPanelWhileLockHeld)->Unit (benchmark::kMillisecond)->Iterations (3);
} // namespace
