#pragma once

#include "firmware/FirmwareProgress.h"

#include <functional>
#include <mutex>
#include <vector>

// The update window as the updaters see it: records the progress values and
// status texts, and waits without sleeping. onWait runs at every wait (a test
// changes the network there, as time passing would).
class RecordingProgress : public FirmwareProgress
{
public:
    void setProgress (double p) override
    {
        std::lock_guard<std::mutex> g (lock);
        progress.push_back (p);
    }

    void setStatusMessage (const juce::String& text) override
    {
        std::lock_guard<std::mutex> g (lock);
        if (statuses.empty() || statuses.back() != text)
            statuses.push_back (text);
    }

    bool wait (int ms) override
    {
        waitedMs += ms;
        if (onWait)
            onWait (ms);
        return true;
    }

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

private:
    mutable std::mutex lock;
};
