#pragma once

#include "controller/MidiEcho.h"
#include "MidiMapping.h"
#include "MidiPorts.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>
#include <mutex>

class Alerts;
class MainController;
class SettingsFile;

// MIDI control: one input device on one channel drives the master level,
// mute, dim, the bass-management bypass, the active group's preset levels and
// the group presets through control changes; control changes go back to one
// output device so that the controller's lights and faders follow. Every
// received message is kept in a short command log for the settings dialog.
//
// Threads:
// - Messages arrive on the port's thread and are handed to the message
//   thread, where they are logged and carried out (under midiMutex).
// - The feedback senders run on any thread (the controller thread sends for
//   the knob and the adapter). They read a snapshot of the mapping and send
//   under outputMutex, which is also held while initialize replaces the
//   output, so an output is never closed under a sender.
// - initialize runs on the message thread when the settings change; it
//   reopens the ports only when the devices or the enable flag changed.
class MidiHandler : public MidiEcho,
                    public MidiReceiver,
                    public juce::MidiKeyboardStateListener,
                    public juce::ChangeListener
{
public:
    static constexpr int kLogLines = 10;

    // The settings and the controller must outlive the handler. Starts
    // listening to the settings and reads them (opening the ports).
    MidiHandler (MidiPorts& ports, SettingsFile& settings, MainController& controller, Alerts* alerts = nullptr);
    ~MidiHandler() override;

    void initialize();
    void setMidiInput (const juce::String& identifier);

    // Message thread: logs the message and carries it out.
    void handleMessage (const juce::MidiMessage& message, const juce::String& source);

    // The port's thread: hands the message to the message thread.
    void received (const juce::MidiMessage& message, const juce::String& sourceName) override;

    // An on-screen keyboard attached to keyboardState would play through these.
    void handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity) override;
    void handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float velocity) override;

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    // ---- feedback ----
    void syncVolumeToMidi() override;
    void syncPresetsToMidi() override;
    void syncGroupToMidi() override;
    void syncAll();

    Feedback feedback() const override;
    bool outputOpen() const override;
    void sendToOutput (uint8_t status, uint8_t controller, uint8_t value) override;

    MidiMapping mapping() const;
    bool inputOpen() const { return midiInput != nullptr; }
    // The last lines of the command log, oldest first.
    juce::StringArray commandLog() const;

    MidiPorts& ports;
    juce::ChangeBroadcaster logBroadcaster;   // a new log line
    juce::MidiKeyboardState keyboardState;

private:
    void dispatch (const MidiMapping& m, int controllerNumber, int value);
    void activateGroup (int group);
    void echoPresetAfterStep (const MidiMapping& m);
    void sendControl (const MidiMapping& m, int function, int value);
    void post (const juce::MidiMessage& message, const juce::String& source);
    void appendLog (const juce::String& line);
    void openOutput (const MidiMapping& m);

    SettingsFile& settings;
    MainController& controller;
    Alerts* alerts;
    const double startTime;

    mutable std::mutex mappingMutex;
    MidiMapping current;

    // What the ports were opened for: reopened only when this changes.
    bool portsKnown = false;
    bool openedEnabled = false;
    juce::String openedInput, openedOutput;

    std::unique_ptr<MidiInputPort> midiInput;   // message thread only
    mutable std::mutex outputMutex;
    std::unique_ptr<MidiOutputPort> midiOutput;

    std::mutex midiMutex;   // one incoming message at a time
    mutable std::mutex logMutex;
    juce::StringArray lines;

    std::atomic<bool> addingFromMidiInput { false };
    std::atomic<bool> sendingGroupFeedback { false };
    // Messages still queued for the message thread check it before they run.
    std::shared_ptr<int> alive = std::make_shared<int> (0);
};

// The one handler, set by the application after the controller exists.
extern MidiHandler* midiHandler;
