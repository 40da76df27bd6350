#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// Where the main window goes from its kept place: the window manager's
// frame's top-left corner (the window's own where there is no frame) and the
// size of the window's inside. A place whose corner lies outside the user
// area is not used (the window is centred); one that would leave part of the
// window, frame included, outside it (a place kept on a larger screen) is
// moved until the whole window lies inside. A kept size larger than the user
// area or smaller than the window's minimum (a value of zero, a negative
// one, one that is not a number) gives the current size.
struct WindowPlacement
{
    // The smallest main window the pages can be used in; the window cannot
    // be made smaller, and a smaller saved size is not used.
    static constexpr int minWidth = 600, minHeight = 400;

    bool centre = false;         // centre on the screen at the current size
    juce::Rectangle<int> bounds; // the window's inside, used when centre is false

    // saved: the kept x, y (the frame's corner), width, height (the
    // inside's; each already defaulted to the window's current value when
    // absent); current: the window's bounds now; area: the user area of the
    // display the kept corner lies on (else the union of the displays'); frame:
    // the window manager's frame as far as it is known (none before the
    // window is first shown: the window manager then puts the frame's
    // corner where the window is asked to go).
    // The user area `decide` fits into: that of the display the kept corner
    // lies on (the first such), else the union of all displays' user areas.
    static juce::Rectangle<int> areaFor (juce::Point<int> corner, const std::vector<juce::Rectangle<int>>& userAreas);

    static WindowPlacement decide (juce::Rectangle<int> saved,
                                   juce::Rectangle<int> current,
                                   juce::Rectangle<int> area,
                                   juce::BorderSize<int> frame = {});
};
