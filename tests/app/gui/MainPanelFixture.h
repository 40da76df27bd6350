#pragma once

#include "FakeHttpClient.h"
#include "GuiFixture.h"
#include "SandboxedController.h"
#include "KnobBackend.h"
#include "RecordingMidiEcho.h"
#include "ScriptedAlerts.h"
#include "SimRoom.h"
#include "app/MonitorControllerComponent.h"
#include "ui/VarkeloLookAndFeel.h"
#include "controller/MainController.h"
#include "controller/SetupFileOwner.h"
#include "controller/SecondaryWindows.h"
#include "network/vrkVNetEngine.h"
#include "jobs/ControllerTasks.h"

#include <atomic>
#include <cstdlib>
#include <functional>

// A real controller on the simulated room, its setup read from a file that
// places every unit on the grid, in a temporary home; the test's thread is
// the message thread.
struct MainPanelFixture : GuiFixture
{
    struct CountingWindows : SecondaryWindows
    {
        void closeAll() override
        {
            ++closed;
            if (onClose)
                onClose();
        }
        // Off the message thread, once the windows closed before a change.
        bool settle (const std::function<bool()>& stop) override
        {
            ++settling;
            return onSettle ? onSettle (stop) : true;
        }
        int closed = 0;
        std::atomic<int> settling { 0 };
        std::function<void()> onClose;
        std::function<bool (const std::function<bool()>&)> onSettle;
    };

    sim::SimRoom room;
    std::unique_ptr<sim::KnobBackend> hid;
    // The controller's HID seam when a test sets it before start(): a knob of
    // its own beside the room (it must outlive the controller); else `hid`.
    HidBackend* hidInstead = nullptr;
    // The controller's fixed pauses (a bypass's silence, a group change's),
    // left out unless a test sets them before start().
    double pauseScale = 0.0;
    // Set before start(): started as the program starts (SandboxedController).
    bool startAsTheProgram = false;
    // The controller's alerts when a test sets them before start() (the
    // program's own windows, say); else the scripted `alerts`.
    Alerts* alertsInstead = nullptr;
    // Set false before start() by a test that starts the program again after
    // a quit: the quit's standby leaves the room's units as they were put.
    bool waitForUnitsAtStart = true;
    FakeHttpClient http;
    ScriptedAlerts alerts;
    RecordingMidiEcho midi;
    CountingWindows windows;
    SandboxedController sandbox;
    std::unique_ptr<MainController>& controller = sandbox.controller;
    std::unique_ptr<VarkeloLookAndFeel> dark, light;

    void SetUp() override
    {
        GuiFixture::SetUp();
        const auto home = folder.getFile().getChildFile ("home");
        home.createDirectory();
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        for (auto* v : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME" })
            unsetenv (v);
        setenv ("XDG_DATA_DIRS", home.getChildFile ("system-share").getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CONFIG_DIRS", home.getChildFile ("system-etc").getFullPathName().toRawUTF8(), 1);

        dark = std::make_unique<VarkeloLookAndFeel> (VarkeloLookAndFeel::darkScheme());
        light = std::make_unique<VarkeloLookAndFeel> (VarkeloLookAndFeel::lightScheme());
        juce::LookAndFeel::setDefaultLookAndFeel (dark.get());
        // No test asks the cloud for a newer version.
        MonitorControllerComponent::updateCheck = [] { return juce::String(); };
    }

    void TearDown() override
    {
        MonitorControllerComponent::updateCheck = nullptr;
        sandbox.end();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        dark.reset();
        light.reset();
        for (const auto& e : room.network().hostErrors())
            ADD_FAILURE() << "host framing error: " << e;
        GuiFixture::TearDown();
    }

    // Starts the controller on the room's setup and waits for its units;
    // `beforeStart` may change the setup's file (the last used one) first.
    void start (const juce::StringArray& groups = juce::StringArray ("Mix"), int gridSize = 3,
                const std::function<void (const juce::File& setupFile)>& beforeStart = {})
    {
        if (room.units().empty())   // unless the test placed its room's units itself
            room.populate();
        const auto setupFile = folder.getFile().getChildFile ("home/Simulated room.kvo");
        ASSERT_TRUE (room.writeSetup (setupFile, gridSize, groups));
        settings().setValue (SetupFileOwner::kLastUsedSetting, setupFile.getFullPathName());
        if (beforeStart)
            beforeStart (setupFile);

        hid = std::make_unique<sim::KnobBackend> (room.network());
        hid->knobPlugged = false;
        SandboxedController::Options o;   // the home set in the environment above
        o.cycleMs = 10;
        o.linkReopenMs = 2;
        o.pauseScale = pauseScale;
        o.version = "4.0.0";
        o.waitForStartupWork = false;
        o.alerts = alertsInstead != nullptr ? alertsInstead : &alerts;
        o.alertsAsTheShells = false;
        o.midi = &midi;
        o.windows = &windows;
        o.startAsTheProgram = startAsTheProgram;
        sandbox.start (hidInstead != nullptr ? *hidInstead : *hid, *applicationProperties->getUserSettings(), http, o);
        ASSERT_TRUE (controller->setupLoaded);
        if (waitForUnitsAtStart)
        {
            ASSERT_TRUE (dispatchUntil ([this] { return unitsOnline() >= (int) room.units().size(); }));
        }
    }

    // The setup read or changed under the controller's lock (SandboxedController).
    template <typename Read>
    auto underLock (Read read) const
    {
        return sandbox.underLock (read);
    }
    void locked (const std::function<void()>& action) const { sandbox.locked (action); }

    // Both read under the controller's lock, which they take.
    int unitsOnline()
    {
        return underLock ([this] {
            int n = 0;
            if (controller->setup != nullptr)
                for (auto& d : controller->setup->devices)
                    n += d->initialised && d->rid != 0 ? 1 : 0;
            return n;
        });
    }

    Device* device (uint32_t id)
    {
        return underLock ([&]() -> Device* {
            if (controller->setup != nullptr)
                for (auto& d : controller->setup->devices)
                    if ((uint32_t) d->deviceId == id)
                        return d.get();
            return nullptr;
        });
    }

    // The master level the units last received, as a gain.
    uint32_t lastGain() { return room.network().lastMasterGain(); }
    static uint32_t gainOf (float dB) { return vrkVNetEngine::levelToGain (dB); }

    bool waitForGain (float dB) { return dispatchUntil ([this, dB] { return lastGain() == gainOf (dB); }); }
};
