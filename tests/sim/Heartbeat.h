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
// thread holds the controller's lock (a capture's hold, HeldLock's bound). A
// message thread that waits for the lock stands still for the whole hold,
// twenty seconds; a window made on two busy cores, race-checked, may take a
// second or two of its own. Half the hold tells the two apart whatever the
// load, so the check never passes or fails by how busy the runner is.
constexpr double kStandStillBesideAHeldLockMs = 10000.0;
