#pragma once

#include "MeasuringWindow.h"

#include <juce_core/juce_core.h>

class CalibrateComponent;
class TuneFitMeasurementRun;

// The measuring window of the room calibration: one microphone position
// measured by TuneFitMeasurementRun in the measuring window (MeasuringWindow) ("Measuring", the
// countdown and each loudspeaker's status, a determinate bar, Cancel). The
// window never kills its worker; however the run ends its end steps put the
// system back to silence with every generator off. When every loudspeaker
// was measured it hands over to the optimisation (OptimisationHandOver), or
// in MultiPoint mode first asks whether to measure one more position.
namespace MeasurementProgressWindow
{
// The measuring windows' one scale of their runs' waits (tests shorten them).
inline double& waitScale = MeasuringWindow::waitScale;

// Starts the measurement of `position` for the page (message thread).
void launch (CalibrateComponent& page, int position, int pointMode, int mode);

// What the window does when its run has ended (message thread); the page
// may have gone.
void completed (const TuneFitMeasurementRun& run, bool userCancelled, CalibrateComponent* page);
} // namespace MeasurementProgressWindow
