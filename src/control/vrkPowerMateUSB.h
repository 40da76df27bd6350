#pragma once

#include "network/HidBackend.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <mutex>

// The USB knob reader: a thread that looks for the knob (every 2 s while
// none is open), opens it, and reads its reports in bursts every 200 ms,
// accumulating what they say: rotation (0.5 dB per report, by its sign), a
// press (one to five reports with the button down in a burst) or a long press
// (six or more). It does not act on them: the controller thread takes the
// state every cycle.
//
// The event fields change under stateMutex (the reader adds, takeEvents takes
// and clears); they are atomic so that a look at them needs no lock. The
// device is touched by the reader thread alone, and by the destructor after
// the thread has ended: the thread is always waited for, never killed.
class vrkPowerMateUSB : public juce::Thread
{
public:
    static constexpr uint16_t kVendorId = 0x077D;
    static constexpr uint16_t kProductId = 0x0410;
    static constexpr int kReportLength = 7;
    static constexpr int kLongPressReports = 6;

    explicit vrkPowerMateUSB (HidBackend& backend, int retryIntervalMs = 2000, int readIntervalMs = 200);
    ~vrkPowerMateUSB() override;

    void run() override;

    struct Events
    {
        float rotation = 0.0f;
        bool pressed = false;
        bool longPress = false;
    };
    // The events since the last call, cleared.
    Events takeEvents();

    std::atomic<bool> connected { false };
    std::atomic<float> rotation { 0.0f };   // dB accumulated since the last take
    std::atomic<bool> pressed { false };
    std::atomic<bool> longPressed { false };

private:
    void tryToOpen();
    void readBurst();

    HidBackend& backend;
    const int retryIntervalMs;
    const int readIntervalMs;
    std::mutex stateMutex;
    std::unique_ptr<HidDevice> device;
    bool reportedAbsent = false;   // "could not be opened" is logged once per absence
};
