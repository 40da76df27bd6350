#pragma once

#include "CalibrationResultPage.h"

#include <juce_gui_basics/juce_gui_basics.h>

class JobWindow;

// The cloud TuneFit 2 optimisation window of the room-calibration wizard:
// the measurements go to the calibration service, the window follows the
// queue and the service's progress, and the result "tornx.json" is applied
// through the shared completion ("TuneFit2 cloud calibration failed" over the
// service's or the run's error).
class TuneFit2ProgressWindow
{
public:
    // Opens the window and starts the run (message thread). `reportRequested`:
    // the room-acoustics report was asked for.
    static JobWindow* launch (CalibrationResultPage* calibratePage, int positionCount, int deviceCount,
                              bool reportRequested);

    // The window's content as a run shows it, without starting one: for pictures.
    static std::unique_ptr<juce::Component> picture (double fraction, const juce::String& status);
};
