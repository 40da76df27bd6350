/*
 * Counts sync requests in atomics and collects sent control changes under a mutex, so a test
 * thread can look on while another thread sends. The test sets feedback through configure and the
 * port state through open, then reads the counters and messages.
 */
#pragma once

#include "controller/MidiEcho.h"

#include <array>
#include <atomic>
#include <mutex>
#include <vector>

// A MIDI handler stand-in: counts the echo requests and records the control
// changes that reach its output.
class RecordingMidiEcho : public MidiEcho
{
public:
    void syncVolumeToMidi() override { ++volumeSyncs; }
    void syncPresetsToMidi() override { ++presetSyncs; }
    void syncGroupToMidi() override { ++groupSyncs; }
    Feedback feedback() const override
    {
        std::lock_guard<std::mutex> g (lock);
        return settings;
    }
    bool outputOpen() const override { return open; }
    // Records whatever arrives, even while open is false; respecting outputOpen is up to the
    // caller.
    void sendToOutput (uint8_t status, uint8_t controller, uint8_t value) override
    {
        std::lock_guard<std::mutex> g (lock);
        sent.push_back ({ status, controller, value });
    }

    void configure (const Feedback& f)
    {
        std::lock_guard<std::mutex> g (lock);
        settings = f;
    }
    // Returns a copy, so the result stays valid while more messages come in.
    std::vector<std::array<uint8_t, 3>> messages() const
    {
        std::lock_guard<std::mutex> g (lock);
        return sent;
    }
    // Resets only what was recorded; the feedback settings and open stay as configured.
    void clear()
    {
        std::lock_guard<std::mutex> g (lock);
        sent.clear();
        volumeSyncs = presetSyncs = groupSyncs = 0;
    }

    std::atomic<bool> open { true };
    std::atomic<int> volumeSyncs { 0 }, presetSyncs { 0 }, groupSyncs { 0 };

private:
    mutable std::mutex lock;
    Feedback settings;
    std::vector<std::array<uint8_t, 3>> sent;
};
