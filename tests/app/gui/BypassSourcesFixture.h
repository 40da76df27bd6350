#pragma once

#include "MainPanelFixture.h"

#include "FakeMidiPorts.h"
#include "SimKnob.h"
#include "TestLogger.h"
#include "app/DURe4Zododovuded.h"
#include "app/InfoPanel.h"
#include "control/MidiHandler.h"
#include "control/UsbKnobSwitch.h"
#include "control/vrkPowerMateUSB.h"

#include <atomic>

// The main panel over the simulated room with every source of a
// bass-management bypass press switched on as the user switches it on: MIDI's
// input, the menu's keys, the USB knob (read by its own reader), the tray's
// level panel and the main panel's buttons.
struct BypassSourcesFixture : MainPanelFixture
{
    static constexpr const char* kIn = "in-1";

    // How many of the knob's presses have acted (landed or refused).
    struct Acted : juce::ChangeListener
    {
        std::atomic<int> seen { 0 };
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++seen; }
    };

    sim::SimKnob knob { &room.network() };
    sim::FakeMidiPorts ports;
    Acted knobActed;
    vrkPowerMateUSB* knobReader = nullptr;   // the setup's, switched on by startWithEverySource
    std::unique_ptr<TestLogger> logger;
    std::unique_ptr<DURe4Zododovuded> app;
    std::unique_ptr<MidiHandler> midiIn;
    std::unique_ptr<MonitorControllerComponent> panel;
    std::unique_ptr<InfoPanel> tray;

    void SetUp() override
    {
        MainPanelFixture::SetUp();
        logger = std::make_unique<TestLogger>();
        app = std::make_unique<DURe4Zododovuded>();
        // Made before the main panel, which takes its key mappings.
        commandManager = new juce::ApplicationCommandManager();
        ports.addInput ("Made-up Pad", kIn);
        hidInstead = &knob;
    }

    void TearDown() override
    {
        tray.reset();
        panel.reset();
        midiIn.reset();
        if (controller != nullptr)
            controller->knobActionBroadcaster.removeChangeListener (&knobActed);
        delete commandManager;
        commandManager = nullptr;
        app.reset();
        MainPanelFixture::TearDown();
        logger.reset();   // after the controller's threads, which log
    }

    // Starts over the groups named, switches every source on and opens the
    // main panel and the tray's level panel, all settled.
    void startWithEverySource (const juce::StringArray& groups)
    {
        start (groups);
        auto& settingsFile = *applicationProperties->getUserSettings();
        settingsFile.setValue ("midiEnabled", true);
        settingsFile.setValue ("midiInputDevice", kIn);
        midiIn = std::make_unique<MidiHandler> (ports, settingsFile, *controller, &alerts);
        ASSERT_TRUE (ports.inputOpen (kIn));
        settingsFile.setValue ("keyboardshortcutsenabled", true);
        app->perform (juce::ApplicationCommandTarget::InvocationInfo (DURe4Zododovuded::keypressEnableDisable));
        UsbKnobSwitch::setEnabled (*controller, true);
        locked ([&] { knobReader = controller->setup->knob.get(); });
        ASSERT_NE (knobReader, nullptr);
        ASSERT_TRUE (dispatchUntil ([&] { return knobReader->connected.load(); }, 20000));
        controller->knobActionBroadcaster.addChangeListener (&knobActed);

        panel = std::make_unique<MonitorControllerComponent>();
        panel->setSize (900, 508);
        ASSERT_TRUE (deliverPosted());
        tray = std::make_unique<InfoPanel> (3600);
        settleAll();
        ASSERT_TRUE (panel->bassManagementButton.isEnabled()) << "the room has subwoofers";
        ASSERT_GE (panel->groupButtons.size(), 2);
    }

    // The knob pressed for `reports` reports; returns once its reader has
    // read the press (and so queued it in its turn).
    bool pressKnob (int reports)
    {
        const int before = knobReader->pressesRead.load();
        knob.hold (reports);
        return dispatchUntil ([&] { return knobReader->pressesRead.load() > before; }, 20000);
    }

    bool storedIn (int group)
    {
        bool stored = false;
        locked ([&] { stored = controller->setup->groups[(size_t) group - 1]->SubwooferBypass; });
        return stored;
    }

    int activeGroup()
    {
        int active = 0;
        locked ([&] { active = controller->setup->Active_Group.load(); });
        return active;
    }

    // Nothing of a bypass or a group change left to run, every follow-up delivered.
    void settleAll()
    {
        for (int i = 0; i < 2; ++i)
        {
            ASSERT_TRUE (settleTasks());
            ASSERT_TRUE (dispatchUntil ([&] { return controller->level().bypassesInTurn() == 0
                                                     && panel->controllerIdle(); }, 20000));
        }
    }
};
