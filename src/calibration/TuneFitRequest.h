#pragma once

#include <juce_core/juce_core.h>

class Device;

// The cloud optimiser's request, "totunefit.json" in the work folder: a header
// written once per run (setup, group, room, microphone, version, date and
// time, "nmultipoint") and one entry per unit measured at the primary
// position, kept sorted by the units' "sympair" class. Written by the
// framework's multi-line JSON writer.
namespace TuneFitRequest
{
constexpr const char* kFileName = "totunefit.json";

// What the header says, taken when the file is created.
struct Header
{
    juce::String setupName, groupName, groupDescription;
    double roomLength = 0, roomWidth = 0, roomHeight = 0;
    juce::String micSerial, version;
    juce::Time time;
};

// A unit's entry at the given sweep level.
juce::var speaker (Device& device, double level);

// Orders the entries by "sympair" 1..100, keeping the order within a class;
// 0, absent and other values go last in their previous order.
void sortBySympair (juce::Array<juce::var>& speakers);

// Adds one measurement to the file: reads the file (an unreadable file or one
// that is not a JSON object starts a new document with `header`), sets
// "nmultipoint" for a position above 0, adds the unit's entry (speaker()) at
// position 0, re-sorts and writes the whole file anew. False when it could not
// be written; the previous file then stays as it was.
bool add (const juce::File& file, const Header& header, const juce::var& entry, int position);
} // namespace TuneFitRequest
