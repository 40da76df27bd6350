#include "WindowPlacement.h"

juce::Rectangle<int> WindowPlacement::areaFor (juce::Point<int> corner, const std::vector<juce::Rectangle<int>>& userAreas)
{
    for (const auto& area : userAreas)
        if (area.contains (corner))
            return area;
    juce::Rectangle<int> all;
    for (const auto& area : userAreas)
        all = all.getUnion (area);
    return all;
}

WindowPlacement WindowPlacement::decide (juce::Rectangle<int> saved,
                                         juce::Rectangle<int> current,
                                         juce::Rectangle<int> area,
                                         juce::BorderSize<int> frame)
{
    auto w = saved.getWidth();
    auto h = saved.getHeight();
    const auto inside = frame.subtractedFrom (area);

    // A size saved on a larger screen falls back to the current size, as
    // does one the window could not be used at (1 x 1 would be saved back
    // and come again at every start).
    if (w > inside.getWidth() || h > inside.getHeight() || w < minWidth || h < minHeight)
    {
        w = current.getWidth();
        h = current.getHeight();
    }

    const auto x = saved.getX();
    const auto y = saved.getY();

    WindowPlacement p;
    if (x < area.getX() || x > area.getRight() || y < area.getY() || y > area.getBottom())
        p.centre = true;
    else
        p.bounds = juce::Rectangle<int> (x + frame.getLeft(), y + frame.getTop(), w, h).constrainedWithin (inside);
    return p;
}
