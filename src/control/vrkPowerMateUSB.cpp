#include "vrkPowerMateUSB.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace
{
// Held around every open attempt, so an old reader being stopped and a new
// one never enumerate and open at the same time.
std::mutex& openMutex()
{
    static std::mutex m;
    return m;
}

// A knob that streams reports without pause still ends a burst.
constexpr int kMaxReportsPerBurst = 256;
} // namespace

vrkPowerMateUSB::vrkPowerMateUSB (HidBackend& b, int retryMs, int readMs)
    : juce::Thread ("PowermateUSB"), backend (b), retryIntervalMs (retryMs), readIntervalMs (readMs)
{
    startThread();
}

vrkPowerMateUSB::~vrkPowerMateUSB()
{
    // A burst of reads is short and an open attempt holds openMutex: both end
    // on their own, so the thread is waited for rather than killed.
    signalThreadShouldExit();
    notify();
    waitForThreadToExit (-1);
    // No burst calls it any more: whatever the sink refers to may go now.
    setPressSink ({});
    device.reset();
    connected = false;
}

vrkPowerMateUSB::Events vrkPowerMateUSB::takeEvents()
{
    std::lock_guard<std::mutex> g (stateMutex);
    Events e;
    e.rotation = rotation.exchange (0.0f);
    e.presses = pressed.exchange (0);
    e.longPresses = longPressed.exchange (0);
    e.longPressSince = longPressSince;
    return e;
}

void vrkPowerMateUSB::setPressSink (PressSink sink)
{
    PressSink old;
    {
        std::lock_guard<std::mutex> g (sinkMutex);
        old = std::exchange (pressSink, std::move (sink));
    }
    // What the old sink holds goes outside the lock.
}

bool vrkPowerMateUSB::hasPressSink() const
{
    std::lock_guard<std::mutex> g (sinkMutex);
    return pressSink != nullptr;
}

bool vrkPowerMateUSB::handToSink (Press press)
{
    std::lock_guard<std::mutex> g (sinkMutex);
    return pressSink != nullptr && pressSink (press);
}

void vrkPowerMateUSB::notePress()
{
    record ({ Press::shortPress }, 0.0f, {});
}

void vrkPowerMateUSB::noteLongPress (Clock::time_point since)
{
    record ({ Press::longPress }, 0.0f, since);
}

void vrkPowerMateUSB::record (const std::vector<Press>& presses, float turned, Clock::time_point since)
{
    int shortLeft = 0, longLeft = 0;
    for (const auto press : presses)
        if (! handToSink (press))
            ++(press == Press::longPress ? longLeft : shortLeft);
    {
        // What is left for the take is recorded whole: a take finds the
        // burst's turns and its counted presses together.
        std::lock_guard<std::mutex> g (stateMutex);
        if (turned != 0.0f)
            rotation = rotation + turned;
        pressed += shortLeft;
        for (int i = 0; i < longLeft; ++i)
            if (longPressed.fetch_add (1) == 0 || since < longPressSince)
                longPressSince = since;
    }
    pressesRead += (int) presses.size();
}

void vrkPowerMateUSB::run()
{
    while (! threadShouldExit())
    {
        wait (connected ? readIntervalMs : retryIntervalMs);
        if (threadShouldExit())
            break;
        if (device == nullptr)
            tryToOpen();
        else
            readBurst();
    }
}

void vrkPowerMateUSB::tryToOpen()
{
    std::lock_guard<std::mutex> g (openMutex());
    connected = false;
    if (backend.init() != 0)
        return;

    for (const auto& info : backend.enumerate (kVendorId, kProductId))
    {
        if (info.path.empty())
            continue;
        // Found: when it will not open now, the next attempt follows.
        if (auto d = backend.open (info.path))
        {
            // Its first burst reads what came in since it was opened.
            drained = Clock::now();
            d->setNonBlocking (true);
            device = std::move (d);
            reportedAbsent = false;
            // Logged before it shows as connected: whoever sees the knob
            // connected finds the line already written.
            juce::Logger::writeToLog ("USB connection for Powermate ready");
            connected = true;
        }
        return;
    }

    if (! reportedAbsent)
        juce::Logger::writeToLog ("USB connection for Powermate could not be opened");
    reportedAbsent = true;
}

void vrkPowerMateUSB::readBurst()
{
    // The reports read now came in after the previous burst's last read
    // found none (or after the open).
    const auto since = drained;
    uint8_t report[kReportLength] {};
    std::vector<Press> presses;   // in the order made
    Clock::time_point longSince {};   // the first long press's in this burst
    const auto endOfPress = [&] {
        if (held >= kLongPressReports)
        {
            if (std::find (presses.begin(), presses.end(), Press::longPress) == presses.end())
                longSince = heldSince;
            presses.push_back (Press::longPress);
        }
        else if (held > 0)
            presses.push_back (Press::shortPress);
        held = 0;
    };
    float turned = 0.0f;
    int result = 0;
    for (int k = 0; k < kMaxReportsPerBurst && ! threadShouldExit(); ++k)
    {
        std::fill (std::begin (report), std::end (report), (uint8_t) 0);
        const auto readAt = Clock::now();
        result = device->read (report, sizeof (report), 5);
        if (result == 0)
            drained = readAt;
        if (result <= 0)
            break;
        // With the button down a report is a press, whatever it turned; the
        // button up ends the press.
        if (report[0] == 1)
        {
            if (held++ == 0)
                heldSince = since;
            lastHeldAt = readAt;
            continue;
        }
        endOfPress();
        if ((int8_t) report[1] > 0)
            turned += 0.5f;
        else if ((int8_t) report[1] < 0)
            turned -= 0.5f;
    }

    if (result < 0)
    {
        // Unplugged: look for it again.
        device.reset();
        connected = false;
    }

    // A hold goes on into the next burst: it ends with the button up, or
    // once the knob has sent nothing for as long as a hold may pause, or
    // when the knob or the reader goes.
    if (result < 0 || threadShouldExit()
        || (held > 0 && Clock::now() - lastHeldAt >= std::chrono::milliseconds (kRunEndsAfterMs)))
        endOfPress();
    record (presses, turned, longSince);
    runUnderWay = held > 0;
}
