#pragma once

#include "controller/MainController.h"

#include <juce_events/juce_events.h>

// The announcements a change on another thread sends (the group, the level,
// the knob's action), every time the timer runs: what the views hear while
// an import or a group change holds the controller's lock.
struct Announcements : juce::Timer
{
    explicit Announcements (MainController& controller) : c (controller) {}
    ~Announcements() override { stopTimer(); }
    void timerCallback() override
    {
        c.groupBroadcaster.sendChangeMessage();
        c.level().volumeBroadcaster.sendChangeMessage();
        c.knobActionBroadcaster.sendChangeMessage();
    }
    MainController& c;
};
