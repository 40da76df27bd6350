/*
 * Checks the calculations behind the room's hexagon grid and one readout of the main panel,
 * without opening a window. A cell is addressed by ring and index: ring 0 is the centre, and ring
 * r has 6r cells, counted clockwise from the top. From that address the geometry gives pixels and
 * the templates give a name; corner points and a status priority then decide how a tile looks. The
 * expected values are worked out by hand for fixed sizes.
 */
#include "app/MonitorControllerComponent.h"
#include "setup_pages/HexGeometry.h"
#include "setup_pages/HexTestComponent.h"
#include "setup_pages/LayoutTemplates.h"
#include "setup_pages/TileStatus.h"

#include <gtest/gtest.h>

TEST (RoomGridGeometry, CellsOfEveryGridSize)
{
    // The centre cell sits in the middle of the area: for three rings (600 - 72) / 2 = 264 and
    // (400 - 64) / 2 = 168. The step between columns is three quarters of the cell width, 54 for
    // 72, because neighbouring columns overlap.
    struct Row { int w, h, rings, cellW, cellH, step; juce::Rectangle<int> centre; };
    const Row rows[] {
        { 600, 400, 3, 72, 64, 54, { 264, 168, 72, 64 } },
        { 600, 400, 4, 52, 48, 39, { 274, 176, 52, 48 } },
        { 600, 400, 5, 44, 40, 33, { 278, 180, 44, 40 } },
        { 600, 400, 6, 36, 32, 27, { 282, 184, 36, 32 } },
    };
    for (auto& r : rows)
    {
        const HexGeometry g (r.w, r.h, r.rings);
        EXPECT_EQ (g.cellWidth(), r.cellW) << r.rings;
        EXPECT_EQ (g.cellHeight, r.cellH) << r.rings;
        EXPECT_EQ (g.step, r.step) << r.rings;
        EXPECT_EQ (g.cellBounds (0, 0), r.centre) << r.rings;
    }
    const HexGeometry three (600, 400, 3);
    // From the middle at (300, 200), one step right and half a cell up: 300 + 54 and 200 - 32.
    EXPECT_EQ (three.cellCentre (1, 1), juce::Point<int> (354, 168)) << "centre of cell 1 of ring 1";
    EXPECT_EQ (three.cellBounds (1, 1).getPosition(), juce::Point<int> (318, 136));
    // Three cells up puts the centre at 200 - 3 x 64 = 8 and the top edge at 8 - 32 = -24, so the
    // outermost cell reaches above the area.
    EXPECT_EQ (three.cellBounds (3, 0).getPosition(), juce::Point<int> (264, -24));

    // The count is 1 + 3n(n + 1) for n rings: 1 + 3 x 3 x 4 = 37.
    EXPECT_EQ (HexGeometry::cellCount (3), 37);
    EXPECT_EQ (HexGeometry::cellCount (4), 61);
    EXPECT_EQ (HexGeometry::cellCount (5), 91);
    EXPECT_EQ (HexGeometry::cellCount (6), 127);
}

TEST (RoomGridGeometry, OuterRingsWalkTheirSixSidesLikeTheInnerOnes)
{
    // A new setup has seven rings: every ring's cells are distinct and each
    // is one step from the one before it.
    const HexGeometry g (900, 900, 7);
    for (int r = 1; r <= 7; ++r)
    {
        std::set<std::pair<int, int>> seen;
        for (int i = 0; i < 6 * r; ++i)
        {
            const auto c = g.cellCentre (r, i);
            EXPECT_TRUE (seen.insert ({ c.x, c.y }).second) << "ring " << r << " cell " << i;
            if (i > 0)
            {
                // Neighbours differ either by one column and half a cell height, or by a full
                // height within the same column.
                const auto d = c - g.cellCentre (r, i - 1);
                EXPECT_TRUE ((std::abs (d.x) == g.step && std::abs (d.y) == g.cellHeight / 2)
                             || (d.x == 0 && std::abs (d.y) == g.cellHeight)) << r << "/" << i;
            }
        }
        // The last cell sits beside the first.
        const auto back = g.cellCentre (r, 0) - g.cellCentre (r, 6 * r - 1);
        // The last cell lies one column left of the first and half a cell lower, which closes the
        // ring.
        EXPECT_EQ (back, juce::Point<int> (g.step, -g.cellHeight / 2)) << r;
    }
}

TEST (RoomGridTemplates, FrameNamesAndTemplates)
{
    // On the outermost ring of three, each side has three cells: a corner with its own name, then
    // two that share the side's number.
    const char* const frame3[] { "top", "1/6", "1/6", "topright", "2/6", "2/6", "bottomright", "3/6", "3/6",
                                 "bottom", "4/6", "4/6", "bottomleft", "5/6", "5/6", "topleft", "6/6", "6/6" };
    for (int i = 0; i < 18; ++i)
        EXPECT_EQ (LayoutTemplates::cellName (3, 3, i, false, {}), frame3[i]) << i;
    // The style does name this cell, "Center" in the rows below, so the empty result comes from
    // the false flag. Ring 2 of 3 is not the frame, so no frame name applies either.
    EXPECT_EQ (LayoutTemplates::cellName (3, 2, 0, false, "5.1"), "") << "no template without applyTemplate";

    struct Row { const char* style; int ring, index; const char* name; };
    // Style names match exactly, so "stereo" finds nothing, and neither does an unknown style. The
    // same cell can be named in one style and empty in another, as 3/7 is for 7.1 and 5.1.
    const Row rows[] {
        { "Stereo", 1, 1, "Right" }, { "Stereo", 1, 5, "Left" }, { "Stereo", 2, 11, "" },
        { "2.1", 2, 11, "Sub" }, { "stereo", 1, 1, "" }, { "Small", 1, 1, "" },
        { "5.1", 2, 0, "Center" }, { "5.1", 3, 7, "" }, { "7.1", 3, 7, "SRR" },
        { "5.1.2", 2, 3, "TMR" }, { "5.1.4", 2, 3, "" }, { "9.1.6", 2, 3, "TMR" }, { "9.1.6", 2, 10, "TFL" },
        { "9.1.2", 3, 15, "Left W" }, { "7.1.4", 3, 15, "" },
        { "Auro 3D", 3, 17, "Sub" }, { "Sony 360RA", 4, 21, "Upper L" }, { "NHK 22.2", 1, 0, "BtFc" },
        { "NHK 22.2", 4, 23, "LFE1" }, { "NHK 22.2", 3, 0, "TpFc" },
    };
    for (auto& r : rows)
        EXPECT_EQ (LayoutTemplates::templateName (r.style, r.ring, r.index), r.name) << r.style << " " << r.ring << "/" << r.index;

    // A template cell on the frame ring overrides the frame name.
    EXPECT_EQ (LayoutTemplates::cellName (4, 4, 21, true, "Sony 360RA"), "Upper L");
    // A frame cell that the template leaves empty falls back to its frame name: 22 = 5 x 4 + 2
    // lies on the sixth side.
    EXPECT_EQ (LayoutTemplates::cellName (4, 4, 22, true, "Sony 360RA"), "6/6");
}

TEST (RoomGridTile, CornersAndStatePriority)
{
    const auto c = HexTestComponent::cornersFor (100, 100);
    EXPECT_EQ (c.topLeft, juce::Point<int> (25, 0));
    EXPECT_EQ (c.topRight, juce::Point<int> (75, 0));
    EXPECT_EQ (c.left, juce::Point<int> (0, 50));
    EXPECT_EQ (c.bottomRight, juce::Point<int> (75, 100));
    // The insets are not plain rounded quarters here: a quarter of 33 is 8.25, yet the left inset
    // is 7 and the right one 33 - 25 = 8.
    EXPECT_EQ (HexTestComponent::cornersFor (33, 28).topLeft.x, 7);
    EXPECT_EQ (HexTestComponent::cornersFor (33, 28).topRight.x, 25);

    // One object is changed step by step, so each check relies on the flags left set before it.
    // The order that results is offline or standby, then clip, then muted, then update.
    TileStatus s;
    s.online = true;
    s.placeState = "muted";
    s.clip = true;
    EXPECT_EQ (s.kind(), TileStatus::Kind::clip) << "clip comes before muted";
    s.online = false;
    EXPECT_EQ (s.kind(), TileStatus::Kind::offline);
    s.online = true;
    s.clip = false;
    s.updateAvailable = true;
    EXPECT_EQ (s.kind(), TileStatus::Kind::muted);
    s.placeState = "normal";
    EXPECT_EQ (s.kind(), TileStatus::Kind::update);
    s.standby = true;
    EXPECT_EQ (s.kind(), TileStatus::Kind::offline);
    EXPECT_FALSE (s.alarmed());
    s.protection = true;
    EXPECT_FALSE (s.alarmed()) << "red picture only for a unit in the group";
    s.inGroup = true;
    // Standby is still set and the kind is still offline, so the alarm does not depend on the
    // kind.
    EXPECT_TRUE (s.alarmed());
}

TEST (MainPanelReadouts, MicrophoneLevel)
{
    EXPECT_EQ (MonitorControllerComponent::microphoneSpl (0, 0.0), -72);
    // 2^30 is half of a 32-bit signed full scale, which is -6.02 dB.
    EXPECT_EQ (MonitorControllerComponent::microphoneSpl (1 << 30, 0.0), 114 - 6);
    // The fraction of -2.7 is dropped toward zero, giving 106; the exact sum, 105.28, would round
    // to 105.
    EXPECT_EQ (MonitorControllerComponent::microphoneSpl (1 << 30, -2.7), 114 - 6 - 2);
}

