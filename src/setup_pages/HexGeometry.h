#pragma once

#include <juce_graphics/juce_graphics.h>

// Where the cells of the hexagonal room grid lie. Ring 0 is the centre cell;
// cell 0 of every ring sits straight above it and the indices run clockwise.
// Cells of neighbouring rings interlock as flat-topped hexagons.
struct HexGeometry
{
    HexGeometry (int gridWidth, int gridHeight, int rings);

    int cellHeight = 0;   // H: a multiple of 4
    int quarter = 0;      // q: a quarter of the cell width
    int step = 0;         // horizontal distance between two neighbouring columns (3q)
    juce::Point<int> centre;

    int cellWidth() const { return 4 * quarter; }
    juce::Point<int> cellCentre (int ring, int index) const;
    juce::Rectangle<int> cellBounds (int ring, int index) const;

    static int cellCount (int rings) { return 1 + 3 * rings * (rings + 1); }
};
