#pragma once

#include <juce_core/juce_core.h>

class Device;

// The local optimiser's list of accepted measurements, "stereo.txt" in the
// work folder. Each hand-over appends two lines: the measured unit, then its
// mirrored partner (or the unit again when it is calibrated alone). A line
// is eight fields, each followed by a tab, ended by CR LF:
// recording, optimiser model, "0001", "0001", microphone serial, response
// file, sweep level, model + "_" + name.
namespace StereoList
{
constexpr const char* kFileName = "stereo.txt";

// The model name the optimiser knows for a unit's model text.
juce::String optimiserModel (const juce::String& model);

// A level as the optimiser reads it: at most six significant digits, no
// trailing zeros (-6, -12.5).
juce::String levelText (double dB);

// One line for the unit measured at `position` (0 the primary position).
juce::String line (Device& device, int position, double level, const juce::String& micSerial);

// Appends the lines of one hand-over (a unit and its partner) to the file.
// The file is replaced whole (old content and the new lines) so that it never
// holds one line of a pair or half a line. False when it could not be read or
// written; it then stays as it was.
bool append (const juce::File& file, const juce::String& lines);
} // namespace StereoList
