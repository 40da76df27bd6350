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

// How long a view may keep the message thread from its beat while another
// thread holds the controller's lock for the two seconds of a capture. A
// message thread that waits for the lock stands still for the whole hold; a
// window made right after the release may take a second of its own on two
// busy cores, race-checked.
constexpr double kStandStillBesideAHeldLockMs = 1500.0;
