/*
 * Registers one picture of a settings pop-up per device family. Each registration pairs a model
 * string with a maker for that family's pop-up class. When the shot is taken, a holder component
 * looks for a matching unit in the controller's setup and lets the device panels build its pop-up;
 * if it finds none, it calls the maker with a blank device of its own.
 */
#include "Screens.h"
#include "controller/RNXSetup.h"
#include "device_panels/DevicePanels.h"
#include "device_panels/D5540SettingsComponent.h"
#include "device_panels/MonGen1SettingsComponent.h"
#include "device_panels/MonKXSettingsComponent.h"
#include "device_panels/MonitorSettingsComponent.h"
#include "device_panels/SubGen1SettingsComponent.h"
#include "device_panels/SubGen2SettingsComponent.h"
#include "device_panels/WooferSettingsComponent.h"
#include "network/Device.h"
#include "network/DeviceModel.h"

namespace
{
// One settings pop-up: with the room online, the pop-up of the first unit of
// the model, in the group and on a digital group where the family needs one;
// on the empty network, the family's pop-up of a unit without a model, as it
// shows with nothing to edit.
using Maker = std::function<std::unique_ptr<juce::Component> (Device*, juce::Component*)>;

// Hides the pop-up's type behind one function signature; the class must be constructible from a
// device and a parent component.
template <typename Popup>
Maker maker()
{
    return [] (Device* d, juce::Component* tile) { return std::make_unique<Popup> (d, tile); };
}

class SettingsShot : public juce::Component
{
public:
    SettingsShot (screens::Context& c, const juce::String& modelString, bool digital, const Maker& make)
    {
        Device* unit = nullptr;
        // Keeps the first match that has a model. If a full room holds no such unit, the search
        // leaves null and the blank pop-up is drawn instead.
        if (c.full)
            for (auto& d : c.controller.setup->devices)
                if (unit == nullptr && d->modelString == modelString && d->model != nullptr)
                    unit = d.get();
        if (unit != nullptr)
        {
            for (auto& d : c.controller.setup->devices)
                if (d->model != nullptr && d->modelString != "KX Monitor")
                    d->model->groupOn = true;
            // The loop above passes over "KX Monitor" units, so this line puts the pictured unit
            // in the group even when it is one.
            unit->model->groupOn = true;
            if (auto* g = c.controller.setup->activeGroup(); g != nullptr && digital)
                g->Group_Audio = 1;
            unit->name = "Front " + modelString;
            // Built after the group and name are set, so the pop-up starts from that state.
            popup = DevicePanels::createSettings (*unit, this);
        }
        else
        {
            spare = std::make_unique<Device>();
            spare->name = "New unit";
            popup = make (spare.get(), this);
        }
        addAndMakeVisible (*popup);
    }

    // The pop-up was given a raw pointer to the spare device, so it must go first.
    ~SettingsShot() override
    {
        popup.reset();
        spare.reset();
    }

private:
    std::unique_ptr<Device> spare;
    std::unique_ptr<juce::Component> popup;
};

screens::Shot shot (const char* name, int height, const char* modelString, bool digital, Maker make)
{
    // Copied into a String that the lambda captures by value, because the maker runs long after
    // this function has returned.
    const juce::String m (modelString);
    return { name, 300, height, [m, digital, make] (screens::Context& c) {
                return std::unique_ptr<juce::Component> (new SettingsShot (c, m, digital, make));
            } };
}

screens::Register monitor { shot ("settings-monitor", 240, "6251B", false, maker<MonitorSettingsComponent>()) };
screens::Register monitorGen1 { shot ("settings-monitor-gen1", 230, "6150A", false, maker<MonGen1SettingsComponent>()) };
screens::Register subwoofer { shot ("settings-subwoofer", 400, "3270A", true, maker<SubGen2SettingsComponent>()) };
screens::Register subwooferGen1 { shot ("settings-subwoofer-gen1", 360, "3160A", true, maker<SubGen1SettingsComponent>()) };
// The family left out of the group loop above; its own unit still joins.
screens::Register kxMonitor { shot ("settings-kx-monitor", 260, "KX Monitor", true, maker<MonKXSettingsComponent>()) };
screens::Register wooferSystem { shot ("settings-woofer-system", 240, "R550A", false, maker<WooferSettingsComponent>()) };
screens::Register digitalInterface { shot ("settings-digital-interface", 360, "5540A", true, maker<D5540SettingsComponent>()) };
} // namespace
