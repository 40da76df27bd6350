#pragma once

#include "jobs/JobProgress.h"

#include <juce_core/juce_core.h>

class Device;
class GroupModel;
class MainController;

// The reference-level measurement: one monitor plays its own pink noise while
// the master level is stepped until the adapter's microphone reads the
// target sound pressure level of the group preset twice in a row; from that
// level the group's calibrated reference level follows. Core work of the
// reference-level page's measuring window.
//
// The run measures the setup and group that were current where the user
// pressed Start (the page hands them over): when another setup came in, or
// another group was made active, before the run began, nothing is measured.
// The targets are read from that group (the page writes them first); the
// outcome is stored there, and only while the setup is still the same. While it runs the user's level changes are
// refused (the measuring gate), and the user's master level itself is never
// touched: the loop sends levels of its own. Every wait ends at once on a
// cancel, and the loop has a bound on its passes. However it ends, the end
// steps run: silence, the noise off, solos and mutes cleared, the user's
// level sent again.
class ReferenceLevelRun
{
public:
    // `generation` and `group`: the setup and its group preset where Start was pressed.
    ReferenceLevelRun (MainController& controller, unsigned generation, GroupModel* group);

    enum class Outcome
    {
        noMonitor,    // no monitor of the group can play the noise: nothing was played
        calibrated,
        failed,       // the target cannot be reached, the microphone went, or the passes ran out
        cancelled
    };

    // The worker.
    void run (JobProgress& progress);

    // The monitor classes whose generator plays the noise.
    static bool playsPink (const juce::String& modelClass);
    // The next level towards the target after a reading: up by at most 6 dB
    // (never past 0 dB), down by the whole excess; false when the level may
    // not move that way (too quiet at 0 dB, too loud at -50 dB or below).
    static bool nextLevel (float& level, int reading, int target);
    // The group's calibrated level from the master level that gave the target.
    static float calibratedLevel (float level, int signalLevel, bool kxMonitor);

    struct Report
    {
        juce::String title, message;
        bool warning = false;
    };
    // The alert that ends the run (translated).
    static Report reportFor (Outcome outcome);

    // Passes of the loop before it gives up: readings that keep straddling the
    // target (a fluctuating room) end as a failure, never as an endless loop.
    static constexpr int kMaxPasses = 30;
    static constexpr float kStartLevel = -30.0f;

    Outcome outcome = Outcome::noMonitor;
    float level = kStartLevel;   // the last level the loop sent
    int passes = 0;
    juce::String monitorName;    // the unit that played the noise

private:
    enum class Loop { calibrated, failed, cancelled };
    Device* chooseMonitor();
    Loop loop (JobProgress& progress, int target);
    bool reading (int& spl);
    void poll();
    void setPink (Device* device, bool on);
    // The group's reference-level fields and preset 1, under the controller's lock.
    void store (Outcome result, int signalLevel, int targetLevel, bool kxMonitor);
    void storeLocked (Outcome result, int signalLevel, int targetLevel, bool kxMonitor);

    MainController& controller;
    // The setup and group measured (see MainController::holdsDevice, holdsGroup).
    const unsigned generation;
    GroupModel* const group;
};
