#include "Screens.h"
#include "controller/RNXSetup.h"
#include "device_panels/DevicePanels.h"
#include "device_panels/MonitorSettingsComponent.h"
#include "network/Device.h"
#include "network/DeviceModel.h"

namespace
{
// One settings pop-up: with the room online, the pop-up of the first unit of
// the model, in the group and on a digital group where the family needs one;
// on the empty network, the monitor pop-up of a unit without a model, as it
// shows with nothing to edit.
class SettingsShot : public juce::Component
{
public:
    SettingsShot (screens::Context& c, const juce::String& modelString, bool digital)
    {
        Device* unit = nullptr;
        if (c.full)
            for (auto& d : c.controller.setup->devices)
                if (unit == nullptr && d->modelString == modelString && d->model != nullptr)
                    unit = d.get();
        if (unit != nullptr)
        {
            for (auto& d : c.controller.setup->devices)
                if (d->model != nullptr && d->modelString != "KX Monitor")
                    d->model->groupOn = true;
            unit->model->groupOn = true;
            if (auto* g = c.controller.setup->activeGroup(); g != nullptr && digital)
                g->Group_Audio = 1;
            unit->name = "Front " + modelString;
            popup = DevicePanels::createSettings (*unit, this);
        }
        else
        {
            spare = std::make_unique<Device>();
            spare->name = "New unit";
            popup = std::make_unique<MonitorSettingsComponent> (spare.get(), this);
        }
        addAndMakeVisible (*popup);
    }

    ~SettingsShot() override
    {
        popup.reset();
        spare.reset();
    }

private:
    std::unique_ptr<Device> spare;
    std::unique_ptr<juce::Component> popup;
};

screens::Shot shot (const char* name, int height, const char* modelString, bool digital)
{
    const juce::String m (modelString);
    return { name, 300, height, [m, digital] (screens::Context& c) {
                return std::unique_ptr<juce::Component> (new SettingsShot (c, m, digital));
            } };
}

screens::Register monitor { shot ("settings-monitor", 240, "6251B", false) };
screens::Register monitorGen1 { shot ("settings-monitor-gen1", 230, "6150A", false) };
screens::Register subwoofer { shot ("settings-subwoofer", 400, "3270A", true) };
screens::Register subwooferGen1 { shot ("settings-subwoofer-gen1", 360, "3160A", true) };
screens::Register kxMonitor { shot ("settings-kx-monitor", 260, "KX Monitor", true) };
screens::Register wooferSystem { shot ("settings-woofer-system", 240, "R550A", false) };
screens::Register digitalInterface { shot ("settings-digital-interface", 360, "5540A", true) };
} // namespace
