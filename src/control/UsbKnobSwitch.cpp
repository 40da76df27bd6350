/*
 * Switches the knob reader of the current setup on or off in two locked steps, with the slow work
 * between or after them. The first step stores the flag and takes out an old reader or picks the
 * backend for a new one; the second installs the new reader.
 */
#include "UsbKnobSwitch.h"

#include "controller/MainController.h"
#include "network/HidapiBackend.h"

namespace UsbKnobSwitch
{
void setEnabled (MainController& controller, bool on)
{
    // Both are declared before the lock guards, so a reader they still hold is destroyed after the
    // mutex is released.
    std::unique_ptr<vrkPowerMateUSB> retired;
    std::unique_ptr<vrkPowerMateUSB> made;
    HidBackend* hid = nullptr;
    {
        std::lock_guard<std::mutex> g (controller.controllerMutex);
        auto* setup = controller.setup.get();
        if (setup == nullptr)
            return;
        setup->PowerMateKnopEnabled = on;
        if (! on)
        {
            // Presses already queued act; none is queued from now on.
            retired = std::move (setup->knob);
            if (retired != nullptr)
                retired->setPressSink ({});
        }
        else if (setup->knob == nullptr)
            hid = setup->hidBackend != nullptr ? setup->hidBackend : &HidapiBackend::instance();
    }
    if (hid == nullptr)
        return;   // the old reader, if any, stops here, outside the lock

    made = std::make_unique<vrkPowerMateUSB> (*hid);
    std::lock_guard<std::mutex> g (controller.controllerMutex);
    // The mutex was free while the reader was made, so the setup, its knob or the flag may have
    // changed. If so, the new reader is dropped.
    if (auto* setup = controller.setup.get(); setup != nullptr && setup->knob == nullptr && setup->PowerMateKnopEnabled)
    {
        setup->knob = std::move (made);
        controller.connectKnob (*setup->knob);
    }
}

void toggle (MainController& controller)
{
    bool on = false;
    {
        std::lock_guard<std::mutex> g (controller.controllerMutex);
        if (controller.setup == nullptr)
            return;
        // The lock must end before setEnabled(), which takes the same non-recursive mutex.
        on = ! controller.setup->PowerMateKnopEnabled;
    }
    setEnabled (controller, on);
}
} // namespace UsbKnobSwitch
