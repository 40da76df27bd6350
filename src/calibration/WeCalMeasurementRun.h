#pragma once

#include "jobs/JobProgress.h"

#include <juce_core/juce_core.h>

class Device;
class MainController;
class MeasurementFiles;
class MeasurementRun;

// The woofer-system measurement: for every woofer extension of the active
// group that is on line, one or two sweeps of the woofer extension (by the
// group's bass-extension mode) and one of each monitor paired with it, the
// configuration file rewritten after every accepted recording. Core work of
// the woofer-system measuring window, which shows the outcome from the
// fields below.
class WeCalMeasurementRun
{
public:
    WeCalMeasurementRun (MainController& controller, MeasurementFiles& files);

    void run (JobProgress& progress);

    enum class StepKind { frontWoofer, backWoofer, wholeSystem, pairedMonitor };
    // The recording's name for a step: the woofer extension's serial with
    // "_0F0", "_0B0" or "_<mode>W0", the monitor's serial with "_0X0".
    static juce::String recordingName (StepKind kind, const juce::String& serial, int mode);
    // What the window shows while a step runs: the sweep and the unit's name.
    static juce::String statusFor (StepKind kind, const juce::String& unitName);

    int mode = 0;                 // the group's bass-extension mode, read at the start
    int acceptedCount = 0;        // accepted recordings other than the front woofer's
    bool measurementFailed = false;
    bool cancelled = false;
    float sweepLevel = 0.0f;
    // The setup measured: the one current when the run was made (when the
    // user started it); another opened before the worker begins is not measured.
    const unsigned generation;

private:
    // One step with its tries; nothing when an earlier step failed or the run stops.
    // Before it the window shows which sweep of which unit runs, and the bar
    // how many of the run's steps are done.
    void step (MeasurementRun& measurement, StepKind kind, Device* swept, Device* woofer);
    int stepsDone = 0, stepsPlanned = 0;

    MainController& controller;
    MeasurementFiles& files;
};
