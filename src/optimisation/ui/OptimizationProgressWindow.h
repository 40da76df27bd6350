#pragma once

#include "CalibrationResultPage.h"
#include "calibration/ResponseCurves.h"

#include <juce_gui_basics/juce_gui_basics.h>

class JobWindow;

// The optimisation window of the TuneFit wizard: the local optimiser package's
// "v_stereo.sh" run in the work folder with the loudspeaker count, the
// position count and "&", the live response curve and the optimiser's status
// from "tunefit.txt" once a second, then the shared completion that applies
// the per-unit results ("Local calibration failed" over the optimiser's error).
// The legacy cloud TuneFit run (mode 2) runs in the same window; no choice of
// the wizard leads to it.
class OptimizationProgressWindow
{
public:
    static constexpr int localOptimiser = 1;
    static constexpr int legacyCloud = 2;

    // Opens the window and starts the run for the optimiser mode (message
    // thread): the local optimiser (mode 1) or the legacy cloud run (mode 2);
    // another mode ends at once.
    static JobWindow* launch (CalibrationResultPage* calibratePage, int positionCount, int deviceCount, int optimiserMode);

    // The window's content as a run shows it, without starting one: for pictures.
    static std::unique_ptr<juce::Component> picture (const juce::String& status, const std::vector<myAData>& curve);
};
