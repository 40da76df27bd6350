#pragma once

#include <juce_core/juce_core.h>

#include <array>

// The MIDI settings as one consistent snapshot: whether MIDI control is on,
// the devices, the channel, the volume step, and for each of the 19
// functions its controller number, type and enable flag. The MIDI handler
// reads it from the settings file; the MIDI settings dialog writes the same
// keys.
struct MidiMapping
{
    enum Function
    {
        volume,
        volumeUp,
        volumeDown,
        mute,
        dim,
        bmBypass,
        presetLevel1,
        presetLevel2,
        groupByValue,
        group1,   // group1 + k is group k + 1, up to group 10
        count = group1 + 10
    };

    // Type 0 is Toggle, which also sends feedback; every other value acts as
    // Momentary.
    static constexpr int toggle = 0;
    static constexpr int momentary = 1;

    struct Keys
    {
        juce::String id;       // controller number
        int idDefault;
        juce::String type;
        int typeDefault;
        juce::String enabled;
    };
    static const Keys& keys (int function);

    static constexpr const char* enabledKey = "midiEnabled";
    static constexpr const char* inputKey = "midiInputDevice";
    static constexpr const char* outputKey = "midiOutputDevice";
    static constexpr const char* channelKey = "midiChannel";
    static constexpr const char* stepKey = "volumeStepsize";
    // The level step's range in dB, as the settings dialog offers it.
    static constexpr double minStepSize = 0.5, maxStepSize = 6.0;

    bool enabled = false;
    juce::String inputDevice;
    juce::String outputDevice;
    int channel = 1;
    double stepSize = 0.5;
    std::array<int, count> id {};
    std::array<int, count> type {};
    std::array<bool, count> on {};
    std::array<int, 5> muteSpeakerIds {};   // read and kept; they act on nothing

    bool isToggle (int function) const { return type[(size_t) function] == toggle; }
    // The channel feedback goes out on: the setting limited to 1..16.
    int feedbackChannel() const { return juce::jlimit (1, 16, channel); }

    // Every key with its default where it is missing.
    static MidiMapping read (const juce::PropertySet& settings);
};
