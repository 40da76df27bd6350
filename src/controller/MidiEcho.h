#pragma once

#include <cstdint>

// What the controller needs of the MIDI handler: echoing the level, the level
// presets and the active group to the MIDI controller, and the settings from
// which it builds its own mute, dim and bass-management feedback. The MIDI
// handler implements it; NoMidiEcho stands for a system without MIDI.
class MidiEcho
{
public:
    enum class Function
    {
        mute,
        dim,
        bassManagementBypass
    };

    struct Feedback
    {
        bool enabled = false;      // midiEnabled
        int channel = 1;           // 1..16
        int muteMessageId = 0;
        int dimMessageId = 0;
        int bmBypassMessageId = 0;
        int muteMessageType = 0;   // feedback only for type 0 (toggle)
        int dimMessageType = 0;
        int bmBypassMessageType = 0;
    };

    virtual ~MidiEcho() = default;

    virtual void syncVolumeToMidi() = 0;
    virtual void syncPresetsToMidi() = 0;
    virtual void syncGroupToMidi() = 0;

    virtual Feedback feedback() const = 0;
    virtual bool outputOpen() const = 0;
    virtual void sendToOutput (uint8_t status, uint8_t controller, uint8_t value) = 0;

    // The controller's feedback for one function: a control change on the
    // configured channel, value 127 for on and 0 for off; sent only when MIDI is
    // enabled, an output is open and the function's message type is 0.
    void sendFeedback (Function f, bool on)
    {
        const Feedback fb = feedback();
        if (! fb.enabled || ! outputOpen())
            return;
        const int type = f == Function::mute ? fb.muteMessageType
                         : f == Function::dim ? fb.dimMessageType
                                              : fb.bmBypassMessageType;
        if (type != 0)
            return;
        const int id = f == Function::mute ? fb.muteMessageId
                       : f == Function::dim ? fb.dimMessageId
                                            : fb.bmBypassMessageId;
        const int channel = fb.channel < 1 ? 1 : (fb.channel > 16 ? 16 : fb.channel);
        sendToOutput ((uint8_t) (0xB0 + channel - 1), (uint8_t) (id & 0x7F), (uint8_t) (on ? 127 : 0));
    }
};

// No MIDI: nothing is echoed.
class NoMidiEcho : public MidiEcho
{
public:
    void syncVolumeToMidi() override {}
    void syncPresetsToMidi() override {}
    void syncGroupToMidi() override {}
    Feedback feedback() const override { return {}; }
    bool outputOpen() const override { return false; }
    void sendToOutput (uint8_t, uint8_t, uint8_t) override {}
};
