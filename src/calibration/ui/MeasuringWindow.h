#pragma once

#include "jobs/JobProgress.h"

#include <juce_core/juce_core.h>

#include <functional>

// What the calibration wizard's measuring windows share: the job window
// titled "Measuring" with a bar and Cancel, whose run's waits (countdowns,
// pauses between tries) are scaled by `waitScale`. The window never kills its
// worker: a Cancel makes the run's waits return and the run ends on its own,
// with its end steps.
namespace MeasuringWindow
{
// The product keeps 1; tests shorten the waits.
extern double waitScale;

using Run = std::function<void (JobProgress& progress)>;
// On the message thread once the run has ended; true when the user pressed
// Cancel (also after the last step: then nothing goes on).
using Done = std::function<void (bool userCancelled)>;

// Opens the window and starts the run (message thread).
void launch (Run run, Done done);
} // namespace MeasuringWindow
