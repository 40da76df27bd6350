#pragma once

#include "CalibrationResultPage.h"

#include <juce_gui_basics/juce_gui_basics.h>

class JobWindow;

// The optimisation window of the woofer-system (LowReach) calibration: the
// local optimiser package's "v_we_cal.sh" run in the work folder with the one
// argument "&", or the cloud LowReach job (after the host's root page
// answered), its step and bar from "we_cal_progress.txt", then the shared
// completion that applies the woofer-system results (a failure is shown
// under "Cloud calibration failed").
class WeCalOptimizationProgressWindow
{
public:
    // Opens the window and starts the run (message thread). `lowReachMode` is
    // the group's mode index 0..4, `recordingCount` the accepted recordings;
    // both matter to the cloud run only.
    static JobWindow* launch (CalibrationResultPage* lowReachPage, int lowReachMode, int recordingCount,
                              bool useLocalOptimiser);

    // The window's content as a run shows it, without starting one: for pictures.
    static std::unique_ptr<juce::Component> picture (double fraction, const juce::String& status);
};
