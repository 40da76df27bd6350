#pragma once

#include "network/Filter.h"

#include <juce_core/juce_core.h>

class DeviceModel;

// What a filter row shows for its unit's class and filter, and where an edit
// of that filter goes: the label, the slider ranges, whether Q is shown, and
// the model setter with its slot. Class names are compared without regard to
// case.
namespace FilterRowRules
{
struct Range
{
    double min, max;
};

struct Rules
{
    juce::String label;          // translated name, a blank, the number (and "+"); empty for none
    Range frequency { 0.0, 24000.0 };
    Range gain { -20.0, 0.0 };
    Range q { 0.1, 20.0 };
    bool showQ = true;
};

// Two low shelves, two high shelves, then notches (ids 0..3, 4..).
bool isMonitorClass (const juce::String& className);
bool isFirstGenerationMonitor (const juce::String& className);
bool isSubwooferClass (const juce::String& className);   // phase control: exactly these three
bool isWooferExtension (const juce::String& className);

// A row of the acoustic editor for filter of a model of className.
Rules editorRow (const juce::String& className, const Filter& filter);
// A row of the tone-profile page for one of the group's two shelves.
Rules toneRow (const Filter& filter);

// Sends (and stores, unless noStore) one filter to model by its type and the
// class's slots; with a partner (a woofer extension's monitor) the same
// shelf goes to the partner's same slot and a notch to the partner's notch
// slot + 12, with the values as the first model limited them. A type the
// class has no slot for sends nothing. The variables come back limited.
void sendFilter (DeviceModel& model, DeviceModel* partner, const juce::String& className, int id,
                 const juce::String& type, float& frequency, float& gain, float& q, bool noStore);
} // namespace FilterRowRules
