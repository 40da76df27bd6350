#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// The measurement microphone's correction files ("Varkelo6800A" + serial +
// ".txt" in the "Microphones" folder): which serial names which file, and the
// correction value at 1 kHz that the adapter applies.
namespace MicCorrectionFiles
{
// "0" reads as "000000" and "1" as "000001"; anything else is kept.
juce::String normalised (const juce::String& serial);

// Six letters or digits: the only serials that may name a file or go into an address.
bool isUsableSerial (const juce::String& serial);

juce::String fileName (const juce::String& serial);

// The serial read as a number: its leading decimal digits ("0150000x" gives
// 150000; " 150000" and "+150000" give 0, as does a serial without a leading
// digit). Digits past the twelfth are not read.
juce::int64 serialNumber (const juce::String& serial);

// The serial whose file the calibration uses when the microphone's own is
// missing: "000000" for serials 100000..204481 (read by serialNumber),
// "000001" for any other.
juce::String fallbackSerial (const juce::String& serial);

// Copies the serial's file from the desktop into the "Microphones" folder
// unless it is there already (a symbolic link at its name is replaced); true
// when it exists there afterwards. A serial that fails isUsableSerial names
// no file: false.
bool copyFromDesktop (const juce::String& serial, const juce::File& microphones, const juce::File& desktop);

// A downloaded correction file worth keeping: not empty.
bool isUsableDownload (const juce::File& file);

// The largest correction at 1 kHz, either way, that a file may give. A
// measurement microphone's correction is a matter of a few decibels; the
// bound lies far beyond any microphone's and keeps the readings built on it
// (whole decibels added as int) far from any overflow.
constexpr double kMaxCorrectionDb = 50.0;

// After ten header lines, the fifth value of the first of the next 250 lines
// whose first value is 1000 Hz or more (0 when it has no fifth); nothing when
// no line qualifies, the file cannot be read, or the value is not a number
// within kMaxCorrectionDb (the file is refused, with a log line).
std::optional<double> correctionAt1k (const juce::File& file);
} // namespace MicCorrectionFiles
