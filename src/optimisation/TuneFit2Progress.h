#pragma once

#include "jobs/JobProgress.h"

#include <juce_core/juce_core.h>

// The cloud TuneFit 2 run's progress document ("tornx.json" while the run
// waits): "status"."description" becomes the status line, and
// "status"."currentstate" "1".."5" moves the bar from 0.43 to 0.56 (any other
// state leaves it). A missing file shows "Initializing..."; one that is not a
// JSON object shows an empty line.
namespace TuneFit2Progress
{
void report (const juce::File& file, JobProgress& job);
}
