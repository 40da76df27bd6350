#pragma once

#include <juce_core/juce_core.h>

// The texts of the device information pop-up, from the values it reads. Pure
// functions, so that each table of values and texts is tested on its own.
namespace DeviceInfoTexts
{
// What one refresh reads of a unit, taken on the message thread.
struct Reading
{
    bool secondGeneration = false;   // the classes whose poll reports levels and temperature
    bool online = false;             // the unit holds a network address now
    int temperature = 0;
    int inputLevel = -130;
    int outputPeak = -999;           // Device::getDAPeak
    bool clipped = false;
    bool protection = false;
    juce::String placeState;
    bool hasDips = false;
    int storedDip = -1;              // DeviceModel::readStoredDip: 1 on, 0 off, -1 not read
};

struct Refreshed
{
    juce::String status, storedSwitch, inputLevel, outputPeak, temperature;
};

// The poll's level of a value never reported (a signed byte cannot hold it).
constexpr int kNoLevel = -130;

Refreshed refreshed (const Reading& r);

// A place state in the user's words (translated): "Not placed", "Normal",
// "Soloed", "Muted", "Not in group", "In group", "Placed", "Identifying".
juce::String placeState (const juce::String& state);
// "none", "Dig.A", ... "Analog + Dig.A+B"; empty for a code outside 0..7.
juce::String inputs (int code);
// "Full Band" for 1, "85Hz / A-HP" for 0, else the crossover in Hz.
juce::String crossover (int code);
// The woofer extension's crossover: "Full Band" for 1, else in Hz.
juce::String bassExtensionCrossover (int code);
// The placement mode's name (translated); "N/A" for an unknown mode.
juce::String placementMode (int mode);
// Six significant digits without trailing zeros: 87.5, 100, 93.25.
juce::String quality (float percent);
} // namespace DeviceInfoTexts
