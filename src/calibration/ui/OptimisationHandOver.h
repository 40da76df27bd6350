#pragma once

#include <functional>

class CalibrateComponent;

// Where a measurement that succeeded goes on: the optimisation windows (the
// local optimiser for mode 1, the cloud for mode 0). The shell installs them;
// tests install recorders. A mode whose window is not installed is logged and
// the user told that this optimisation is not available.
namespace OptimisationHandOver
{
// The page that started the calibration, the positions measured and the
// loudspeakers measured per position.
using Launch = std::function<void (CalibrateComponent& page, int positions, int count)>;

extern Launch local;
extern Launch cloud;

// Message thread.
void launch (CalibrateComponent& page, int positions, int count, int mode);
} // namespace OptimisationHandOver
