/*
 * Registers pictures of the device, adapter and test-signal panels. The device panel first makes a
 * simulated unit report values and waits until the controller has taken them in; the others use
 * what the controller already holds.
 */
#include "jobs/MessageDispatch.h"
#include "Screens.h"
#include "device_panels/AdapterInfoComponent.h"
#include "device_panels/DeviceControlComponent.h"
#include "device_panels/TestControlsComponent.h"
#include "network/Device.h"

namespace
{
// The room's second-generation centre: on the full network it reports a
// temperature and levels and has its stored-settings switch on.
Device* reportingUnit (screens::Context& c)
{
    if (! c.full)
        return nullptr;
    if (auto* unit = c.network.unitById (0x100003))
    {
        // Tags and values alternate: the 42 after 0x41 is the temperature awaited below. Negative
        // levels are stored as two's-complement bytes, so -24 becomes 232.
        unit->pollRecords = { 0x41, 42, 0x42, (uint8_t) -24, 0x43, (uint8_t) -12, 0x44, (uint8_t) -15 };
        unit->state["dip.0"] = 0x80;
    }
    // Polls up to 60 times, running messages for 50 ms in between, about three seconds in all. If
    // the unit never reports, the panel gets a null device.
    for (int i = 0; i < 60; ++i)
    {
        for (auto* d : c.controller.getDevices())
            if (d->deviceId == 0x100003 && d->rid != 0 && d->temperature == 42)
                return d;
        MessageDispatch::runFor (50);
    }
    return nullptr;
}

screens::Register deviceInfo { { "info-device", 250, 475, [] (screens::Context& c) {
                                    return std::unique_ptr<juce::Component> (
                                        new DeviceControlComponent (reportingUnit (c), nullptr));
                                }, 600 } };

screens::Register adapterInfo { { "info-adapter", 250, 400, [] (screens::Context& c) {
                                     return std::unique_ptr<juce::Component> (
                                         new AdapterInfoComponent (c.controller.adapter.get(), nullptr));
                                 }, 600 } };

screens::Register testSignals { { "info-test-signal", 400, 300, [] (screens::Context& c) {
                                     Device* unit = nullptr;
                                     // The first 6251B wins; without one the panel is built with
                                     // null.
                                     for (auto* d : c.controller.getDevices())
                                         if (unit == nullptr && d->modelString == "6251B")
                                             unit = d;
                                     return std::unique_ptr<juce::Component> (new TestControlsComponent (unit));
                                 } } };
} // namespace
