#include "app/SystemTrayComponent.h"

#include <gtest/gtest.h>

// Every place is measured from the user area's origin, so a panel stays
// inside the area however the desktop's panels and docks shift it.
TEST (TrayPlacement, PanelPositionsInTheUserArea)
{
    struct Row { int location; juce::Rectangle<int> area; juce::Point<int> at; };
    const juce::Rectangle<int> mac { 0, 25, 1440, 875 }, shifted { 64, 30, 1856, 1050 };
    const Row rows[] {
        { 0, mac, { 0, 25 } },   { 1, mac, { 0, 372 } },   { 2, mac, { 0, 720 } },
        { 3, mac, { 510, 25 } }, { 4, mac, { 510, 372 } }, { 5, mac, { 510, 720 } },
        { 6, mac, { 1020, 25 } }, { 7, mac, { 1020, 372 } }, { 8, mac, { 1020, 720 } },
        { 9, mac, { 0, 25 } },   { -1, mac, { 0, 25 } },
        { 4, shifted, { 64 + 718, 30 + 435 } }, { 8, shifted, { 64 + 1436, 30 + 870 } },
        { 3, { 0, 0, 1001, 600 }, { 290, 0 } },   // 1001 / 2 - 210 = 290.5, cut toward zero
    };
    for (const auto& row : rows)
    {
        const auto at = SystemTrayComponent::panelPosition (row.location, row.area);
        EXPECT_EQ (at, row.at) << row.location << " in " << row.area.toString();
        EXPECT_TRUE (row.area.contains (juce::Rectangle<int> (at.x, at.y, 420, 180))) << row.location;
    }
}
