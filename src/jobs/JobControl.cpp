#include "JobControl.h"

#include <chrono>

// Once a Cancel was taken the window says so until the job ends: what the
// job (or a progress reader of its own) reports meanwhile is no longer its
// state.
void JobControl::setProgress (double p)
{
    std::lock_guard<std::mutex> g (lock);
    if (! cancelled)
        proportion = p;
}

void JobControl::setStatusMessage (const juce::String& text)
{
    std::lock_guard<std::mutex> g (lock);
    if (! cancelled)
        statusText = text;
}

bool JobControl::wait (int ms)
{
    std::unique_lock<std::mutex> g (lock);
    wake.wait_for (g, std::chrono::milliseconds (juce::jmax (0, ms)), [this] { return stopped; });
    return ! stopped;
}

bool JobControl::stopRequested() const
{
    std::lock_guard<std::mutex> g (lock);
    return stopped;
}

bool JobControl::handOver()
{
    // One decision under the lock: either the stop came first and the job
    // honours it, or the result stands and every later Cancel is refused.
    std::lock_guard<std::mutex> g (lock);
    if (stopped)
        return false;
    handed = true;
    return true;
}

bool JobControl::handedOver() const
{
    std::lock_guard<std::mutex> g (lock);
    return handed;
}

void JobControl::requestStop() { stop (false, nullptr); }

bool JobControl::requestCancel (const juce::String& statusWhileStopping)
{
    return stop (true, &statusWhileStopping);
}

bool JobControl::stop (bool refusedAfterHandOver, const juce::String* statusWhileStopping)
{
    std::vector<std::function<void()>> toRun;
    {
        std::lock_guard<std::mutex> g (lock);
        if (stopped || (refusedAfterHandOver && handed))
            return false;
        stopped = true;
        if (statusWhileStopping != nullptr)
        {
            cancelled = true;
            statusText = *statusWhileStopping;
        }
        toRun = hooks;
    }
    wake.notify_all();
    for (auto& hook : toRun)
        hook();
    return true;
}

void JobControl::onStop (std::function<void()> hook)
{
    {
        std::lock_guard<std::mutex> g (lock);
        if (! stopped)
        {
            hooks.push_back (std::move (hook));
            return;
        }
    }
    hook();
}

juce::String JobControl::status() const
{
    std::lock_guard<std::mutex> g (lock);
    return statusText;
}

double JobControl::fraction() const
{
    std::lock_guard<std::mutex> g (lock);
    return proportion;
}
