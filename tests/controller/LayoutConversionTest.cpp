#include "SetupFixture.h"

#include <map>
#include <set>

// Setups of the previous major version placed units on a square grid; they
// are moved onto the rings of the hexagonal grid once read.
using LayoutConversion = SetupFixture;

TEST_F (LayoutConversion, OnlyPreviousVersionSetupsAreConverted)
{
    setup->Magic = "RNX4_v2";
    addDevice (*setup, 1, "5540B", 4, 0);
    EXPECT_FALSE (setup->layoutStyleFromRNX3toRNX4());
    EXPECT_EQ (setup->devices[0]->XPos, 4);

    setup->Magic = "rnxV3_x";
    setup->GridSize = 9;
    EXPECT_TRUE (setup->layoutStyleFromRNX3toRNX4());
    EXPECT_EQ (setup->devices[0]->XPos, 4);
    EXPECT_EQ (setup->devices[0]->YPos, 0);
    EXPECT_EQ (setup->devices[0]->ZPos, 0);
    EXPECT_EQ (setup->GridSize, 5);
    EXPECT_EQ (setup->layoutStyleName, "large");
}

TEST_F (LayoutConversion, CellsOfEachGrid)
{
    struct Case
    {
        int grid, x, y, ring, place;
    };
    const Case cases[] = {
        { 9, 0, 0, 5, 26 }, { 9, 8, 8, 5, 12 }, { 9, 4, 6, 1, 3 },  { 9, 3, 5, 1, 4 }, { 9, 7, 7, 4, 9 },
        { 9, 4, 8, 4, 12 },   // the rear centre, not a second unit at ring 4 place 9
        { 7, 0, 0, 4, 20 }, { 7, 3, 5, 1, 3 },  { 7, 6, 6, 4, 9 },  { 7, 2, 4, 1, 4 },
        { 5, 0, 0, 3, 15 }, { 5, 2, 4, 1, 3 },  { 5, 4, 4, 3, 7 },  { 5, 1, 1, 1, 5 },
    };
    for (const auto& c : cases)
    {
        auto s = fresh();
        s->Magic = "RNXv3";
        s->GridSize = c.grid;
        addDevice (*s, 1, "5540B", c.x, c.y);
        ASSERT_TRUE (s->layoutStyleFromRNX3toRNX4());
        EXPECT_EQ (s->devices[0]->XPos, c.ring) << c.grid << ": " << c.x << "," << c.y;
        EXPECT_EQ (s->devices[0]->YPos, c.place) << c.grid << ": " << c.x << "," << c.y;
        EXPECT_EQ (s->devices[0]->ZPos, c.place) << c.grid << ": " << c.x << "," << c.y;
    }
}

TEST_F (LayoutConversion, NoTwoCellsOfAGridShareAPlace)
{
    // The centre cells of each grid (the listening position) are not converted.
    const std::map<int, std::set<std::pair<int, int>>> kept = {
        { 9, { { 3, 4 }, { 4, 4 }, { 5, 4 }, { 4, 5 } } },
        { 7, { { 2, 3 }, { 3, 3 }, { 4, 3 }, { 3, 4 } } },
        { 5, { { 1, 2 }, { 2, 2 }, { 3, 2 }, { 2, 3 } } },
    };
    for (const auto& [grid, centre] : kept)
    {
        auto s = fresh();
        s->Magic = "RNXv3";
        s->GridSize = grid;
        std::vector<bool> converted;
        for (int y = 0; y < grid; ++y)
            for (int x = 0; x < grid; ++x)
            {
                addDevice (*s, x * 16 + y + 1, "5540B", x, y);
                converted.push_back (centre.count ({ x, y }) == 0);
            }
        ASSERT_TRUE (s->layoutStyleFromRNX3toRNX4());
        std::set<std::pair<int, int>> seen;
        for (size_t i = 0; i < s->devices.size(); ++i)
        {
            if (converted[i])
            {
                EXPECT_TRUE (seen.insert ({ s->devices[i]->XPos, s->devices[i]->YPos }).second)
                    << "grid " << grid << ": ring " << s->devices[i]->XPos << " place " << s->devices[i]->YPos
                    << " twice";
            }
        }
    }
}

TEST_F (LayoutConversion, KeptCellsAndUnplacedUnits)
{
    // A unit in a kept cell keeps its values, and its old column counts for the grid size.
    auto s = fresh();
    s->Magic = "RNXv3";
    s->GridSize = 9;
    addDevice (*s, 1, "5540B", 5, 4);
    addDevice (*s, 2, "5540B", -1, -1);
    ASSERT_TRUE (s->layoutStyleFromRNX3toRNX4());
    EXPECT_EQ (s->devices[0]->XPos, 5);
    EXPECT_EQ (s->devices[0]->YPos, 4);
    EXPECT_EQ (s->GridSize, 6);
    EXPECT_EQ (s->layoutStyleName, "huge");
    EXPECT_EQ (s->devices[1]->XPos, -1);

    // A 7-grid whose units land on rings 1 and 2 is small.
    s = fresh();
    s->Magic = "RNXv3";
    s->GridSize = 7;
    addDevice (*s, 1, "5540B", 3, 2);
    addDevice (*s, 2, "5540B", 1, 3);
    addDevice (*s, 3, "5540B", -1, 2);
    ASSERT_TRUE (s->layoutStyleFromRNX3toRNX4());
    EXPECT_EQ (s->GridSize, 3);
    EXPECT_EQ (s->layoutStyleName, "small");
    EXPECT_EQ (s->devices[2]->XPos, -1);
    EXPECT_EQ (s->devices[2]->YPos, 2) << "an unplaced unit of a 7-grid is left alone";

    // Unknown grid sizes and empty setups become the small grid.
    for (int grid : { 8, 0 })
    {
        s = fresh();
        s->Magic = "RNXv3";
        s->GridSize = grid;
        if (grid != 0)
            addDevice (*s, 1, "5540B", 1, 1);
        EXPECT_TRUE (s->layoutStyleFromRNX3toRNX4());
        EXPECT_EQ (s->GridSize, 3);
        EXPECT_EQ (s->layoutStyleName, "small");
    }
}
