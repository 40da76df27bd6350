#pragma once

#include "GuiFixture.h"

#include "FakeHttpClient.h"
#include "KnobBackend.h"
#include "RecordingMidiEcho.h"
#include "ScriptedAlerts.h"
#include "SimAdapterNode.h"
#include "SimDeviceIdentity.h"
#include "SimGen2Decoders.h"
#include "controller/MainController.h"
#include "controller/SecondaryWindows.h"
#include "jobs/ControllerTasks.h"

#include <map>

// A GuiFixture with a real MainController (also myController) on the
// simulated network, its home folders in the fixture's temporary folder. The
// level state starts unmuted at -30 dB.
struct SimRoomFixture : GuiFixture
{
    struct NoWindows : SecondaryWindows
    {
        void closeAll() override {}
    };

    sim::SimNetwork network;
    sim::SimAdapterNode adapterNode { network };
    sim::KnobBackend hid { network };
    FakeHttpClient http;
    ScriptedAlerts alerts;
    RecordingMidiEcho midi;
    NoWindows windows;
    std::unique_ptr<MainController> controller;

    void SetUp() override
    {
        GuiFixture::SetUp();
        sim::installDeviceIdentity (network);
        sim::installGen2Decoders (network);
        hid.knobPlugged = false;
    }

    void TearDown() override
    {
        if (controller != nullptr)
        {
            controller->stopControllerThread();
            controller->waitForStartupWork();   // the start-up worker also touches the setup
        }
        ControllerTasks::endShared();   // what views queued uses the controller
        controller.reset();
        myController = nullptr;
        MUTED = DIMMED = BM_BYPASSED = EQ_Bypassed = false;
        MASTER_LEVEL_POSITION = -30.0f;
        GuiFixture::TearDown();
    }

    Folders folders() const
    {
        const auto home = folder.getFile().getChildFile ("home");
        return Folders ([home] (const juce::String& name) -> juce::String {
            if (name == "HOME")
                return home.getFullPathName();
            if (name == "XDG_DATA_DIRS")
                return home.getChildFile ("system-share").getFullPathName();
            if (name == "XDG_CONFIG_DIRS")
                return home.getChildFile ("system-etc").getFullPathName();
            return {};
        });
    }

    // Starts the controller with `groups` group presets; waits until the
    // units added to the network before are on line and in the first group.
    void startRoom (int groups = 1)
    {
        folder.getFile().getChildFile ("home").createDirectory();
        settings().setValue ("cloudHost", "http://127.0.0.1:9/");   // a closed local port: nothing leaves the computer
        MainController::Services services { hid, *applicationProperties->getUserSettings(), http, folders(), &alerts, &midi, &windows };
        MainController::Timing timing;
        timing.cycleMs = 10;
        timing.linkReopenMs = 2;
        timing.pauseScale = 0.0;
        controller = std::make_unique<MainController> (services, timing);
        myController = controller.get();
        controller->initialize ("4.2.2");
        controller->waitForStartupWork();
        ASSERT_TRUE (dispatchUntil ([&] {
            int online = 0;
            for (auto* d : controller->getDevices())
                online += d->initialised && d->rid != 0 ? 1 : 0;
            return online >= (int) network.units().size() && controller->adapter->online;
        }, 10000));

        {
            std::lock_guard<std::mutex> g (controller->controllerMutex);
            auto& s = *controller->setup;
            for (auto& d : s.devices)
                d->setPosition (1, (int) (&d - &s.devices[0]), 0, 0, false);
            while ((int) s.groups.size() < groups)
                s.AddGroup();
        }
        controller->changeGroup (1, false);
        controller->setVolume (-30.0f, false);
        dispatch();
    }

    // Master-level frames sent since the log was cleared, as gains.
    std::vector<uint32_t> levelGains() const
    {
        std::vector<uint32_t> gains;
        for (const auto& f : network.sentFrames (0xFF, 0x1F))
            gains.push_back (f.size() >= 5 ? ((uint32_t) f[2] << 16) | ((uint32_t) f[3] << 8) | f[4] : 0);
        return gains;
    }
};
