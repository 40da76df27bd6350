#pragma once

#include "../SimControllerFixture.h"

#include "controller/MainController.h"
#include "controller/SecondaryWindows.h"
#include "network/Device.h"
#include "network/DeviceModel.h"

#include <utility>
#include <vector>

// A started controller on the simulated network with the units a test names,
// every family's decoders installed, and one group preset.
struct PanelFixture : SimControllerFixture
{
    struct NoWindows : SecondaryWindows
    {
        void closeAll() override {}
    };

    NoWindows windows;
    juce::Component tile;

    void SetUp() override
    {
        SimControllerFixture::SetUp();
        installEveryFamily();
    }

    // Adds the units, starts the controller and waits until each is found.
    void start (const std::vector<std::pair<uint32_t, std::string>>& units)
    {
        for (auto& [id, model] : units)
            network.addUnit (id, model);
        startController (windows);
        ASSERT_TRUE (dispatchUntil ([&] {
            for (auto& [id, model] : units)
                if (device (id) == nullptr)
                    return false;
            return true;
        }, 15000));
        // The poll is stopped, so the frame log and the units' state change
        // only through the pop-ups.
        stopPoll();
        // Placed on the grid, as the units a pop-up opens from are.
        for (auto& d : setup().devices)
            d->XPos = 0;
    }

    Device* device (uint32_t id)
    {
        for (auto* d : controller->getDevices())
            if (d->deviceId == id && d->initialised && d->rid != 0 && d->model != nullptr)
                return d;
        return nullptr;
    }

    Device& dev (uint32_t id)
    {
        auto* d = device (id);
        EXPECT_NE (d, nullptr);
        return *d;
    }

    RNXSetup& setup() { return *controller->setup; }
    GroupModel& group() { return *controller->setup->activeGroup(); }
    DeviceModel& model (uint32_t id) { return *dev (id).model; }

    void join (uint32_t id) { model (id).groupOn = true; }

    // A decoded setting of a simulated unit; `fallback` when never set.
    double state (uint32_t id, const std::string& key, double fallback = -1)
    {
        auto* u = network.unitById (id);
        auto it = u->state.find (key);
        return it != u->state.end() ? it->second : fallback;
    }

    // Frames a unit received, the controller's status polls not counted.
    int framesTo (uint32_t id)
    {
        int n = 0;
        for (auto& f : network.unitById (id)->received)
            if (f.size() < 2 || f[1] != 0x08)
                ++n;
        return n;
    }

    // A settings pop-up reads its unit once the controller's lock comes free
    // (within a frame, else again shortly) and is off until then: its rows
    // are what it shows once it is on.
    static void untilRead (juce::Component& popup)
    {
        EXPECT_TRUE (dispatchUntil ([&] { return popup.isEnabled(); })) << "the pop-up never read its unit";
    }
    template <typename Popup>
    static std::unique_ptr<Popup> whenRead (std::unique_ptr<Popup> popup)
    {
        untilRead (*popup);
        return popup;
    }

    // Picks the item of a combo box by its text, as a user does; what it
    // sends to the unit runs on the task thread, settled here.
    static void pick (juce::ComboBox& box, const juce::String& text)
    {
        for (int i = 0; i < box.getNumItems(); ++i)
            if (box.getItemText (i) == text)
            {
                box.setSelectedItemIndex (i, juce::sendNotificationSync);
                EXPECT_TRUE (settleTasks());
                return;
            }
        ADD_FAILURE() << "no item " << text;
    }

    // A click as the user makes it, and what it sent settled.
    static void click (juce::Button& b)
    {
        GuiFixture::click (b);
        EXPECT_TRUE (settleTasks());
    }

    // What a pop-up posted when it opened (a choice made with an
    // asynchronous notification) delivered, and the change it asked for settled.
    static void settle()
    {
        EXPECT_TRUE (deliverPosted());
        EXPECT_TRUE (settleTasks());
    }
};
