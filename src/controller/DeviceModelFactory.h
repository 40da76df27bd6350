#pragma once

#include "network/DeviceModel.h"

#include <memory>

// Which device-model class stands for a unit: by the unit's model string (a
// device joining a group), by a section's class name (reading a setup file),
// and the class-by-class clone of a model for another group preset.
namespace DeviceModelFactory
{
// AES/EBU channels a new model is given, by family.
enum class Channels
{
    unset,          // the class keeps its own
    firstDefault,   // the device's first default channel, 0, 0, 0
    none0000,       // 0, 0, 0, 0
    all3,           // 3, 3, 3, 3
    first3          // 3, 0, 0, 0
};

struct Choice
{
    std::unique_ptr<DeviceModel> model;
    Channels channels = Channels::unset;
    bool recognised = false;
};

// Exact, case-sensitive model strings; anything else is an unrecognised unit.
Choice forModelString (const juce::String& modelString);

// Class names compared without regard to letter case; anything else is an
// unrecognised unit.
std::unique_ptr<DeviceModel> forClassName (const juce::String& className);
// The same for a class name as read from a setup file, without making a string of it.
std::unique_ptr<DeviceModel> forClassName (const SetupField& className);

// A new model of the source's class for another group preset; full false gives
// the class's constructed acoustic settings for everything it does not keep.
std::unique_ptr<DeviceModel> clone (const DeviceModel& source, bool full);
} // namespace DeviceModelFactory
