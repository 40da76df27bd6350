#pragma once

#include "jobs/JobProgress.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

// A job's window as a runner sees it: records the progress values and status
// texts, and waits without sleeping. onWait runs at every wait (a test changes
// the network there, as time passing would), onStatus at every status text;
// `stop` asks the job to stop, as Cancel does (from then on every wait
// returns false at once).
class RecordingProgress : public JobProgress
{
public:
    void setProgress (double p) override
    {
        std::lock_guard<std::mutex> g (lock);
        progress.push_back (p);
    }

    void setStatusMessage (const juce::String& text) override
    {
        {
            std::lock_guard<std::mutex> g (lock);
            if (statuses.empty() || statuses.back() != text)
                statuses.push_back (text);
        }
        if (onStatus)
            onStatus (text);
    }

    bool wait (int ms) override
    {
        if (stopped)
            return false;
        waitedMs += ms;
        if (onWait)
            onWait (ms);
        return ! stopped;
    }

    bool stopRequested() const override { return stopped; }
    void stop() { stopped = true; }

    bool showed (const juce::String& text) const
    {
        std::lock_guard<std::mutex> g (lock);
        for (const auto& s : statuses)
            if (s == text)
                return true;
        return false;
    }

    std::vector<double> progress;
    std::vector<juce::String> statuses;
    long long waitedMs = 0;
    std::function<void (int)> onWait;
    std::function<void (const juce::String&)> onStatus;   // at every status the job reports (a Cancel at a step)
    std::atomic<bool> stopped { false };

private:
    mutable std::mutex lock;
};
