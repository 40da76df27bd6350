#pragma once

#include "jobs/JobProgress.h"

#include <juce_core/juce_core.h>

class Device;
class MainController;
class MeasurementFiles;

// The room-calibration measurement of one microphone position: every
// loudspeaker of the active group preset is swept and recorded in turn, each
// accepted recording handed to the exchange files. Core work of the
// measuring window; the window shows the outcome from the fields below.
class TuneFitMeasurementRun
{
public:
    TuneFitMeasurementRun (MainController& controller, MeasurementFiles& files, int position, int pointMode,
                           int mode);

    // The worker: countdown, then one device after another. Returns when done,
    // failed or cancelled; the system is left at -130 dB in every case.
    void run (JobProgress& progress);

    // "<serial>.wav" at the primary position, "<serial>_<n>.wav" at optional position n.
    static juce::String recordingName (Device& device, int position);
    // Monitors and subwoofers are measured; digital interfaces, woofer
    // extensions and unknown units only take part in the place states.
    static bool isMeasured (const juce::String& modelClass);

    const int position;
    const int pointMode;   // 0 SinglePoint, 1 MultiPoint
    const int mode;        // 0 cloud, 1 local optimiser
    // The setup measured: the one current when the run was made (when the
    // user started it); another opened before the worker begins is not measured.
    const unsigned generation;
    int deviceCount = 0;
    int measuredCount = 0;
    bool stopRequested = false;   // a loudspeaker failed its last try
    bool cancelled = false;       // the user cancelled

private:
    MainController& controller;
    MeasurementFiles& files;
};
