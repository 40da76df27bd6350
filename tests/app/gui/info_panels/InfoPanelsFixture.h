#pragma once

#include "AlertWindowAlerts.h"
#include "FakeHttpClient.h"
#include "../GuiFixture.h"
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
#include "ShellSecondaryWindows.h"
#include "WindowWrapper.h"
#include "controller/MainController.h"
#include "controller/SettingsFile.h"
#include "device_panels/PanelWorker.h"
#include "network/Device.h"
#include "network/DeviceModel.h"

#include <map>

// A started controller on the simulated network with every family's
// decoders; units are added by the test and found through the poll.
struct InfoPanelsFixture : GuiFixture
{
    sim::SimNetwork network;
    sim::SimAdapterNode adapterNode { network };
    sim::KnobBackend hid { network };
    FakeHttpClient http;
    RecordingMidiEcho midi;
    ShellSecondaryWindows shellWindows;
    ScriptedAlerts alerts;
    std::unique_ptr<SettingsFile> store;
    std::unique_ptr<MainController> controller;

    void SetUp() override
    {
        GuiFixture::SetUp();
        sim::installDeviceIdentity (network);
        sim::installDigitalInterface (network);
        sim::installGen1MonitorDecoders (network);
        sim::installGen1SubDecoders (network);
        sim::installGen2Decoders (network);
        sim::installWooferExtension (network);
        hid.knobPlugged = false;
    }

    // Starts the controller; every unit added so far is found.
    void start()
    {
        std::map<juce::String, juce::String> env;
        env["HOME"] = folder.getFile().getFullPathName();
        env["XDG_DATA_DIRS"] = folder.getFile().getChildFile ("system-share").getFullPathName();
        env["XDG_CONFIG_DIRS"] = folder.getFile().getChildFile ("system-etc").getFullPathName();
        Folders folders ([env] (const juce::String& name) {
            auto it = env.find (name);
            return it != env.end() ? it->second : juce::String();
        });
        store = std::make_unique<SettingsFile> (folders.settingsFile());
        store->setValue ("cloudHost", "http://127.0.0.1:9/");
        MainController::Services services { hid, *store, http, folders, &alerts, &midi, &shellWindows };
        MainController::Timing timing;
        timing.cycleMs = 20;
        timing.linkReopenMs = 5;
        timing.pauseScale = 0.0;
        controller = std::make_unique<MainController> (services, timing);
        myController = controller.get();
        controller->initialize ("4.0.0");
        installShellAlerts (&alerts);
        for (auto* u : network.units())
            ASSERT_TRUE (dispatchUntil ([this, u] { return device (u->id) != nullptr; }, 10000)) << u->model;
        ASSERT_TRUE (dispatchUntil ([this] { return controller->adapter->online.load(); }, 10000));
    }

    void TearDown() override
    {
        closeAllSecondaryWindows();
        installShellAlerts (nullptr);
        if (controller != nullptr)
            controller->stopControllerThread();
        controller.reset();
        myController = nullptr;
        GuiFixture::TearDown();
    }

    Device* device (uint32_t id, const juce::String& model = {})
    {
        for (auto* d : controller->getDevices())
            if (d->deviceId == id && d->initialised && d->rid != 0 && (model.isEmpty() || d->modelString == model))
                return d;
        return nullptr;
    }

    // Waits until the worker has run what was posted.
    static bool settle (PanelWorker& w)
    {
        dispatch (10);
        return dispatchUntil ([&w] { return w.idle(); }, 5000);
    }

    // A click as the user makes it, handled at once (triggerClick waits for
    // the message loop): a radio toggle goes on, any other toggle flips.
    static void click (juce::Button& b)
    {
        b.setToggleState (b.getRadioGroupId() != 0 ? true : ! b.getToggleState(), juce::sendNotificationSync);
    }

    static juce::CallOutBox* openBox()
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* box = dynamic_cast<juce::CallOutBox*> (desktop.getComponent (i)))
                if (box->isVisible())
                    return box;
        return nullptr;
    }

    template <typename T>
    static T* contentOf (juce::Component* parent)
    {
        if (parent == nullptr)
            return nullptr;
        for (auto* c : parent->getChildren())
            if (auto* t = dynamic_cast<T*> (c))
                return t;
        return nullptr;
    }

    template <typename T>
    static T* openWindowContent()
    {
        for (auto& w : ::windows)
            if (auto* wrapper = dynamic_cast<WindowWrapper*> (w.getComponent()))
                if (auto* t = dynamic_cast<T*> (wrapper->getContentComponent()))
                    return t;
        return nullptr;
    }
};
