#pragma once

#include "UnitTable.h"

#include <juce_core/juce_core.h>

#include <vector>

class Device;
class GroupModel;

// The woofer-system optimiser's configuration, "we_cal_config.txt" in the
// work folder (a JSON document despite its name): the active group's
// bass-extension mode and crossover limits, the microphone, and the pairs of
// woofer extension and main unit with the woofer extension's sweep level,
// mirrored couples next to each other, then a placeholder pair and a
// placeholder entry.
namespace WooferCalConfig
{
constexpr const char* kFileName = "we_cal_config.txt";

// The document for the units of the setup (in list order) and the active
// group. Sets pairWritten for each mirrored partner it lists; reads the sweep
// levels by list index.
juce::var build (const std::vector<Device*>& devices, const GroupModel& group, const juce::String& micSerial,
                 UnitTable<bool>& pairWritten, const UnitTable<int>& sweepLevels);

// Replaces the file with the document; false when it could not be written.
bool write (const juce::File& file, const juce::var& document);
} // namespace WooferCalConfig
