#pragma once

#include "controller/MidiEcho.h"

#include <atomic>

// The controller is made before the MIDI handler and outlives it: it echoes
// through this relay, which passes everything to the handler while one is
// set and drops it otherwise.
class MidiEchoRelay : public MidiEcho
{
public:
    void setTarget (MidiEcho* echo) { target = echo; }

    void syncVolumeToMidi() override { if (auto* t = target.load()) t->syncVolumeToMidi(); }
    void syncPresetsToMidi() override { if (auto* t = target.load()) t->syncPresetsToMidi(); }
    void syncGroupToMidi() override { if (auto* t = target.load()) t->syncGroupToMidi(); }
    Feedback feedback() const override
    {
        auto* t = target.load();
        return t != nullptr ? t->feedback() : Feedback();
    }
    bool outputOpen() const override
    {
        auto* t = target.load();
        return t != nullptr && t->outputOpen();
    }
    void sendToOutput (uint8_t status, uint8_t controller, uint8_t value) override
    {
        if (auto* t = target.load())
            t->sendToOutput (status, controller, value);
    }

private:
    std::atomic<MidiEcho*> target { nullptr };
};
