#include "WindowPlacement.h"

WindowPlacement WindowPlacement::decide (juce::Rectangle<int> saved,
                                         juce::Rectangle<int> current,
                                         juce::Rectangle<int> desktop)
{
    auto w = saved.getWidth();
    auto h = saved.getHeight();

    // A size saved on a larger screen falls back to the current size, as
    // does one the window could not be used at (1 x 1 would be saved back
    // and come again at every start).
    if (w > desktop.getWidth() || h > desktop.getHeight() || w < minWidth || h < minHeight)
    {
        w = current.getWidth();
        h = current.getHeight();
    }

    const auto x = saved.getX();
    const auto y = saved.getY();

    WindowPlacement p;
    if (x < desktop.getX() || x > desktop.getRight() || y < desktop.getY() || y > desktop.getBottom())
        p.centre = true;
    else
        p.bounds = { x, y, w, h };
    return p;
}
