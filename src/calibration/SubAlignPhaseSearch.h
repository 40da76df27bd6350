#pragma once

#include "jobs/JobProgress.h"

#include <juce_core/juce_core.h>

#include <vector>

class Device;
class MainController;

// The subwoofers' phase alignment: for every subwoofer of the active group
// preset in turn, it and its partner monitor (the serial its model keeps) are
// the only units that play the alignment tone, the subwoofer's phase is
// stepped through 25 values from -180 to 180 degrees, and the phase at which
// the microphone hears the least (the two cancelling) is turned by 180
// degrees and stored in the subwoofer's model. Core work of the SubAlign
// page's measuring window.
//
// Runs on the job's worker, never on the message thread. While it runs the
// user's level changes are refused (the measuring gate). Every wait goes
// through the progress object and ends at once on a cancel; the stop request
// is looked at before every step. The controller's lock is taken around the
// units' exchanges, never across a wait (a phase change's two pauses
// included), so a poll step or a page's work goes in between. However the search ends (done,
// cancelled, an exception), its end steps run: the partner's stored input
// back, both generators off, the subwoofer's stored phase and delay sent
// again when its search did not finish, solos and mutes cleared, the system
// at -130 dB.
class SubAlignPhaseSearch
{
public:
    explicit SubAlignPhaseSearch (MainController& controller);

    enum class Outcome
    {
        completed,
        cancelled
    };

    // The worker.
    void run (JobProgress& progress);

    // The phases tried, in order: -180, -165, ..., 180.
    static constexpr int kSteps = 25;
    static constexpr int kFirstPhase = -180;
    static constexpr int kStepDegrees = 15;
    // How long the tone settles at each phase before the microphone is read.
    static constexpr int kSettleMs = 2500;
    // The pauses of a phase change: after quietening the pair, after re-arming the tone.
    static constexpr int kPhasePauseMs = 150;
    static int phaseAt (int step) { return kFirstPhase + kStepDegrees * step; }

    // The phase stored for the quietest phase found: turned by 180 degrees
    // into -180..180, except against a "6220A" monitor of a build below 1676,
    // whose generator already plays the tone turned.
    static int turned (int quietest, const juce::String& partnerModel, int partnerBuild);
    // A unit's firmware build: its identity's build field as a number (0 when none).
    static int buildOf (const Device& unit);
    // SubwooferGen1 and KXSubwooferGen1 feed their partner on digital channel A
    // (input 1); the others on the analog input (4).
    static int partnerInputFor (const juce::String& subwooferClass);
    // Every subwoofer of the group has a partner: the first unit with the
    // serial its model keeps is on line and in the group. False without any
    // unit. The controller's lock is held by the caller.
    static bool pairsReady (const std::vector<Device*>& devices);
    // The microphone's level in whole dBFS from the adapter's RMS reading.
    static int levelOf (int rms);

    struct Pair
    {
        juce::String subwoofer, monitor;   // serials
        int quietest = kFirstPhase;        // the phase with the lowest reading
        int stored = 0;                    // the phase stored in the subwoofer's model
        std::vector<int> levels;           // the reading at each phase tried
    };

    Outcome outcome = Outcome::completed;
    int subwoofers = 0;           // the qualifying subwoofers counted
    std::vector<Pair> pairs;      // the pairs aligned, in order

private:
    struct Current;
    std::vector<Device*> qualifyingSubwoofers();
    Device* partnerOf (Device* subwoofer);
    bool alignPair (class MeasurementRun& run, int index, Device* subwoofer);
    void preparePair (Device* subwoofer, Device* partner);
    void endPair (Current& current, bool finished);
    bool setPhase (class MeasurementRun& run, Current& current, int phase);
    int readLevel();

    MainController& controller;
    // The setup searched: the one current when the search was made (when the
    // user started it; see MainController::holdsDevice).
    const unsigned generation;
};
