#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// The application's log "rnx4.log": plain UTF-8 lines ending in CR LF, kept to
// its last 1,000,000 bytes (cut at a line break) at every start, and opened
// with a banner of an empty line, 58 asterisks, "RNX4 starting..." and
// "Log started: " with the local date and time.
namespace LogFile
{
constexpr juce::int64 maxInitialSize = 1000000;
constexpr const char* welcome = "RNX4 starting...";

// Trims the file, creates it and its folder when missing, and writes the banner.
std::unique_ptr<juce::FileLogger> open (const juce::File& file);

// Local date and time as the banner and the shutdown line write it.
juce::String timeText (juce::Time t);
} // namespace LogFile
