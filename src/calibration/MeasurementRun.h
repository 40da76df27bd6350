#pragma once

#include "RecordingLevel.h"
#include "controller/MeasuringGate.h"
#include "jobs/JobProgress.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

class Device;
class MainController;

// What every measurement runner shares: the countdown, one step's tries
// with the level rule, place states, muting, and the end steps.
//
// It lives for one run on the runner's worker. While it lives the user's
// level changes are refused (the controller's measuring gate). Every wait
// goes through the progress object and ends at once when the user cancels;
// the stop request is looked at before every try and after every wait. The
// controller's lock is taken around one unit's exchanges, never across a wait.
//
// The run silences the units without touching the user's level
// (MASTER_LEVEL_POSITION). However it ends (done, failed, cancelled, an
// exception), finish() runs: every unit it touched gets its generator off,
// its measurement gains, input and the group's settings back
// (MainController::giveBackAfterMeasurement), then the runner's own end step
// (atEnd), the poll runs again and the user's level is sent again.
class MeasurementRun
{
public:
    // `generation`: the setup the run measures, the one current when the user
    // started it (its runner was made then), not when the worker began.
    MeasurementRun (MainController& controller, JobProgress& progress, unsigned generation);
    ~MeasurementRun();

    MeasurementRun (const MeasurementRun&) = delete;
    MeasurementRun& operator= (const MeasurementRun&) = delete;

    bool stopRequested();
    // Waits ms (through the progress object); false when the run must stop.
    bool wait (int ms);
    void status (const juce::String& text);
    void fraction (double proportion);

    // "Measurement starts in n Seconds" for n = 5..1, a second after each;
    // false when the run must stop.
    bool countdown();

    // The device's place state, refreshed (twice around a sweep).
    void setPlace (Device* device, const char* state, int refreshes = 2);
    // The whole system at -130 dB; the user's level stays what it is.
    void mute();
    // A unit the run changes besides its sweeps: the end steps give it back
    // too (the swept units are counted by measure()).
    void touch (Device* device);

    struct Step
    {
        Device* device = nullptr;              // the unit swept
        juce::String waveName;                 // the recording's file name in the work folder
        std::function<bool (float)> sweep;     // the sweep call at a level
        std::function<bool()> stillOk;         // an extra condition on the try (may be empty)
    };
    enum class Result { accepted, failed, stopped };

    // Tries the step until a recording is accepted: at most five tries, 500 ms
    // apart, the level adjusted between them (level is the first try's level
    // and ends as the last try's).
    Result measure (const Step& step, float& level);
    // Tries made by the last measure().
    int lastTries() const { return tries; }

    // A runner's own give-back (what it changed in the group besides the
    // units it touched): part of the end steps, after the units' settings
    // and before the user's level.
    void atEnd (std::function<void()> step);

    // The end steps; idempotent, and run by the destructor when not called.
    void finish();

    MainController& controller;
    // The setup the run measures: a unit of another setup, opened since the
    // user started the run, is never swept, marked or given back.
    const unsigned generation;

private:
    RecordingLevel::Analysis analyseRecording() const;

    JobProgress& progress;
    MeasuringGate::Scope measuring;
    std::vector<Device*> swept;   // every unit touched
    std::function<void()> ownEndStep;
    bool stopped = false;
    bool finished = false;
    int tries = 0;
};
