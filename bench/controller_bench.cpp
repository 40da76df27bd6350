// Level-change latency while the controller polls 123 units over a modelled
// USB bus: the time from MainController::sendVolume to the level frame in the
// simulator's frame log, over a few hundred level changes at random moments
// of the poll cycle. Argument: microseconds per report on the bus.
//
//   p50_ms, p99_ms, max_ms  the latency figures
//   unit_polls              unit polls seen while measuring (the poll really ran)
#include "PollRig.h"

namespace
{
void BM_LevelChangeDuringPoll (benchmark::State& state)
{
    bench::PollRig rig;
    if (! rig.ready)
    {
        state.SkipWithError ("the units did not come on line");
        return;
    }
    rig.measureLevelLatency (state, [&rig] (float level) { rig.controller->sendVolume (level); });
}
BENCHMARK (BM_LevelChangeDuringPoll)->Unit (benchmark::kMillisecond)->Iterations (1)->Arg (1000)->Arg (125);
} // namespace
