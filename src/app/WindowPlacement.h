#pragma once

#include <juce_graphics/juce_graphics.h>

// Where the main window goes from its saved bounds. Only the saved top-left
// corner is tested against the union of the displays' user areas: a window
// may hang over the right or bottom edge, but never starts outside. A saved
// size larger than the desktop or smaller than the window's minimum (a value
// of zero, a negative one, one that is not a number) gives the current size.
struct WindowPlacement
{
    // The smallest main window the pages can be used in; the window cannot
    // be made smaller, and a smaller saved size is not used.
    static constexpr int minWidth = 600, minHeight = 400;

    bool centre = false;         // centre on the screen at the current size
    juce::Rectangle<int> bounds; // used when centre is false

    // saved: the saved x, y, width, height (each already defaulted to the
    // window's current value when absent); current: the window's bounds now;
    // desktop: the union of the displays' user areas.
    static WindowPlacement decide (juce::Rectangle<int> saved,
                                   juce::Rectangle<int> current,
                                   juce::Rectangle<int> desktop);
};
