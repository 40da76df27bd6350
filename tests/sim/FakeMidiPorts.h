/*
 * Plays the MIDI system for a test: the program lists and opens ports through the overridden
 * methods, while the test adds devices, injects input messages and reads back what was sent. The
 * port objects handed out hold a reference to this object and take themselves off its books when
 * destroyed, so it must outlive them. One mutex guards the device lists, the open ports and the
 * record, and it stays held while a receiver runs. A device must be added before its identifier
 * can be opened.
 */
#pragma once

#include "control/MidiPorts.h"

#include <algorithm>
#include <chrono>
#include <array>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace sim
{
// MIDI devices for tests: named inputs and outputs, messages injected into an
// open input from a thread of the port's own (as a device's messages arrive),
// and the messages sent to each output recorded. Closing an input waits for
// a delivery in flight, as the framework's ports do.
class FakeMidiPorts : public MidiPorts
{
public:
    std::vector<MidiDeviceEntry> inputs() override
    {
        std::lock_guard<std::mutex> g (lock);
        return inputDevices;
    }
    std::vector<MidiDeviceEntry> outputs() override
    {
        std::lock_guard<std::mutex> g (lock);
        return outputDevices;
    }

    // A refused or unlisted identifier gives null and leaves the counter alone. There is one
    // receiver for each identifier: opening it again while open replaces the receiver, and closing
    // either port removes the entry. The receiver is kept as a plain pointer and must live until
    // its port is closed.
    std::unique_ptr<MidiInputPort> openInput (const juce::String& identifier, MidiReceiver& receiver) override
    {
        std::lock_guard<std::mutex> g (lock);
        if (refused.count (identifier) != 0 || ! listed (inputDevices, identifier))
            return nullptr;
        ++inputOpens;
        open[identifier] = &receiver;
        return std::make_unique<Input> (*this, identifier);
    }

    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) override
    {
        std::lock_guard<std::mutex> g (lock);
        if (refused.count (identifier) != 0 || ! listed (outputDevices, identifier))
            return nullptr;
        ++outputOpens;
        // Counts the outputs open now on this identifier, as Output's destructor takes one off;
        // outputOpens only grows.
        ++openOutputs[identifier];
        return std::make_unique<Output> (*this, identifier);
    }

    // ---- the test's side ----
    void addInput (const juce::String& name, const juce::String& identifier)
    {
        std::lock_guard<std::mutex> g (lock);
        inputDevices.push_back ({ name, identifier });
    }
    void addOutput (const juce::String& name, const juce::String& identifier)
    {
        std::lock_guard<std::mutex> g (lock);
        outputDevices.push_back ({ name, identifier });
    }
    // Affects later opens only: the device stays listed and a port already open keeps working.
    // Nothing here takes a refusal back.
    void refuseToOpen (const juce::String& identifier)
    {
        std::lock_guard<std::mutex> g (lock);
        refused.insert (identifier);
    }

    // Delivers the message to the open input of that identifier, from another
    // thread, time-stamped now; false when the input is not open.
    bool inject (const juce::String& identifier, juce::MidiMessage message)
    {
        // Seconds on JUCE's millisecond counter: 2500 ms becomes 2.5.
        message.setTimeStamp (juce::Time::getMillisecondCounterHiRes() * 0.001);
        bool delivered = false;
        std::thread port ([&] {
            // Held through the receiver's call, so that closing the input waits for it. The
            // receiver must therefore not open, close or send on these ports from within the call,
            // as the mutex is not recursive.
            std::lock_guard<std::mutex> g (lock);
            auto it = open.find (identifier);
            if (it == open.end())
                return;
            const auto name = nameOf (inputDevices, identifier);
            lastDelivery = std::chrono::steady_clock::now();
            it->second->received (message, name);
            delivered = true;
        });
        // The join makes the delivery complete before inject returns, and makes the captured
        // references and the thread's writes good to use here.
        port.join();
        return delivered;
    }
    bool controlChange (const juce::String& identifier, int channel, int number, int value)
    {
        return inject (identifier, juce::MidiMessage::controllerEvent (channel, number, value));
    }

    bool inputOpen (const juce::String& identifier) const
    {
        std::lock_guard<std::mutex> g (lock);
        return open.count (identifier) != 0;
    }
    int openOutputCount (const juce::String& identifier) const
    {
        std::lock_guard<std::mutex> g (lock);
        auto it = openOutputs.find (identifier);
        return it != openOutputs.end() ? it->second : 0;
    }

    // The control changes sent to an output, as [status, number, value].
    std::vector<std::array<int, 3>> sent (const juce::String& identifier) const
    {
        std::lock_guard<std::mutex> g (lock);
        auto it = sentMessages.find (identifier);
        return it != sentMessages.end() ? it->second : std::vector<std::array<int, 3>>();
    }
    void clearSent()
    {
        std::lock_guard<std::mutex> g (lock);
        sentMessages.clear();
    }

    // Successful opens since the start, not lowered by a close: opening, closing and opening again
    // gives 2.
    int inputOpens = 0, outputOpens = 0;
    // When the last injected message reached the input's receiver.
    std::chrono::steady_clock::time_point lastDelivery;

private:
    struct Input : MidiInputPort
    {
        Input (FakeMidiPorts& p, const juce::String& i) : ports (p), identifier (i) {}
        ~Input() override
        {
            // Once this lock is gained no delivery is running, and after the erase none can begin,
            // so the receiver may be destroyed after its port.
            std::lock_guard<std::mutex> g (ports.lock);
            ports.open.erase (identifier);
        }
        FakeMidiPorts& ports;
        juce::String identifier;
    };

    struct Output : MidiOutputPort
    {
        Output (FakeMidiPorts& p, const juce::String& i) : ports (p), identifier (i) {}
        ~Output() override
        {
            std::lock_guard<std::mutex> g (ports.lock);
            --ports.openOutputs[identifier];
        }
        void send (const juce::MidiMessage& m) override
        {
            std::lock_guard<std::mutex> g (ports.lock);
            const auto* d = m.getRawData();
            // Records any kind of message by its first three bytes, with 0 for those a shorter one
            // lacks: controller 7 at 100 on channel 1 is [176, 7, 100], program change 5 there is
            // [192, 5, 0].
            ports.sentMessages[identifier].push_back (
                { d[0], m.getRawDataSize() > 1 ? d[1] : 0, m.getRawDataSize() > 2 ? d[2] : 0 });
        }
        FakeMidiPorts& ports;
        juce::String identifier;
    };

    static bool listed (const std::vector<MidiDeviceEntry>& list, const juce::String& identifier)
    {
        return std::any_of (list.begin(), list.end(), [&] (const auto& d) { return d.identifier == identifier; });
    }
    static juce::String nameOf (const std::vector<MidiDeviceEntry>& list, const juce::String& identifier)
    {
        for (const auto& d : list)
            if (d.identifier == identifier)
                return d.name;
        // An unlisted identifier gives an empty name; with duplicates the first entry wins.
        return {};
    }

    mutable std::mutex lock;
    std::vector<MidiDeviceEntry> inputDevices, outputDevices;
    std::set<juce::String> refused;
    std::map<juce::String, MidiReceiver*> open;
    // An entry stays at 0 after its last close, so openOutputCount reads the number, not the
    // presence.
    std::map<juce::String, int> openOutputs;
    std::map<juce::String, std::vector<std::array<int, 3>>> sentMessages;
};
} // namespace sim
