#pragma once

#include "network/HidBackend.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// The USB knob reader: a thread that looks for the knob (every 2 s while
// none is open), opens it, and reads its reports in short bursts, a short
// wait (15 ms by default) apart, so that a press is counted within a few tens
// of milliseconds of its end. It accumulates what they say: rotation (0.5 dB
// per report, by its sign) and every press, counted: a run of reports with
// the button down, ended by one with the button up or once none has come for
// kRunEndsAfterMs, is a press (one to five reports) or a long press (six or
// more). A run goes on from one burst to the next: the reader's own pauses
// never split a hold. Quick presses are as many presses, never one. It does
// not act on anything itself. Each press is handed, as it is counted and in
// the order made, to the press sink its owner gave it (which queues it in
// its turn with everything else the user asked); with no sink, or one that
// cannot take it now, it is counted for takeEvents. The turns are always
// counted: the controller thread takes them every cycle. A long press comes
// with the earliest time it may have been made (the last read before its
// first report that found no report).
//
// The event fields change under stateMutex (the reader adds, takeEvents takes
// and clears); they are atomic so that a look at them needs no lock. The sink
// is called and replaced under sinkMutex, so once setPressSink returns the
// old sink is never called again; the destructor drops it after the thread
// has ended. The device is touched by the reader thread alone, and by the
// destructor after the thread has ended: the thread is always waited for,
// never killed.
class vrkPowerMateUSB : public juce::Thread
{
public:
    static constexpr uint16_t kVendorId = 0x077D;
    static constexpr uint16_t kProductId = 0x0410;
    static constexpr int kReportLength = 7;
    static constexpr int kLongPressReports = 6;
    // A run of held reports with no report for this long has ended (the
    // knob's release report lost or not sent).
    static constexpr int kRunEndsAfterMs = 200;

    explicit vrkPowerMateUSB (HidBackend& backend, int retryIntervalMs = 2000, int readIntervalMs = 15);
    ~vrkPowerMateUSB() override;

    void run() override;

    // The pause between two bursts of reads while the knob is open.
    int readInterval() const { return readIntervalMs; }

    using Clock = std::chrono::steady_clock;

    struct Events
    {
        float rotation = 0.0f;
        int presses = 0;
        int longPresses = 0;
        // The earliest a long press may have been made (of several, the first's).
        Clock::time_point longPressSince {};
    };
    // The events since the last call, cleared.
    Events takeEvents();

    enum class Press { shortPress, longPress };
    // Called on the thread that counted the press (the reader's); true when
    // it took the press, false to have it counted for takeEvents instead. It
    // must not wait for the lock its owner hands the knob over under: that
    // owner may be stopping this reader while holding it.
    using PressSink = std::function<bool (Press)>;
    // Replaces the sink (an empty one: none); waits for a call of the old one
    // under way, so the old one is never called once this returns.
    void setPressSink (PressSink sink);
    bool hasPressSink() const;

    // A press counted (the reader's bursts, a test's knob).
    void notePress();
    // A long press made no earlier than `since` (the reader's bursts, a test's knob).
    void noteLongPress (Clock::time_point since);

    std::atomic<bool> connected { false };
    std::atomic<float> rotation { 0.0f };   // dB accumulated since the last take
    std::atomic<int> pressed { 0 };       // presses since the last take
    std::atomic<int> longPressed { 0 };   // long presses since the last take
    // Every press and long press so far, counted once it was handed to the
    // sink or counted for takeEvents: never cleared.
    std::atomic<int> pressesRead { 0 };
    // A run of held reports is under way, not counted yet (the reader sets it
    // at each burst's end).
    std::atomic<bool> runUnderWay { false };

private:
    void tryToOpen();
    void readBurst();
    bool handToSink (Press press);
    // A burst's (or a test knob's) presses in the order made, each handed to
    // the sink; what it did not take is counted with the turns.
    void record (const std::vector<Press>& presses, float turned, Clock::time_point since);

    HidBackend& backend;
    const int retryIntervalMs;
    const int readIntervalMs;
    std::mutex stateMutex;
    mutable std::mutex sinkMutex;
    PressSink pressSink;   // sinkMutex
    Clock::time_point longPressSince {};   // stateMutex, while longPressed
    Clock::time_point drained {};          // the reader's alone: its last read that found none
    // The run of held reports under way (the reader's alone): its reports so
    // far, when the last was read, and the last read before it that found none.
    int held = 0;
    Clock::time_point lastHeldAt {}, heldSince {};
    std::unique_ptr<HidDevice> device;
    bool reportedAbsent = false;   // "could not be opened" is logged once per absence
};
