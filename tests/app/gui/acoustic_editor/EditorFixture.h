#pragma once

#include "AlertWindowAlerts.h"
#include "FakeHttpClient.h"
#include "../GuiFixture.h"
#include "KnobBackend.h"
#include "RecordingMidiEcho.h"
#include "ScriptedAlerts.h"
#include "SimAdapterNode.h"
#include "SimDeviceIdentity.h"
#include "SimGen2Decoders.h"
#include "SimWooferExtension.h"
#include "ShellSecondaryWindows.h"
#include "WindowWrapper.h"
#include "acoustic_editor/ProfilerComponent.h"
#include "controller/MainController.h"
#include "controller/SettingsFile.h"
#include "network/Device.h"
#include "network/DeviceModel.h"

#include <map>

namespace editortest
{
constexpr uint32_t kTwoway = 0x624001;     // TwowayGen2
constexpr uint32_t kSub = 0x327001;        // SubwooferGen2
constexpr uint32_t kWoofer = 0x550001;     // WooferExtensionGen2
constexpr uint32_t kThreeway = 0x625001;   // ThreewayGen2, the woofer extension's partner

// A started controller on a simulated room of four second-generation units,
// all in the active group, the woofer extension paired with the three-way
// monitor. The controller thread is stopped once the units are on line, so
// the test and the views are the only ones talking to them.
struct EditorFixture : GuiFixture
{
    sim::SimNetwork network;
    sim::SimAdapterNode adapterNode { network };
    sim::KnobBackend hid { network };
    FakeHttpClient http;
    RecordingMidiEcho midi;
    ShellSecondaryWindows shellWindows;   // the shell's window list, closed as the application closes it
    ScriptedAlerts alerts;
    std::unique_ptr<SettingsFile> store;
    std::unique_ptr<MainController> controller;
    std::map<juce::String, juce::String> env;

    void SetUp() override
    {
        GuiFixture::SetUp();
        ProfilerComponent::pacingMs = 1;
        sim::installDeviceIdentity (network);
        sim::installGen2Decoders (network);
        sim::installWooferExtension (network);
        hid.knobPlugged = false;
        network.addUnit (kTwoway, "6240A");
        network.addUnit (kSub, "3270A");
        network.addUnit (kWoofer, "R550A");
        network.addUnit (kThreeway, "6251B");

        env["HOME"] = folder.getFile().getFullPathName();
        env["XDG_DATA_DIRS"] = folder.getFile().getChildFile ("system-share").getFullPathName();
        env["XDG_CONFIG_DIRS"] = folder.getFile().getChildFile ("system-etc").getFullPathName();
        auto copy = env;
        Folders folders ([copy] (const juce::String& name) {
            auto it = copy.find (name);
            return it != copy.end() ? it->second : juce::String();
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
        ASSERT_TRUE (dispatchUntil ([this] {
            for (auto id : { kTwoway, kSub, kWoofer, kThreeway })
                if (device (id) == nullptr)
                    return false;
            return true;
        }, 15000));
        controller->stopControllerThread();
        controller->waitForStartupWork();   // the start-up worker also touches the setup

        for (auto id : { kTwoway, kSub, kWoofer, kThreeway })
            model (id).groupOn = true;
        model (kWoofer).setSubwooferPhaseWith (device (kThreeway)->getSerialString(), false);
        model (kThreeway).setSubwooferPhaseWith (device (kWoofer)->getSerialString(), false);
        network.clearLog();
    }

    void TearDown() override
    {
        closeAllSecondaryWindows();
        dispatch();
        installShellAlerts (nullptr);
        controller.reset();
        myController = nullptr;
        GuiFixture::TearDown();
    }

    Device* device (uint32_t id)
    {
        for (auto* d : controller->getDevices())
            if (d->deviceId == id && d->initialised && d->rid != 0 && d->model != nullptr)
                return d;
        return nullptr;
    }

    DeviceModel& model (uint32_t id) { return *device (id)->model; }
    sim::SimUnit& unit (uint32_t id) { return *network.unitById (id); }
    double state (uint32_t id, const std::string& key, double fallback = -12345.0)
    {
        return sim::stateOr (unit (id), key, fallback);
    }
    int framesTo (uint32_t id) { return (int) network.sentFrames ((uint8_t) device (id)->rid.load(), 0x10).size(); }

    // The content of the only open secondary window of type T.
    template <typename T>
    T* openContent()
    {
        T* found = nullptr;
        for (auto& w : windows)
            if (auto* window = dynamic_cast<WindowWrapper*> (w.getComponent()))
                if (auto* c = dynamic_cast<T*> (window->getContentComponent()))
                    found = c;
        return found;
    }

    int openWindows()
    {
        int n = 0;
        for (auto& w : windows)
            n += w != nullptr ? 1 : 0;
        return n;
    }

    // Waits until the views have nothing left to send.
    template <typename T>
    bool settle (T& view)
    {
        return dispatchUntil ([&view] { return view.sendsDone(); });
    }
};
} // namespace editortest
