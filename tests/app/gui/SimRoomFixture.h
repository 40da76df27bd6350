#pragma once

#include "GuiFixture.h"
#include "SandboxedController.h"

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
        // What a test delivers where a change closes the windows (message thread).
        std::function<void()> onCloseAll;
        void closeAll() override
        {
            if (onCloseAll)
                onCloseAll();
        }
    };

    sim::SimNetwork network;
    sim::SimAdapterNode adapterNode { network };
    sim::KnobBackend hid { network };
    FakeHttpClient http;
    ScriptedAlerts alerts;
    RecordingMidiEcho midi;
    NoWindows windows;
    SandboxedController sandbox;
    std::unique_ptr<MainController>& controller = sandbox.controller;

    void SetUp() override
    {
        GuiFixture::SetUp();
        sim::installDeviceIdentity (network);
        sim::installGen2Decoders (network);
        hid.knobPlugged = false;
    }

    void TearDown() override
    {
        sandbox.end();
        MUTED = DIMMED = BM_BYPASSED = EQ_Bypassed = false;
        MASTER_LEVEL_POSITION = -30.0f;
        GuiFixture::TearDown();
    }

    SandboxedController::Options options()
    {
        SandboxedController::Options o;
        o.home = folder.getFile().getChildFile ("home");
        o.cycleMs = 10;
        o.linkReopenMs = 2;
        o.alerts = &alerts;
        o.alertsAsTheShells = false;   // the fixtures that want them install them
        o.midi = &midi;
        o.windows = &windows;
        return o;
    }

    // The setup read or changed under the controller's lock (SandboxedController).
    template <typename Read>
    auto underLock (Read read) const
    {
        return sandbox.underLock (read);
    }
    void locked (const std::function<void()>& action) const { sandbox.locked (action); }

    Folders folders() { return SandboxedController::foldersFor (options()); }

    // Starts the controller with `groups` group presets; waits until the
    // units added to the network before are on line and in the first group.
    void startRoom (int groups = 1)
    {
        folder.getFile().getChildFile ("home").createDirectory();
        settings().setValue ("cloudHost", "http://127.0.0.1:9/");   // a closed local port: nothing leaves the computer
        sandbox.start (hid, *applicationProperties->getUserSettings(), http, options());
        ASSERT_TRUE (dispatchUntil ([&] {
            const int online = underLock ([&] {
                int n = 0;
                for (auto& d : controller->setup->devices)
                    n += d->initialised && d->rid != 0 ? 1 : 0;
                return n;
            });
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
        controller->level().set (-30.0f, false);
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
