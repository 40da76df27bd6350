#include "Screens.h"

#include "AlertWindowAlerts.h"
#include "AppGlobals.h"
#include "RNXSettings.h"
#include "cloud/ui/CloudLogin.h"
#include "cloud/ui/ProductRegistration.h"
#include "network/Device.h"

namespace
{
// The login page as it opens, and with an address typed in the full run.
screens::Register login { { "cloud-login", 900, 586, [] (screens::Context& c) {
                               auto page = std::make_unique<CloudLogin> (CloudLogin::Host {
                                   c.controller.cloud, *applicationProperties->getUserSettings(), shellAlerts(), {}, {} });
                               if (c.full)
                               {
                                   page->emailEditor.setText ("jo@example.org", true);
                                   page->passwordEditor.setText ("secret", true);
                               }
                               return std::unique_ptr<juce::Component> (std::move (page));
                           } } };

// The registration page; in the full run the room's units are placed on the grid.
screens::Register registration { { "product-registration", 900, 586, [] (screens::Context& c) {
                                      const auto devices = c.controller.getDevices();
                                      if (c.full)
                                          for (size_t i = 0; i < devices.size(); ++i)
                                          {
                                              devices[i]->XPos = (int) i % 3;
                                              // The simulated units report no barcode.
                                              if (devices[i]->barcode.isEmpty())
                                                  devices[i]->barcode = "VK" + juce::String (40100 + (int) i);
                                          }
                                      return std::unique_ptr<juce::Component> (new ProductRegistration ({
                                          ProductRegistration::placedUnits (devices), (int) devices.size(),
                                          shellAlerts(), {}, {} }));
                                  } } };
} // namespace
