#pragma once

#include "../SimRoomFixture.h"

#include "app/MonitorControllerComponent.h"
#include "ui/AlertWindowAlerts.h"
#include "ui/PageHost.h"
#include "controller/LevelState.h"
#include "setup_pages/GroupPresetMenu.h"
#include "setup_pages/StoreSettingsComponent.h"

#include <memory>

// A room on the simulated network, the shell's alerts scripted, and a page
// host that keeps the page it is given.
struct GroupsFixture : SimRoomFixture
{
    struct TestHost : PageHost
    {
        std::unique_ptr<juce::Component> page;
        int mainPageLoads = 0;
        TestHost() { setCurrent (this); }
        ~TestHost() override { setCurrent (nullptr); }
        void loadMainPage() override { ++mainPageLoads; }
        void showPage (juce::Component* p) override { page.reset (p); }
        void showMainPanel (bool applyGroup) override
        {
            auto* panel = new MonitorControllerComponent();
            page.reset (panel);
            if (applyGroup)
                panel->changeGroup();
        }
        void closeSecondaryWindows() override {}
        juce::Component* getCurrentPage() const override { return page.get(); }
        MainPanel* mainPanel() const override { return dynamic_cast<MonitorControllerComponent*> (page.get()); }
    };

    std::unique_ptr<TestHost> host;

    void SetUp() override
    {
        SimRoomFixture::SetUp();
        installShellAlerts (&alerts);
        host = std::make_unique<TestHost>();
        // A main window made by an earlier test leaves its page makers
        // installed; these tests start without a calibration page.
        GroupPresetMenu::makeCalibrationPage = nullptr;
    }

    void TearDown() override
    {
        // Pages first: their tasks and workers end before the controller goes.
        host.reset();
        dispatch (50);
        installShellAlerts (nullptr);
        SimRoomFixture::TearDown();
    }

    // The last alert shown, or an empty one.
    ScriptedAlerts::Shown lastAlert() const
    {
        auto all = alerts.shown();
        return all.empty() ? ScriptedAlerts::Shown {} : all.back();
    }

    static uint32_t gainOf (float dB) { return (uint32_t) (std::pow (10.0f, dB / 20.0f) * 0x7FFFFF); }
};
