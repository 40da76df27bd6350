#pragma once

#include <juce_graphics/juce_graphics.h>

// Where the main window goes from its saved bounds. Only the saved top-left
// corner is tested against the union of the displays' user areas: a window
// may hang over the right or bottom edge, but never starts outside.
struct WindowPlacement
{
    bool centre = false;         // centre on the screen at the current size
    juce::Rectangle<int> bounds; // used when centre is false

    // saved: the saved x, y, width, height (each already defaulted to the
    // window's current value when absent); current: the window's bounds now;
    // desktop: the union of the displays' user areas.
    static WindowPlacement decide (juce::Rectangle<int> saved,
                                   juce::Rectangle<int> current,
                                   juce::Rectangle<int> desktop);
};
