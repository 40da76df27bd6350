#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

// The seam to the computer's MIDI devices. The product reaches them through
// the framework (ALSA on Linux, JuceMidiPorts); tests put fake devices behind
// it whose messages they inject.

struct MidiDeviceEntry
{
    juce::String name;
    juce::String identifier;
};

// An open input: it delivers messages until it is destroyed, which closes it.
class MidiInputPort
{
public:
    virtual ~MidiInputPort() = default;
};

// An open output; destroying it closes it.
class MidiOutputPort
{
public:
    virtual ~MidiOutputPort() = default;
    virtual void send (const juce::MidiMessage& message) = 0;
};

// What an open input delivers to, on the port's own thread. The message's
// time stamp is in seconds of the high-resolution clock.
class MidiReceiver
{
public:
    virtual ~MidiReceiver() = default;
    virtual void received (const juce::MidiMessage& message, const juce::String& sourceName) = 0;
};

class MidiPorts
{
public:
    virtual ~MidiPorts() = default;

    virtual std::vector<MidiDeviceEntry> inputs() = 0;
    virtual std::vector<MidiDeviceEntry> outputs() = 0;

    // An open and started input, or nullptr when the device cannot be opened.
    virtual std::unique_ptr<MidiInputPort> openInput (const juce::String& identifier, MidiReceiver& receiver) = 0;
    // An open output, or nullptr when the device cannot be opened.
    virtual std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) = 0;
};
