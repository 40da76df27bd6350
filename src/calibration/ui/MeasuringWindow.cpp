#include "MeasuringWindow.h"

#include "jobs/ScaledProgress.h"
#include "ui/JobWindow.h"

namespace MeasuringWindow
{
double waitScale = 1.0;

void launch (Run run, Done done)
{
    JobWindow::Options options;
    options.title = TRANS ("Measuring");
    options.bar = JobWindow::Bar::determinate;
    options.withCancel = true;
    options.firstStatus = TRANS ("Preparing...");
    JobWindow::launch (
        options,
        [run = std::move (run), scale = waitScale] (JobControl& job) {
            ScaledProgress progress (job, scale);
            run (progress);
            // One decision with the hand-over: a Cancel that came first is
            // honoured, and none is taken after this answer.
            return juce::String (job.handOver() ? "" : "cancelled");
        },
        [done = std::move (done)] (const juce::String& result) { done (result == "cancelled"); });
}
} // namespace MeasuringWindow
