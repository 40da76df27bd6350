#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

class Device;
class DeviceModel;
class GroupModel;
class RNXSetup;
class vrkVNetEngine;

// Brings the optimisers' results into the active group preset and the units:
// the local optimiser's per-unit files, the cloud's "tornx.json" and the
// woofer-system results. Units are visited in the setup's order, with a
// stay-online broadcast between them so nobody drops off the network during
// the long sequence.
//
// The caller holds the controller's lock for the whole import (the models
// exchange frames with their units on the caller's thread).
//
// An import that takes no unit's result changes nothing: no calibration
// stamp, no alignment, no levels, nothing sent. Units without a readable
// result are counted and named in the outcome and the log.
class CalibrationImport
{
public:
    struct Outcome
    {
        int applied = 0;                // units (or entries) whose result was taken
        juce::StringArray missing;      // serials of imported units without a usable result
        juce::String failure;           // why nothing was applied; empty on success
        bool ok() const { return applied > 0; }
        // Why the result cannot be applied; empty when it can.
        juce::String refusal() const { return ok() ? juce::String() : failure; }
    };

    CalibrationImport (RNXSetup& setup, vrkVNetEngine* engine, const juce::File& workFolder);

    // What an import may change in the active group, noted before it runs so
    // that a result which cannot be kept is given back: the group's
    // calibration texts and system delay, and each model's settings as the
    // setup file holds them.
    struct Undo
    {
        GroupModel* group = nullptr;
        juce::String calibratedBy, calibrated;
        int videoDelay = 0;
        std::vector<std::pair<DeviceModel*, juce::MemoryBlock>> models;
    };
    Undo note();
    // Puts back what `note` found into the group it noted, whichever group is
    // active now (a group change may have come in since), and into its models
    // still there; while that group is the active one, every unit of the
    // group is sent its settings again (another active group's settings stay
    // on the units). False, nothing changed, when the group is no longer one
    // of the setup's.
    bool giveBack (const Undo& undo);

    // Where the per-unit "<serial>.txt" files came from: the local optimiser
    // or the legacy cloud run (which leaves the same files); the log says which.
    enum class Origin { local, cloud };

    // The per-unit "<serial>.txt" files: each unit's result, then the
    // alignment of the times of flight, the mirrored pairs, the levels and
    // "tunefit_levels.txt"; every imported unit's settings are sent again.
    Outcome setTuneFitValues (Origin origin = Origin::local);
    // What `setTuneFitValues` would apply, without applying anything: the
    // legacy cloud run reads its results before it reports completion.
    Outcome checkTuneFitValues();
    // The cloud result: each "speaker" entry whose "uid" names an imported
    // unit goes to that unit's model (entries in file order, so a later entry
    // for the same unit wins), then the mirrored pairs and the levels.
    Outcome setTuneFit2Values (const juce::File& json);
    // What `setTuneFit2Values` would apply, without applying anything: the
    // cloud run reads and checks its result before it reports completion.
    Outcome checkTuneFit2Values (const juce::File& json);
    // The woofer-system results: each woofer extension in the group takes the
    // group's mode and upper crossover and its "<serial>_WS.txt", its main
    // monitor "<main serial>_Main.txt"; every unit of the group is sent again.
    Outcome setWooferExtensionCalValues();
    // What `setWooferExtensionCalValues` would take, without changing or
    // sending anything: each file read as the unit's reader reads it.
    Outcome checkWooferExtensionCalValues();

    // Mirrored partners whose delays differ by at most 0.27 ms both take the smaller.
    void checkSymmetricalEQTOF();
    // Subwoofers sharing a subwoofer group gain an allowance for their number;
    // levels become attenuations below the quietest unit; writes "tunefit_levels.txt".
    void calculateLevels();

    // A unit that takes TuneFit results: a model in the group, and neither a
    // digital interface nor a woofer extension.
    static bool isImported (const Device& d);
    // The allowance of N subwoofers sharing a subwoofer group (dB).
    static double subwooferGroupAllowance (int count);

    static constexpr const char* kLevelsFile = "tunefit_levels.txt";

private:
    void stayOnline();
    void stampGroup (GroupModel& group);
    void alignTimesOfFlight();
    void resendImported();
    // Every unit of the group sent its settings again (woofer extensions and
    // digital interfaces included), with the stay-online broadcasts around.
    void resendGroup();
    void writeLevelsFile();
    static void logOutcome (const char* what, const Outcome& o);
    // The cloud result's entries matched against the imported units.
    Outcome matchTuneFit2 (const juce::File& json, juce::Array<juce::var>& entries);
    // Every imported unit's "<serial>.txt" read whole (empty: no usable result), in the setup's order.
    Outcome readTuneFitResults (std::vector<juce::MemoryBlock>& results);
    // The group's woofer extensions in the setup's order, each with its main
    // monitor (nullptr when the setup has none of its serial).
    void forEachWooferExtension (const std::function<void (Device& extension, DeviceModel* main, const juce::String& mainSerial)>& visit);

    RNXSetup& setup;
    vrkVNetEngine* engine;
    juce::File workFolder;
};
