#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class Device;
class RNXSetup;

// The rules the settings pop-ups share: the digital-group rule, the crossover
// list and its codes, the LFE choice, the subwoofers' way into a group, and
// the refresh of the group-preset page's bass-management controls.
class SettingsRules
{
public:
    // The active group counts as digital when the setup has a group preset
    // and its input mode is 1, or it is 4 and an in-group unit has digital
    // channel A or B selected. Without a setup or a group it is analog.
    static bool groupCountsDigital (const RNXSetup* setup);

    // "Full Band" (id 1), then "50Hz" .. "100Hz" in steps of 5 (ids 2..12).
    static void fillCrossover (juce::ComboBox& combo);
    // Code of the selected item: 1 for "Full Band", 45 + 5 i for index i; 0 when none is selected.
    static int crossoverCode (const juce::ComboBox& combo);
    // Shows a stored code without notification: 1 selects "Full Band",
    // another code the item "<code>Hz", or that text alone when no item has it.
    static void showCrossover (juce::ComboBox& combo, int code);

    // The monitors a subwoofer can be phase-matched with.
    static bool isPhaseMonitorClass (const juce::String& className);

    // The LFE channel the combo shows (its item index), or `stored` when the
    // combo shows nothing: a missing selection never stores -1.
    static int lfeChannel (const juce::ComboBox& combo, int stored);

    // A subwoofer joins or leaves the active group. The first subwoofer of a
    // group that needs no bass management yet brings the group to one global
    // crossover of 85 Hz, but only when it really joined: a unit the class
    // rules keep out changes no crossover.
    static void toggleSubwoofer (RNXSetup& setup, Device& subwoofer);

    // While the group-preset page is on display, it shows the group's
    // bass-management settings again.
    static void refreshBassManagementPage();
};
