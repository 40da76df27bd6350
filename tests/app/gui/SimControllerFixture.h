#pragma once

#include "GuiFixture.h"
#include "SandboxedController.h"

#include "ui/AlertWindowAlerts.h"
#include "FakeHttpClient.h"
#include "KnobBackend.h"
#include "RecordingMidiEcho.h"
#include "ScriptedAlerts.h"
#include "SimAdapterNode.h"
#include "SimDeviceIdentity.h"
#include "SimDigitalInterface.h"
#include "SimGen1MonitorDecoders.h"
#include "SimGen1SubDecoders.h"
#include "SimGen2Decoders.h"
#include "SimWooferExtension.h"
#include "controller/MainController.h"
#include "controller/SecondaryWindows.h"
#include "controller/SettingsFile.h"
#include "network/Device.h"
#include "jobs/ControllerTasks.h"

#include <memory>

// A real controller on the simulated network in a home of its own: HOME and
// the system data and config folders lie in the fixture's temporary folder,
// the cloud is a closed local port, and every other edge is a fake. Window
// fixtures derive from it and add the units and the windows they need.
struct SimControllerFixture : GuiFixture
{
    sim::SimNetwork network;
    sim::SimAdapterNode adapterNode { network };
    sim::KnobBackend hid { network };
    FakeHttpClient http;
    RecordingMidiEcho midi;
    ScriptedAlerts alerts;
    std::unique_ptr<SettingsFile> store;
    SandboxedController sandbox;
    std::unique_ptr<MainController>& controller = sandbox.controller;

    void SetUp() override
    {
        GuiFixture::SetUp();
        sim::installDeviceIdentity (network);
        hid.knobPlugged = false;
    }

    void TearDown() override
    {
        sandbox.end();
        GuiFixture::TearDown();
    }

    // The decoders of every family, for a room of mixed units.
    void installEveryFamily()
    {
        sim::installDigitalInterface (network);
        sim::installGen1MonitorDecoders (network);
        sim::installGen1SubDecoders (network);
        sim::installGen2Decoders (network);
        sim::installWooferExtension (network);
    }

    SandboxedController::Options options()
    {
        SandboxedController::Options o;
        o.home = folder.getFile();
        o.version = "4.0.0";
        o.waitForStartupWork = false;
        o.alerts = &alerts;
        o.midi = &midi;
        return o;
    }

    // The setup read or changed under the controller's lock (SandboxedController).
    template <typename Read>
    auto underLock (Read read) const
    {
        return sandbox.underLock (read);
    }
    void locked (const std::function<void()>& action) const { sandbox.locked (action); }

    Folders sandboxFolders() { return SandboxedController::foldersFor (options()); }

    // Makes and starts the controller (a short cycle, no fixed pauses); the
    // alerts go to the script, also for the shell's own views.
    void startController (SecondaryWindows& windows)
    {
        auto o = options();
        o.windows = &windows;
        store = std::make_unique<SettingsFile> (SandboxedController::foldersFor (o).settingsFile());
        store->setValue ("cloudHost", "http://127.0.0.1:9/");
        sandbox.start (hid, *store, http, o);
    }

    // Stops the poll, so that only the test and the views talk to the units.
    void stopPoll()
    {
        controller->stopControllerThread();
        controller->waitForStartupWork();   // the start-up worker also touches the setup
    }

    // The master-level broadcast of a level, as the engine sends it.
    static sim::Bytes levelFrame (float dB)
    {
        const uint32_t g = vrkVNetEngine::levelToGain (dB);
        return { 0xFF, 0x1F, (uint8_t) (g >> 16), (uint8_t) (g >> 8), (uint8_t) g };
    }

    // The frames to the network since the log was cleared, in order.
    std::vector<sim::LogEntry> sentLog() const
    {
        std::vector<sim::LogEntry> out;
        for (auto& e : network.log())
            if (e.direction == sim::LogEntry::toNetwork)
                out.push_back (e);
        return out;
    }

    // The device of a unit with an address, or nullptr.
    Device* onlineDevice (uint32_t id)
    {
        for (auto* d : controller->getDevices())
            if (d->deviceId == id && d->initialised && d->rid != 0)
                return d;
        return nullptr;
    }
};
