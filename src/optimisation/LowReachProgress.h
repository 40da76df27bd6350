#pragma once

#include "jobs/JobProgress.h"

#include <juce_core/juce_core.h>

// One reading of the woofer-system optimiser's progress file
// ("we_cal_progress.txt", a JSON object): the current step, the step count,
// the step's name and the bar's position. A missing, half-written or
// unparsable file, or one without a current step, shows nothing new.
struct LowReachProgress
{
    bool hasStep = false;
    juce::String currentStep, totalSteps, stepName;
    double fraction = 0.0;   // "StepPercent" / 100, 0 when absent

    static constexpr const char* kFileName = "we_cal_progress.txt";

    static LowReachProgress read (const juce::File& file);

    // Shows one reading in the window: "Step  c/t : name" and the bar, or
    // "Initializing..." with the bar left where it was.
    static void report (const juce::File& file, JobProgress& job);
};
