#pragma once

#include "JobProgress.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

// The job side and the window side of one long job: the worker reports through
// it (as a JobProgress), the window reads the status and the fraction, and a
// stop asked from any thread wakes a wait at once and runs the stop hooks (a
// transfer's abort, so the exchange in progress gives up too). Thread-safe.
class JobControl : public JobProgress
{
public:
    void setProgress (double proportion) override;
    void setStatusMessage (const juce::String& text) override;
    bool wait (int ms) override;
    bool stopRequested() const override;
    bool handOver() override;

    // Asks the job to stop; later calls do nothing. Never refused: the
    // shutdown's stop.
    void requestStop();
    // What Cancel asks: a stop, unless the job has handed over its result.
    // True when the stop was taken now; the status is then
    // `statusWhileStopping` until the job ends, whatever the job reports.
    bool requestCancel (const juce::String& statusWhileStopping = {});
    // True once the job handed over its result (or returned).
    bool handedOver() const;
    // Runs `hook` when a stop is asked (at once when it already was). Hooks
    // live as long as this object and must not call back into it.
    void onStop (std::function<void()> hook);

    juce::String status() const;
    double fraction() const;

private:
    bool stop (bool refusedAfterHandOver, const juce::String* statusWhileStopping);

    mutable std::mutex lock;
    std::condition_variable wake;
    juce::String statusText;
    double proportion = -1.0;
    bool stopped = false;
    bool cancelled = false;   // a Cancel was taken: status and bar stay as it left them
    bool handed = false;
    std::vector<std::function<void()>> hooks;
};
