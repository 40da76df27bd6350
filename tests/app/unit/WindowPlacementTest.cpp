#include "app/WindowPlacement.h"

#include <gtest/gtest.h>

TEST (WindowPlacement, FollowsTheSavedBoundsOnlyWhereTheyFitTheDesktop)
{
    using R = juce::Rectangle<int>;
    const R current (0, 0, 900, 650);
    const R desktop (0, 25, 1440, 875); // a menu bar above the user area
    const R twoScreens (0, 0, 3360, 1080);

    struct Case { const char* what; R saved; R desktop; bool centre; R bounds; };
    const Case cases[] {
        { "saved bounds inside", { 100, 100, 1000, 700 }, desktop, false, { 100, 100, 1000, 700 } },
        { "no saved bounds, origin outside the user area", current, desktop, true, {} },
        { "no saved bounds, origin inside", current, twoScreens, false, current },
        { "width larger than the desktop keeps the current size", { 50, 60, 1441, 700 }, desktop, false, { 50, 60, 900, 650 } },
        { "height larger than the desktop keeps the current size", { 50, 60, 800, 876 }, desktop, false, { 50, 60, 900, 650 } },
        { "x exactly on the right edge is accepted", { 1440, 100, 800, 600 }, desktop, false, { 1440, 100, 800, 600 } },
        { "one pixel further right centres", { 1441, 100, 800, 600 }, desktop, true, {} },
        { "y exactly on the bottom edge is accepted", { 10, 900, 800, 600 }, desktop, false, { 10, 900, 800, 600 } },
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
    };

    for (auto& c : cases)
    {
        const auto p = WindowPlacement::decide (c.saved, current, c.desktop);
        EXPECT_EQ (p.centre, c.centre) << c.what;
        if (! c.centre)
        {
            EXPECT_EQ (p.bounds, c.bounds) << c.what;
        }
    }
}
