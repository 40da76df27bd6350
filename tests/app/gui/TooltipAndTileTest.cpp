#include "GuiFixture.h"
#include "RNXTooltip.h"
#include "setup_pages/HexTestComponent.h"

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
    RNXTooltip tip;
    juce::Component button;
    RNXTooltip::Inputs in;
    in.under = &button;
    in.tip = "Toggles system mute.";
    in.mouse = { 100, 100 };
    in.now = 1000;
    EXPECT_EQ (tip.tick (in, false), RNXTooltip::Action::none) << "the delay starts";
    in.now = 1800;
    EXPECT_EQ (tip.tick (in, false), RNXTooltip::Action::show);
    in.now = 9000;
    EXPECT_EQ (tip.tick (in, true), RNXTooltip::Action::none);
    in.now = 9900;
    EXPECT_EQ (tip.tick (in, true), RNXTooltip::Action::hide) << "eight seconds";
    in.now = 20000;
    EXPECT_EQ (tip.tick (in, false), RNXTooltip::Action::none) << "not shown again on the same component";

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
    EXPECT_EQ (cell.outline.getBounds(), juce::Rectangle<float> (0, 0, 24, 28));
}

