#pragma once

#include <juce_core/juce_core.h>

// The places of the hexagonal room grid. Ring 0 is the centre place; ring r
// has 6r places numbered around it from the front centre line (place 0), the
// rear centre line at place 3r, so that the two halves mirror each other.
struct RoomPlace
{
    static constexpr int kChannelA = 1;
    static constexpr int kChannelB = 2;

    // The channel a place stands for: its label (ending in one blank) and the
    // digital input channel. False for a place without a label.
    static bool channelLabel (int ring, int place, juce::String& label, int& channel);

    // The calibration group a place shares with its mirror place (0 on the
    // front-back axis). False when the grid gives the place no group.
    static bool calibrationGroup (int ring, int place, int& id);
};
