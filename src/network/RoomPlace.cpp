/*
 * Maps a ring and place of the room grid to a channel label and to a calibration group. Labels
 * come from a table of place ranges, while groups are computed by folding the left half of a ring
 * onto the right. Both lookups keep no state and leave their outputs untouched when they return
 * false.
 */
#include "RoomPlace.h"

namespace
{
constexpr int A = RoomPlace::kChannelA;
constexpr int B = RoomPlace::kChannelB;

struct LabelRange
{
    // Both ends of the range are included. Within a ring the ranges neither overlap nor leave a
    // gap from 0 to 6 * ring - 1.
    int ring, first, last;
    const char* label;
    int channel;
};

// Rings 1 to 5; ring 0 and any larger ring have only their centre place.
const LabelRange kLabels[] = {
    { 1, 0, 0, "Center ", A },         { 1, 1, 1, "Right ", B },          { 1, 2, 2, "Surround Right ", B },
    { 1, 3, 3, "Rear Center ", A },    { 1, 4, 4, "Surround Left ", A },  { 1, 5, 5, "Left ", A },

    { 2, 0, 0, "Center ", A },         { 2, 1, 2, "Right ", B },          { 2, 3, 3, "Right Side ", B },
    { 2, 4, 4, "Surround Right ", B }, { 2, 5, 5, "Rear Right ", B },     { 2, 6, 6, "Rear Center ", A },
    { 2, 7, 7, "Rear Left ", A },      { 2, 8, 8, "Surround Left ", A },  { 2, 9, 9, "Left Side ", A },
    { 2, 10, 11, "Left ", A },

    { 3, 0, 0, "Center ", A },         { 3, 1, 4, "Right ", B },          { 3, 5, 7, "Surround Right ", B },
    { 3, 8, 8, "Rear Right ", B },     { 3, 9, 9, "Rear Center ", A },    { 3, 10, 10, "Rear Left ", A },
    { 3, 11, 13, "Surround Left ", A }, { 3, 14, 17, "Left ", A },

    { 4, 0, 0, "Center ", A },         { 4, 1, 5, "Right ", B },          { 4, 6, 6, "Right Side ", B },
    { 4, 7, 10, "Surround Right ", B }, { 4, 11, 11, "Rear Right ", B },  { 4, 12, 12, "Rear Center ", A },
    { 4, 13, 13, "Rear Left ", A },    { 4, 14, 17, "Surround Left ", A }, { 4, 18, 18, "Left Side ", A },
    { 4, 19, 23, "Left ", A },

    { 5, 0, 0, "Center ", A },         { 5, 1, 7, "Right ", B },          { 5, 8, 13, "Surround Right ", B },
    { 5, 14, 14, "Rear Right ", B },   { 5, 15, 15, "Rear Center ", A },  { 5, 16, 16, "Rear Left ", A },
    { 5, 17, 22, "Surround Left ", A }, { 5, 23, 29, "Left ", A },
};

// Bounds the index into kGroupOffset and must match the rings listed in kLabels.
constexpr int kLabelledRings = 5;

// First calibration-group id of each ring, less one: ring r uses 3r - 1 ids.
constexpr int kGroupOffset[kLabelledRings + 1] = { 0, 0, 2, 7, 15, 26 };
} // namespace

bool RoomPlace::channelLabel (int ring, int place, juce::String& label, int& channel)
{
    if (ring < 1 || ring > kLabelledRings)
    {
        if (place != 0)
            return false;
        label = "Center ";
        channel = A;
        return true;
    }
    // A negative place, or one past the ring's last, matches no row and ends in false.
    for (const auto& r : kLabels)
        if (r.ring == ring && place >= r.first && place <= r.last)
        {
            label = r.label;
            channel = r.channel;
            return true;
        }
    return false;
}

bool RoomPlace::calibrationGroup (int ring, int place, int& id)
{
    // Ring 0 gives group 0 whatever the place, whereas channelLabel accepts only place 0 there.
    if (ring == 0)
    {
        id = 0;
        return true;
    }
    if (ring < 1 || ring > kLabelledRings)
    {
        if (place != 0)
            return false;
        id = 0;
        return true;
    }
    // Places past the rear count back from 2 * rear, the ring's full number of places. In ring 2,
    // rear is 6 and the offset 2: place 2 gives 2 + 2 = 4, and its mirror, place 10, gives 2 + 12
    // - 10 = 4.
    const int rear = 3 * ring;
    if (place == 0 || place == rear)
        id = 0;
    else if (place > 0 && place < rear)
        id = kGroupOffset[ring] + place;
    else if (place > rear && place < 2 * rear)
        id = kGroupOffset[ring] + 2 * rear - place;
    else
        return false;
    return true;
}
