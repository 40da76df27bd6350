#pragma once

#include <juce_events/juce_events.h>

// The message thread's beat: the longest time between two of its timer
// calls, from its making on, and how many there were.
struct Heartbeat : juce::Timer
{
    Heartbeat() { startTimer (5); }
    ~Heartbeat() override { stopTimer(); }
    void timerCallback() override
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();
        longest = juce::jmax (longest, now - last);
        last = now;
        ++beats;
    }
    double last = juce::Time::getMillisecondCounterHiRes();
    double longest = 0.0;
    int beats = 0;
};
