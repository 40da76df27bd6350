/*
 * Turns a MIDI message and its time into the texts of the command log. The two functions keep no
 * state and don't depend on each other.
 */
#include "MidiMessageText.h"

namespace MidiMessageText
{
juce::String timeCode (double t)
{
    // A time before the start shows as 00:00:00.000.
    t = juce::jmax (0.0, t);
    const auto whole = (juce::int64) t;
    // Fractions are cut, not rounded: 3725.5 gives 01:02:05.500. After 90000 seconds, 25 hours,
    // the text is back at 01:00:00.000.
    return juce::String::formatted ("%02d:%02d:%02d.%03d", (int) ((whole / 3600) % 24), (int) ((whole / 60) % 60),
                                    (int) (whole % 60), (int) (((juce::int64) (t * 1000.0)) % 1000));
}

juce::String describe (const juce::MidiMessage& m)
{
    const auto noteName = [] (int note) { return juce::MidiMessage::getMidiNoteName (note, true, true, 3); };

    if (m.isNoteOn())
        return "Note on " + noteName (m.getNoteNumber());
    // A note-on with velocity 0 lands here, as JUCE counts it as a note-off.
    if (m.isNoteOff())
        return "Note off " + noteName (m.getNoteNumber());
    if (m.isProgramChange())
        return "Program change " + juce::String (m.getProgramChangeNumber());
    if (m.isPitchWheel())
        return "Pitch wheel " + juce::String (m.getPitchWheelValue());
    if (m.isAftertouch())
        return "After touch " + noteName (m.getNoteNumber()) + ": " + juce::String (m.getAfterTouchValue());
    if (m.isChannelPressure())
        return "Channel pressure " + juce::String (m.getChannelPressureValue());
    // This and the next test must come before isController(): both messages are controller
    // messages too and would be logged as plain CC lines.
    if (m.isAllNotesOff())
        return "All notes off";
    if (m.isAllSoundOff())
        return "All sound off";
    if (m.getRawDataSize() > 0 && m.getRawData()[0] == 0xFF)
        return "Meta event";
    if (m.isController())
        return "Channel: " + juce::String (m.getChannel()) + ", CC: " + juce::String (m.getControllerNumber())
               + ", Value: " + juce::String (m.getControllerValue());
    return "Channel: " + juce::String (m.getChannel()) + " "
           + juce::String::toHexString (m.getRawData(), m.getRawDataSize(), 1);
}
} // namespace MidiMessageText
