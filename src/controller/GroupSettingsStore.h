#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

class Adapter;
class Device;
class DeviceModel;
class MainController;

// Writes the active group's acoustic settings and the standalone options into
// the memory of the units active in the group and into the adapter, or clears
// what the units hold (factory reset). It runs beside the message thread: the
// passes are paced (50 ms per unit, 100 ms per stored-switch read) and take
// seconds on a large room.
//
// It works on the units and models of the active group captured when a pass
// begins (under the controller's lock), so a group change during a pass
// neither redirects it nor hands it a model of another group. The
// controller's lock is taken only around one unit's exchanges, never across
// a pause nor around a level send; after every gap the pass looks at the
// setup's generation first: a pass asked for one setup stops once another
// took its place (and gives back the level), and a model whose group was
// deleted meanwhile is left out.
class GroupSettingsStore
{
public:
    struct Options
    {
        float startupLevel = 0.0f;   // dB
        int rsmDelay = -1;           // minutes, -1 never sleep
        int rsmSensitivity = 0;      // 0 high, 1 medium, 2 low
        int ledDisable = 0;          // 1 LEDs off
        int inputMode = 3;           // 1 analog, 2 digital, 3 automatic
        float systemSensitivity = 0.0f;
    };

    // What became of one unit active in the group.
    struct UnitOutcome
    {
        juce::String name;
        bool done = false;
        juce::String reason;   // empty when done
    };

    struct Result
    {
        bool ok = false;
        bool adapterStored = false;   // the store only
        int storedSwitchesOff = 0;    // the store only
        std::vector<UnitOutcome> units;
        // Another setup came in before the pass was over: it stopped there.
        bool setupReplaced = false;
    };

    // `generation` is the controller's setupGeneration of the setup the user
    // asked for the pass in (read on the message thread).
    GroupSettingsStore (MainController& controller, unsigned generation);

    // Both passes, the adapter and the stored-switch pass. On failure the
    // master level the user had is sent again; on success the caller
    // re-applies the group, which restores it.
    Result store (const Options& options);
    // The two factory-reset passes; the master level is restored at the end.
    Result factoryReset();

    // Milliseconds of the fixed pauses (tests shorten them).
    double pauseScale = 1.0;

    // The units that failed, one line each ("name: reason").
    static juce::String failedUnits (const Result& r);

private:
    struct Unit
    {
        Device* device = nullptr;
        DeviceModel* model = nullptr;   // its model in the captured group; null when none
        bool kx = false;
    };

    // Controller's lock held: whether the setup is still the one asked for
    // (false, noted in the result, once it was replaced); whether the unit's
    // model still belongs to one of its groups.
    bool current (Result& r) const;
    bool holds (const Unit& u) const;
    bool captureUnits (Result& r);
    void pause (int ms) const;
    void stayOnline();
    bool storeToAdapter (float startupLevel);
    void storeUnit (const Unit& u, const Options& o, UnitOutcome& out);
    void setStoredInput (const Unit& u, int inputMode);
    void resetUnit (const Unit& u, UnitOutcome& out);
    void restoreLevel();

    MainController& controller;
    const unsigned generation;
    std::vector<Unit> units;
};
