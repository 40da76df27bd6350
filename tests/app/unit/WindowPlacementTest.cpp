/*
 * Checks how a saved corner and size become the bounds a window opens with. A corner within the
 * user area, its right and bottom edges included, is kept as far as the whole window allows, and
 * one outside leads to centring. A size that is too large or below the minimum gives way to the
 * current size without giving up the corner. With several displays, areaFor first picks the area
 * by the corner, and decide then fits the window into it.
 */
#include "app/WindowPlacement.h"

#include <gtest/gtest.h>

// The kept corner is the frame's; the bounds decided are the inside's, the
// whole window, frame included, within the user area.
TEST (WindowPlacement, FollowsTheSavedBoundsOnlyWhereTheyFitTheDesktop)
{
    using R = juce::Rectangle<int>;
    const R current (0, 0, 900, 650);
    // The area reaches from y 25 to 25 + 875 = 900, so a corner at y 900 lies on the bottom edge
    // and one at 901 is past it.
    const R desktop (0, 25, 1440, 875); // a menu bar above the user area
    const R twoScreens (0, 0, 3360, 1080);

    // This frame adds 2 to the width and 25 to the height: a saved height of 790 becomes 815 and
    // no longer fits the 800 of the screen.
    const juce::BorderSize<int> openbox (21, 1, 4, 1);   // top, left, bottom, right
    const R screen (0, 0, 1280, 800);

    // The bounds may stay empty where centre is true, since they are not compared then.
    struct Case { const char* what; R saved; R desktop; bool centre; R bounds; juce::BorderSize<int> frame {}; };
    const Case cases[] {
        { "saved bounds inside", { 100, 100, 1000, 700 }, desktop, false, { 100, 100, 1000, 700 } },
        { "no saved bounds, origin outside the user area", current, desktop, true, {} },
        { "no saved bounds, origin inside", current, twoScreens, false, current },
        { "width larger than the desktop keeps the current size", { 50, 60, 1441, 700 }, desktop, false, { 50, 60, 900, 650 } },
        { "height larger than the desktop keeps the current size", { 50, 60, 800, 876 }, desktop, false, { 50, 60, 900, 650 } },
        { "x exactly on the right edge: moved until the window is whole", { 1440, 100, 800, 600 }, desktop, false, { 640, 100, 800, 600 } },
        { "one pixel further right centres", { 1441, 100, 800, 600 }, desktop, true, {} },
        { "y exactly on the bottom edge: moved until the window is whole", { 10, 900, 800, 600 }, desktop, false, { 10, 300, 800, 600 } },
        { "y below the bottom centres", { 10, 901, 800, 600 }, desktop, true, {} },
        { "y above the top centres (display above, now gone)", { 10, -400, 800, 600 }, desktop, true, {} },
        { "x left of the left edge centres", { -1, 100, 800, 600 }, desktop, true, {} },
        { "a second screen to the right", { 2000, 100, 800, 600 }, twoScreens, false, { 2000, 100, 800, 600 } },
        { "negative desktop origin (screen on the left)", { -1500, 10, 800, 600 }, R (-1920, 0, 3360, 1080), false, { -1500, 10, 800, 600 } },
        { "a zero width (or one that is not a number) keeps the current size", { 50, 60, 0, 700 }, desktop, false, { 50, 60, 900, 650 } },
        { "a negative height keeps the current size", { 50, 60, 800, -700 }, desktop, false, { 50, 60, 900, 650 } },
        { "1 x 1 keeps the current size", { 50, 60, 1, 1 }, desktop, false, { 50, 60, 900, 650 } },
        { "just below the minimum keeps the current size", { 50, 60, 599, 700 }, desktop, false, { 50, 60, 900, 650 } },
        { "the minimum itself is used", { 50, 60, 600, 400 }, desktop, false, { 50, 60, 600, 400 } },
        { "a known frame: its corner at the kept place, the inside within it", { 130, 60, 900, 650 }, screen, false,
          { 131, 81, 900, 650 }, openbox },
        { "a place kept on a taller screen: brought up until the frame is whole", { 130, 190, 900, 650 }, screen, false,
          { 131, 800 - 4 - 650, 900, 650 }, openbox },
        { "a size that fits the screen but not with the frame keeps the current size", { 0, 0, 1280, 790 }, screen, false,
          { 1, 21, 900, 650 }, openbox },
    };

    // With a frame the inside starts at the corner plus the left and top borders: 130, 60 gives
    // 131, 81. A corner on the right edge is pulled back by the width, 1440 - 800 = 640.
    for (auto& c : cases)
    {
        const auto p = WindowPlacement::decide (c.saved, current, c.desktop, c.frame);
        EXPECT_EQ (p.centre, c.centre) << c.what;
        if (! c.centre)
        {
            EXPECT_EQ (p.bounds, c.bounds) << c.what;
        }
    }
}

// Two displays of different sizes side by side: a place kept on the smaller
// one is fitted into that display's user area, not into the union of both
// (which reaches far below it), and a corner on neither gives the union.
TEST (WindowPlacement, FitsIntoTheUserAreaOfTheDisplayTheKeptCornerLiesOn)
{
    using R = juce::Rectangle<int>;
    // The union of the two is 3840 x 1410, so it reaches 640 below the smaller area.
    const R large (0, 0, 2560, 1410), small (2560, 0, 1280, 770);   // each less its panel
    const std::vector<R> areas { large, small };
    const R current (0, 0, 900, 650);

    struct Case { const char* what; juce::Point<int> corner; R area; };
    const Case cases[] {
        { "on the larger display", { 100, 900 }, large },
        { "on the smaller display", { 2700, 300 }, small },
        { "below the smaller display, on neither", { 3000, 1000 }, large.getUnion (small) },
    };
    for (const auto& c : cases)
        EXPECT_EQ (WindowPlacement::areaFor (c.corner, areas), c.area) << c.what;

    // The window would end at 300 + 700 = 1000, below the 770 of the smaller area, so it moves up
    // to 770 - 700 = 70. Its right end, 3700, is within 3840, so x stays. Fitted into the union it
    // would have kept y 300.
    const auto p = WindowPlacement::decide ({ 2700, 300, 1000, 700 }, current, WindowPlacement::areaFor ({ 2700, 300 }, areas));
    EXPECT_FALSE (p.centre);
    EXPECT_EQ (p.bounds, R (2700, 70, 1000, 700)) << "wholly on the smaller display";
}
