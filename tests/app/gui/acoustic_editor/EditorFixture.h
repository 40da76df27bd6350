#pragma once

#include "../SimControllerFixture.h"
#include "app/ShellSecondaryWindows.h"
#include "ui/WindowWrapper.h"
#include "acoustic_editor/ProfilerComponent.h"
#include "controller/MainController.h"
#include "network/Device.h"
#include "network/DeviceModel.h"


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
struct EditorFixture : SimControllerFixture
{
    ShellSecondaryWindows shellWindows;   // the shell's window list, closed as the application closes it

    void SetUp() override
    {
        SimControllerFixture::SetUp();
        ProfilerComponent::pacingMs = 1;
        sim::installGen2Decoders (network);
        sim::installWooferExtension (network);
        network.addUnit (kTwoway, "6240A");
        network.addUnit (kSub, "3270A");
        network.addUnit (kWoofer, "R550A");
        network.addUnit (kThreeway, "6251B");

        startController (shellWindows);
        ASSERT_TRUE (dispatchUntil ([this] {
            for (auto id : { kTwoway, kSub, kWoofer, kThreeway })
                if (device (id) == nullptr)
                    return false;
            return true;
        }, 15000));
        stopPoll();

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
        SimControllerFixture::TearDown();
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
