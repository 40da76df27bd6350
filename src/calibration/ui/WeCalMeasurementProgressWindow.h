#pragma once

class WeCalComponent;
class WeCalMeasurementRun;

// The measuring window of the woofer-system calibration: the woofer systems
// measured by WeCalMeasurementRun in the measuring window (MeasuringWindow:
// the countdown and each step's status, Cancel). However the run ends, its
// end steps put the woofer extensions' measurement gains back and the system
// at -130 dB before anything goes on. When every pair was measured it hands
// over to the woofer-system optimisation (OptimisationHandOver) with the
// page's choice of the local optimiser or the cloud.
namespace WeCalMeasurementProgressWindow
{
// Starts the measurement for the page (message thread).
void launch (WeCalComponent& page, bool localOptimiser);

// What the window does when its run has ended (message thread); the page
// may have gone.
void completed (const WeCalMeasurementRun& run, bool userCancelled, WeCalComponent* page, bool localOptimiser);
} // namespace WeCalMeasurementProgressWindow
