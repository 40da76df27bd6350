/*
 * Checks the tooltip's timing rules and the drawing and filling of the room grid's hexagonal
 * cells. The tooltip is driven through tick with times set by hand, so no test waits for a real
 * delay. The grid tests place bare Device objects by XPos and YPos and read back which cell holds
 * which one. The meter is judged by the pixels of a snapshot, and the last test covers the limits
 * of the ring count.
 */
#include "GuiFixture.h"
#include "ui/RNXTooltip.h"
#include "network/Device.h"
#include "setup_pages/CustomHexLayoutComponent.h"
#include "setup_pages/HexTestComponent.h"
#include "setup_pages/TileStatus.h"

namespace
{
struct TooltipRules : GuiFixture
{
};
struct RoomGridTile : GuiFixture
{
};
} // namespace

TEST_F (TooltipRules, ShowsOnceHidesAfterEightSecondsAndOnClicks)
{
    // The second argument of tick follows the answers: false until it has said show, true while
    // the tip counts as shown.
    RNXTooltip tip;
    juce::Component button;
    RNXTooltip::Inputs in;
    in.under = &button;
    in.tip = "Toggles system mute.";
    in.mouse = { 100, 100 };
    in.now = 1000;
    EXPECT_EQ (tip.tick (in, false), RNXTooltip::Action::none) << "the delay starts";
    // 800 ms after the pointer came to rest on the button at 1000.
    in.now = 1800;
    EXPECT_EQ (tip.tick (in, false), RNXTooltip::Action::show);
    in.now = 9000;
    EXPECT_EQ (tip.tick (in, true), RNXTooltip::Action::none);
    // Shown at 1800, the tip has been up for 7200 ms at 9000 and for 8100 ms here, so the limit of
    // eight seconds lies between the two ticks.
    in.now = 9900;
    EXPECT_EQ (tip.tick (in, true), RNXTooltip::Action::hide) << "eight seconds";
    in.now = 20000;
    EXPECT_EQ (tip.tick (in, false), RNXTooltip::Action::none) << "not shown again on the same component";

    // A tick with nothing under the pointer is what lets the same button show its tip again. The
    // delay then starts afresh at 21000.
    in.under = nullptr;
    in.tip = {};
    tip.tick (in, false);
    in.under = &button;
    in.tip = "Toggles system mute.";
    in.now = 21000;
    tip.tick (in, false);
    in.now = 21800;
    EXPECT_EQ (tip.tick (in, false), RNXTooltip::Action::show) << "back on it after leaving";
    in.clicks = 1;
    // Only 100 ms after it was shown, so the changed click count hides it and not the time limit.
    in.now = 21900;
    EXPECT_EQ (tip.tick (in, true), RNXTooltip::Action::hide) << "a click hides it";

}

TEST_F (RoomGridTile, FrameCellDrawsOnlyItsOuterEdges)
{
    HexTestComponent cell (3, 3, true);
    cell.setName ("topright");
    cell.setSize (32, 28);
    EXPECT_EQ (cell.gradientStart, juce::Point<int> (4, 21));
    EXPECT_EQ (cell.gradientEnd, juce::Point<int> (10, 17));
    // The outline takes 24 of the cell's 32 pixels in width and the full height of 28.
    EXPECT_EQ (cell.outline.getBounds(), juce::Rectangle<float> (0, 0, 24, 28));
}


TEST_F (RoomGridTile, TheGridGivesEachCellTheFirstUnitPlacedOnIt)
{
    CustomHexLayoutComponent grid (3, false);
    // Three rings around the centre cell make four entries, and ring 3 holds 6 * 3 = 18 cells.
    // That outermost ring is the frame.
    EXPECT_EQ (grid.cells.size(), 4u);
    EXPECT_EQ (grid.cells[3].size(), 18u);
    EXPECT_FALSE (grid.cellAt (3, 0)->isEnabled()) << "frame cells take no drops";
    EXPECT_EQ (grid.cellAt (3, 3)->getName(), "topright");
    EXPECT_EQ (grid.cellAt (2, 0)->getName(), "");

    Device first, second, unplaced, unused, outside, onFrame;
    // XPos is the ring and YPos the place within it, the same pair that cellAt takes.
    first.XPos = 1, first.YPos = 2;
    second.XPos = 1, second.YPos = 2;
    unplaced.XPos = -1, unplaced.YPos = -1;
    unused.XPos = -10, unused.YPos = -10;
    outside.XPos = 5, outside.YPos = 0;
    onFrame.XPos = 3, onFrame.YPos = 4;
    grid.setLoudspeakers ({ &first, &second, &unplaced, &unused, &outside, &onFrame }, false);

    int shown = 0;
    for (auto& ring : grid.cells)
        for (auto& cell : ring)
            shown += cell->getDevice() != nullptr ? 1 : 0;
    // Of the six, only first and onFrame show: second comes later in the list for a cell already
    // taken, two have negative positions, and ring 5 is not in this grid. A frame cell shows a
    // unit although it takes no drops.
    EXPECT_EQ (shown, 2);
    EXPECT_EQ (grid.cellAt (1, 2)->getDevice(), &first);
    EXPECT_EQ (grid.cellAt (3, 4)->getDevice(), &onFrame);

    // Only units active in the group: none of these has a model.
    grid.setLoudspeakers ({ &first }, true);
    // The cell held this unit after the call before, so this also proves that a new list clears
    // what no longer belongs.
    EXPECT_EQ (grid.cellAt (1, 2)->getDevice(), nullptr);

    grid.setClickMode ("mute");
    EXPECT_EQ (grid.cellAt (3, 0)->clickMode, "mute");
    grid.setSize (600, 400);
    // The centre cell sits in the middle of the grid: 264 + 72 / 2 = 300 and 168 + 64 / 2 = 200.
    EXPECT_EQ (grid.cellAt (0, 0)->getBounds(), juce::Rectangle<int> (264, 168, 72, 64));
}

TEST_F (RoomGridTile, TheMainPageShowsTheLevelMeterFromThePeak)
{
    // Set before the cell is made and added, as showLevelMeter is checked right after the cell
    // joins the page.
    settings().setValue ("ShowLevelMeter", true);
    juce::Component page;
    page.setComponentID ("MonitorController");
    HexTestComponent cell (1, 0, false);
    page.addAndMakeVisible (cell);
    EXPECT_TRUE (cell.showLevelMeter);
    page.setSize (100, 100);
    cell.setBounds (0, 0, 100, 100);

    Device unit;
    cell.setDevice (&unit);
    TileStatus s;
    s.online = true;
    s.inGroup = true;
    auto meterAt = [&] (int peak, int y) {
        s.peak = peak;
        cell.showStatus (s);
        const auto image = page.createComponentSnapshot (page.getLocalBounds(), true, 1.0f);
        // Row 20 is the reference because it lies above the fill at both levels tested. A pixel
        // that differs from it in the same column belongs to the meter. The cell covers the whole
        // page, so page and cell coordinates agree.
        return image.getPixelAt (22, y) != image.getPixelAt (22, 50 - 30);
    };
    // -20 dB fills from a quarter of the height down; -50 dB only below the middle.
    EXPECT_TRUE (meterAt (-20, 29));
    // At -20 dB the fill starts at row 25 of 100, so row 29 is inside it and row 19 is not.
    EXPECT_FALSE (meterAt (-20, 19));
    EXPECT_FALSE (meterAt (-50, 45));
    EXPECT_TRUE (meterAt (-50, 70));
    EXPECT_FALSE (meterAt (-999, 70)) << "no peak reported, no meter";

    juce::Component other;
    HexTestComponent elsewhere (1, 0, false);
    other.addAndMakeVisible (elsewhere);
    EXPECT_FALSE (elsewhere.showLevelMeter) << "only on the main page";
}

// A ring count from a damaged setup never makes a page build cells for ever:
// the grid is built with the nearest count a setup may hold.
TEST_F (RoomGridTile, AGridIsBuiltWithinTheRingCountsASetupMayHold)
{
    struct Case
    {
        int asked, rings;
    };
    // Counts above 9 come down to 9, the negative one goes up to 1, and 6 stays as asked.
    for (const auto& c : { Case { 2147483647, 9 }, Case { 10, 9 }, Case { -4, 1 }, Case { 6, 6 } })
    {
        CustomHexLayoutComponent grid (c.asked, false);
        EXPECT_EQ (grid.rings, c.rings) << c.asked;
        // One entry more than the rings, for the centre cell.
        EXPECT_EQ (grid.cells.size(), (size_t) c.rings + 1) << c.asked;
    }
}
