#include "app/MonitorControllerComponent.h"
#include "Screens.h"
#include "setup_pages/CustomHexLayoutComponent.h"

namespace
{
Device* deviceOf (MainController& c, uint32_t id)
{
    for (auto* d : c.getDevices())
        if ((uint32_t) d->deviceId == id)
            return d;
    return nullptr;
}

std::unique_ptr<juce::Component> panel (screens::Context&)
{
    return std::make_unique<MonitorControllerComponent>();
}

// The panel with units online; muted (the system and one loudspeaker); with
// two units gone off line.
screens::Register mainPanel { { "main-panel", 900, 548, panel, 800 } };

screens::Register mainPanelMuted { { "main-panel-muted", 900, 548, [] (screens::Context& c) {
                                        c.controller.level().setMute (true, false);
                                        auto page = panel (c);
                                        // After the page's own start-up, which clears single mutes;
                                        // only while the page (and so its controller) is there: a
                                        // late call after the picture touches nothing gone.
                                        auto* controller = &c.controller;
                                        juce::Timer::callAfterDelay (300, [controller, shown = juce::Component::SafePointer<juce::Component> (page.get())] {
                                            if (shown == nullptr)
                                                return;
                                            if (auto* d = deviceOf (*controller, 0x100003))
                                            {
                                                std::lock_guard<std::mutex> lock (controller->controllerMutex);
                                                controller->setup->setDeviceMute (d, true, false);
                                            }
                                        });
                                        return page;
                                    }, 1000 } };

screens::Register mainPanelOffline { { "main-panel-offline", 900, 548, [] (screens::Context& c) {
                                          for (uint32_t id : { 0x100002u, 0x100005u })
                                              if (auto* u = c.network.unitById (id))
                                                  u->present = false;
                                          return panel (c);
                                      }, 2500 } };

// The room grid alone, on the seven rings of a new setup.
screens::Register roomGrid { { "room-grid", 600, 600, [] (screens::Context& c) {
                                  auto grid = std::make_unique<CustomHexLayoutComponent> (7, false);
                                  grid->setLoudspeakers (c.controller.getDevices(), false);
                                  return std::unique_ptr<juce::Component> (std::move (grid));
                              } } };
} // namespace
