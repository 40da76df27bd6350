/*
 * Wraps the framework's MIDI devices in the program's port interfaces. A port is opened by the
 * identifier that the listing gives, and the caller owns it, or gets null if the device does not
 * open. An input delivers to its receiver from its construction until its destruction; an output
 * sends on the calling thread.
 */
#include "JuceMidiPorts.h"

#include <juce_audio_devices/juce_audio_devices.h>

namespace
{
std::vector<MidiDeviceEntry> entries (const juce::Array<juce::MidiDeviceInfo>& devices)
{
    std::vector<MidiDeviceEntry> out;
    for (const auto& d : devices)
        out.push_back ({ d.name, d.identifier });
    return out;
}

class Input : public MidiInputPort, private juce::MidiInputCallback
{
public:
    // Messages can arrive on another thread before the constructor returns, so receiver is bound
    // before the device is opened. It must outlive this port.
    Input (const juce::String& identifier, MidiReceiver& r) : receiver (r)
    {
        device = juce::MidiInput::openDevice (identifier, this);
        if (device != nullptr)
            device->start();
    }
    ~Input() override
    {
        if (device != nullptr)
            device->stop();
    }
    bool isOpen() const { return device != nullptr; }

private:
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override
    {
        receiver.received (message, source != nullptr ? source->getName() : juce::String());
    }

    MidiReceiver& receiver;
    std::unique_ptr<juce::MidiInput> device;
};

class Output : public MidiOutputPort
{
public:
    explicit Output (std::unique_ptr<juce::MidiOutput> d) : device (std::move (d)) {}
    // device needs no null check, since openOutput makes an Output only from a device that opened.
    void send (const juce::MidiMessage& message) override { device->sendMessageNow (message); }

private:
    std::unique_ptr<juce::MidiOutput> device;
};
} // namespace

std::vector<MidiDeviceEntry> JuceMidiPorts::inputs() { return entries (juce::MidiInput::getAvailableDevices()); }
std::vector<MidiDeviceEntry> JuceMidiPorts::outputs() { return entries (juce::MidiOutput::getAvailableDevices()); }

std::unique_ptr<MidiInputPort> JuceMidiPorts::openInput (const juce::String& identifier, MidiReceiver& receiver)
{
    auto input = std::make_unique<Input> (identifier, receiver);
    // The failed Input is destroyed on return; having no device, it has nothing to stop.
    if (! input->isOpen())
        return nullptr;
    return input;
}

std::unique_ptr<MidiOutputPort> JuceMidiPorts::openOutput (const juce::String& identifier)
{
    auto device = juce::MidiOutput::openDevice (identifier);
    if (device == nullptr)
        return nullptr;
    return std::make_unique<Output> (std::move (device));
}

JuceMidiPorts& JuceMidiPorts::instance()
{
    static JuceMidiPorts ports;
    return ports;
}
