#pragma once

#include <juce_core/juce_core.h>

#include <functional>

class Device;

// What a cell of the room grid shows of its unit, copied from the unit when
// the grid refreshes (the controller thread writes the unit; painting reads
// only this copy).
struct TileStatus
{
    enum class Kind { offline, clip, protection, muted, soloed, update, normal };

    bool online = false;
    bool standby = false;
    bool clip = false;
    bool protection = false;
    bool inGroup = false;          // the unit has a model active in the current group
    bool updateAvailable = false;
    int peak = -999;               // the unit's output peak in dB; -999 when it reports none
    juce::String placeState;
    bool soloedByUser = false;     // "soloed" is a solo the user asked for, not a unit left playing
    juce::String pictureKey;       // the drawing of the unit's model family (it may change once the unit answers)

    // The first state that applies, in the order offline, clip, protection,
    // muted, soloed, update available, normal. The badges show what the user
    // did: a unit left playing beside a muted one shows no solo.
    Kind kind() const;
    // The picture is drawn red for clip or protection of a unit in the group.
    bool alarmed() const { return inGroup && (clip || protection); }

    // Reads the unit. The caller holds the controller's lock (or no
    // controller thread runs), so the model and the place state hold still.
    static TileStatus read (Device& device);

    // Whether a firmware update waits for the unit (the firmware tables'
    // lookup on its info line; tests replace it). It is called on the message
    // thread with the controller's lock held: it must not take that lock or
    // reach the network.
    static std::function<bool (Device&)> updateLookup;

    static const char* badgeResource (Kind);
    static juce::String tooltip (Kind);   // translated
};
