/*
 * Turns the stored MIDI settings into one MidiMapping value. read() walks the functions by index
 * and asks keys() for each one's setting names and defaults; the settings dialog writes through
 * the same table, so both sides agree on the names. The table is built once, while the settings
 * are read afresh on each read().
 */
#include "MidiMapping.h"

#include <cmath>

namespace
{
std::array<MidiMapping::Keys, MidiMapping::count> makeKeys()
{
    // A function's index is its position here, so these nine entries must keep the order of the
    // Function enum. The ten group slots stay empty until the loop below fills them.
    std::array<MidiMapping::Keys, MidiMapping::count> k {
        MidiMapping::Keys { "volumeMessageId", 20, "volumeMessageType", 4, "volumeEnabled" },
        MidiMapping::Keys { "volumeUpMessageId", 21, "volumeUpMessageType", 1, "volumeUpEnabled" },
        MidiMapping::Keys { "volumeDownMessageId", 22, "volumeDownMessageType", 1, "volumeDownEnabled" },
        MidiMapping::Keys { "muteMessageId", 23, "muteMessageType", 1, "muteEnabled" },
        MidiMapping::Keys { "dimMessageId", 24, "dimMessageType", 1, "dimEnabled" },
        MidiMapping::Keys { "bmBypassMessageId", 27, "bmBypassMessageType", 1, "bmBypassEnabled" },
        MidiMapping::Keys { "activatePresetLevel1MessageId", 25, "activatePresetLevel1MessageType", 1, "PresetLevel1Enabled" },
        MidiMapping::Keys { "activatePresetLevel2MessageId", 26, "activatePresetLevel2MessageType", 1, "PresetLevel2Enabled" },
        MidiMapping::Keys { "groupChangeMessageId", 30, "groupChangeMessageType", 1, "groupChangeEnabled" },
    };
    // group1 is 9, so g = 1 fills slot 9 with controller number 31 and g = 10 fills slot 18 with
    // 40.
    for (int g = 1; g <= 10; ++g)
        k[(size_t) (MidiMapping::group1 + g - 1)] = { "activateGroup" + juce::String (g) + "MessageId", 30 + g,
                                                      "activateGroup" + juce::String (g) + "MessageType", 1,
                                                      "Group" + juce::String (g) + "Enabled" };
    return k;
}
} // namespace

const MidiMapping::Keys& MidiMapping::keys (int function)
{
    static const auto all = makeKeys();
    // An index out of range gets the nearest end's keys: -1 those of volume, 19 those of group 10.
    return all[(size_t) juce::jlimit (0, count - 1, function)];
}

MidiMapping MidiMapping::read (const juce::PropertySet& s)
{
    MidiMapping m;
    m.inputDevice = s.getValue (inputKey);
    m.enabled = s.getBoolValue (enabledKey, false);
    for (int f = 0; f < count; ++f)
    {
        const auto& k = keys (f);
        m.id[(size_t) f] = s.getIntValue (k.id, k.idDefault);
        // Numbers and types are kept as stored, without a range check: a type of 7 stays 7 and
        // acts as Momentary.
        m.type[(size_t) f] = s.getIntValue (k.type, k.typeDefault);
        m.on[(size_t) f] = s.getBoolValue (k.enabled, true);
    }
    // The settings file is edited by hand too: a step the dialog could not
    // set (huge, negative, not a number) would make one key press jump to
    // 0 dB or drop to silence. It reads as the dialog shows it.
    const double step = s.getDoubleValue (stepKey, 0.5);
    // The finite test comes first because jlimit would pass a NaN through. A step of 9 becomes 6,
    // -1 becomes 0.5.
    m.stepSize = std::isfinite (step) ? juce::jlimit (minStepSize, maxStepSize, step) : 0.5;
    for (int i = 0; i < 5; ++i)
        m.muteSpeakerIds[(size_t) i] = s.getIntValue ("muteSpeaker" + juce::String (i + 1) + "MessageId", i);
    m.outputDevice = s.getValue (outputKey);
    m.channel = s.getIntValue (channelKey, 1);
    return m;
}
