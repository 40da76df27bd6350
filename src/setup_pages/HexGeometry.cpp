#include "HexGeometry.h"

HexGeometry::HexGeometry (int w, int h, int rings)
{
    const int n = juce::jmax (1, rings);
    cellHeight = 4 * ((h / (2 * n)) / 4);
    // The width of a regular hexagon of that height, in single precision.
    quarter = ((int) ((float) cellHeight / 0.8660254f)) / 4;
    step = (int) (4.0f * (float) quarter - 2.0f * (float) quarter * 0.49999997f);
    centre = { w / 2, 4 * (h / 8) };
}

juce::Point<int> HexGeometry::cellCentre (int ring, int index) const
{
    // Walk the ring clockwise from its top cell: down the upper-right side,
    // down the right side, and so on round the six sides. Every ring, however
    // far out, follows the same walk.
    juce::Point<int> p (centre.x, centre.y - ring * cellHeight);
    const int half = cellHeight / 2;
    for (int j = 1; j <= index && j < 6 * ring; ++j)
    {
        if (j <= ring)              p += { step, half };
        else if (j <= 2 * ring)     p += { 0, cellHeight };
        else if (j <= 3 * ring)     p += { -step, half };
        else if (j <= 4 * ring)     p += { -step, -half };
        else if (j <= 5 * ring)     p += { 0, -cellHeight };
        else                        p += { step, -half };
    }
    return p;
}

juce::Rectangle<int> HexGeometry::cellBounds (int ring, int index) const
{
    const auto c = cellCentre (ring, index);
    return { c.x - 2 * quarter, c.y - cellHeight / 2, cellWidth(), cellHeight };
}
