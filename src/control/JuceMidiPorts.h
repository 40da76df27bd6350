#pragma once

#include "MidiPorts.h"

// The computer's MIDI devices through the framework (ALSA sequencer ports on
// Linux).
class JuceMidiPorts : public MidiPorts
{
public:
    std::vector<MidiDeviceEntry> inputs() override;
    std::vector<MidiDeviceEntry> outputs() override;
    std::unique_ptr<MidiInputPort> openInput (const juce::String& identifier, MidiReceiver& receiver) override;
    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) override;

    static JuceMidiPorts& instance();
};
