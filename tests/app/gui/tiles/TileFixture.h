#pragma once

#include "../device_panels/PanelFixture.h"

#include "jobs/ControllerTasks.h"
#include "setup_pages/CustomHexLayoutComponent.h"
#include "setup_pages/TileActions.h"

// A small room on the simulated network (poll stopped) and a grid on a page
// named as the test asks, every unit placed on ring 1.
struct TileFixture : PanelFixture
{
    static constexpr uint32_t monA = 0x200001, monB = 0x200002, sub = 0x200003, woofer = 0x200004, digital = 0x200005;
    juce::Component page;
    std::unique_ptr<CustomHexLayoutComponent> grid;

    void startRoom (const juce::String& pageName)
    {
        start ({ { monA, "6240A" }, { monB, "6251B" }, { sub, "3270A" }, { woofer, "R550A" }, { digital, "5540A" } });
        int i = 0;
        for (auto& d : setup().devices)
            d->setPosition (1, i++, 0, 0, false);
        page.setComponentID (pageName);
        page.setSize (600, 600);
        grid = std::make_unique<CustomHexLayoutComponent> (3, false);
        grid->setBounds (page.getLocalBounds());
        page.addAndMakeVisible (*grid);
        grid->setLoudspeakers (controller->getDevices(), false);
    }

    void TearDown() override
    {
        waitForTasks();
        grid.reset();
        PanelFixture::TearDown();
    }

    // The program's task thread as the pages see it now (a fixture's teardown
    // ends it and the next use makes a new one). A button's click arrives as a
    // message: what is pending is dispatched first, so the task it posts is
    // already queued when the wait starts.
    void waitForTasks() { ASSERT_TRUE (settleTasks()) << "the task thread never settled"; }

    HexTestComponent& tileOf (uint32_t id)
    {
        for (auto& ring : grid->cells)
            for (auto& c : ring)
                if (c->getDevice() == &dev (id))
                    return *c;
        ADD_FAILURE() << "no tile";
        return *grid->cells[0][0];
    }

    juce::String place (uint32_t id) { return dev (id).placeState.get(); }
};
