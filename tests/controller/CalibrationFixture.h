#pragma once

#include "ControllerFixture.h"
#include "controller/SetupFileOwner.h"

// A controller on the simulated network, its thread stopped, whose setup is
// saved as "Rooms/My Room.kvo" in the test's home and whose clock for the
// cloud request reads 7 March 2021, 9:05:00 local time. Units are added to
// the setup with real models of the active group, as a setup file gives them.
class CalibrationFixture : public ControllerFixture
{
protected:
    void SetUp() override
    {
        ControllerFixture::SetUp();
        MainController::Services s { knobBackend, *settings, http, folders(), &alerts, &midi, &windows };
        MainController::Timing t;
        t.cycleMs = kCycleMs;
        t.linkReopenMs = 2;
        t.pauseScale = 0.0;
        controller = std::make_unique<MainController> (s, t);
        beside.build (*controller, http, *settings);
        calibration().wallClock = [this] { return clock; };
        controller->initialize ("4.0.0");
        controller->waitForStartupWork();
        rooms = home.get().getChildFile ("Rooms");
        ASSERT_TRUE (rooms.createDirectory());
        ASSERT_TRUE (controller->files().WriteSetup (rooms.getChildFile ("My Room.kvo").getFullPathName(), false));
        // Nothing polls or relinks the units the tests place.
        controller->stopControllerThread();
        calibration().micCorrectionExists ("local", "1");   // the default microphone, "000001"
    }

    GroupModel& activeGroup() { return *controller->setup->activeGroup(); }
    juce::File setupData() const { return rooms.getChildFile ("_My Room"); }
    juce::File work() const { return controller->workFolder; }

    // A unit of the setup at ring x, slot y with its model in the active group.
    Device& addUnit (juce::int64 id, const juce::String& model, const juce::String& name, int x, int y,
                     const juce::String& type = "3")
    {
        auto d = std::make_unique<Device>();
        d->engine = controller->engine.get();
        d->deviceId = id;
        d->modelString = model;
        d->name = name;
        d->typeCode = type;
        d->XPos = x;
        d->YPos = y;
        d->initialised = true;
        activeGroup().setDeviceToGroup (d.get());
        d->model = activeGroup().models.back().get();
        controller->setup->devices.push_back (std::move (d));
        return *controller->setup->devices.back();
    }

    juce::Time clock { 2021, 2, 7, 9, 5, 0, 0, true };
    juce::File rooms;
};
