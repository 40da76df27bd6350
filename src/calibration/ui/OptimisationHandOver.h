#pragma once

class CalibrateComponent;
class CalibrationResultPage;

// Where a measurement that succeeded goes on: the optimisation windows (the
// local optimiser for mode 1, the cloud for mode 0; for the woofer systems
// the page's choice), the route's makers of other folders (WizardRoute). A
// window that is not installed is logged and the user told that this
// optimisation is not available.
namespace OptimisationHandOver
{
// The page that started the calibration, the positions measured and the
// loudspeakers measured per position. Message thread.
void launch (CalibrateComponent& page, int positions, int count, int mode);

// The woofer-system measurement's hand-over: the page that started it, the
// group's woofer-system mode and the recordings accepted (the front woofer's
// not counted), to the local optimiser or the cloud. Message thread.
void launchWooferSystem (CalibrationResultPage& page, int mode, int recordings, bool local);
} // namespace OptimisationHandOver
