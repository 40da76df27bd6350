#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The MIDI command log's texts: the time code of a message and the
// description of what it is.
namespace MidiMessageText
{
// "hh:mm:ss.mmm" of the seconds since the given start, hours counted mod 24.
juce::String timeCode (double secondsSinceStart);

// "Note on C3", "Channel: 1, CC: 20, Value: 127", ... (note 60 is C3).
juce::String describe (const juce::MidiMessage& message);
} // namespace MidiMessageText
