#pragma once

#include "network/HidBackend.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <mutex>

// The USB knob reader: a thread that looks for the knob and keeps it open.
// The controller reads and clears the knob state without a lock, so every
// field it shares is atomic. Turning reports into rotation and presses comes
// with the external-control features; until then the reader only finds and
// holds the knob.
class vrkPowerMateUSB : public juce::Thread
{
public:
    static constexpr uint16_t kVendorId = 0x077D;
    static constexpr uint16_t kProductId = 0x0410;

    explicit vrkPowerMateUSB (HidBackend& backend, int retryIntervalMs = 500);
    ~vrkPowerMateUSB() override;

    void run() override;

    std::atomic<bool> connected { false };
    std::atomic<float> rotation { 0.0f };   // dB accumulated since the last read
    std::atomic<bool> pressed { false };
    std::atomic<bool> longPressed { false };

private:
    HidBackend& backend;
    const int retryIntervalMs;
    std::mutex deviceMutex;
    std::mutex stateMutex;
    std::unique_ptr<HidDevice> device;
};
