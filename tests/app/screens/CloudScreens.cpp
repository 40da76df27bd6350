/*
 * Registers pictures of the cloud pages: login, product registration, the two setup lists and
 * support. Each page gets the shared cloud client or the controller's devices through a host
 * structure, with its last two fields left empty. The full run then fills the page with sample
 * input after construction, while the other run leaves it as it opens. The setup lists must first
 * wait for their own request to end, which needs the message loop to be driven by hand.
 */
#include "jobs/MessageDispatch.h"
#include "Screens.h"

#include "ui/AlertWindowAlerts.h"
#include "ui/AppGlobals.h"
#include "ui/RNXSettings.h"
#include "cloud/CloudClient.h"
#include "cloud/ui/CloudLogin.h"
#include "cloud/ui/ProductRegistration.h"
#include "network/Device.h"

namespace
{
// The login page as it opens, and with an address typed in the full run.
screens::Register login { { "cloud-login", 900, 586, [] (screens::Context& c) {
                               auto page = std::make_unique<CloudLogin> (CloudLogin::Host {
                                   *myCloud, *applicationProperties->getUserSettings(), shellAlerts(), {}, {} });
                               if (c.full)
                               {
                                   // The second argument asks the editor to send its text-change
                                   // message, so the page reacts as it does to typing.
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
                                              // The column repeats after three units: indexes 0,
                                              // 1, 2, 3 give 0, 1, 2, 0. This has to happen before
                                              // placedUnits looks at the devices below. Made-up
                                              // barcodes follow the same index, so the fifth unit
                                              // gets VK40104, and a unit that has a barcode keeps
                                              // it.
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

#include "cloud/ui/CloudOpen.h"
#include "cloud/ui/CloudSupport.h"
#include "cloud/ui/CloudUserSpace.h"

namespace
{
// The setup pages once their list request has ended (the screenshots reach
// no service): three setups in the full run, none in the empty one.
template <typename Page>
std::unique_ptr<juce::Component> listedSetups (screens::Context& c)
{
    // Page can be any component that takes a CloudPageHost and has a `slots` member with
    // isLoading() and show().
    auto page = std::make_unique<Page> (CloudPageHost { c.controller, *myCloud, shellAlerts(), {}, {} });
    const auto until = juce::Time::getMillisecondCounter() + 5000;
    // Messages are dispatched in slices of 10 ms, so that work posted to this thread can run while
    // it waits. After about five seconds the wait is given up and the picture is made with
    // whatever state the page has.
    while (page->slots.isLoading() && juce::Time::getMillisecondCounter() < until)
        MessageDispatch::runFor (10);
    // Filled in after the wait, since a request ending later could replace these names with its
    // own result.
    if (c.full)
        page->slots.show ({ "Studio.kvo", "Living Room.kvo", "Edit Suite B.kvo" });
    return page;
}

screens::Register cloudOpen { { "cloud-open", 900, 586, [] (screens::Context& c) { return listedSetups<CloudOpen> (c); } } };

screens::Register cloudUserSpace { { "cloud-user-space", 900, 586,
                                     [] (screens::Context& c) { return listedSetups<CloudUserSpace> (c); } } };

// The support page as it opens, and with a description and the room's picture in the full run.
screens::Register cloudSupport { { "cloud-support", 900, 586, [] (screens::Context& c) {
                                      auto page = std::make_unique<CloudSupport> (
                                          CloudPageHost { c.controller, *myCloud, shellAlerts(), {}, {} });
                                      if (c.full)
                                      {
                                          page->descriptionEditor.setText (
                                              "The left 6240A stays silent after wake-up until the group is switched.", true);
                                          juce::Image room (juce::Image::RGB, 117, 116, true);
                                          juce::Graphics g (room);
                                          g.fillAll (juce::Colour (0xff6a7f8c));
                                          g.setColour (juce::Colour (0xffd9c9a3));
                                          // Leaves a border of 10 pixels at the left, right and
                                          // bottom: 10 + 97 = 107 of 117 across, and 60 + 46 = 106
                                          // of 116 down.
                                          g.fillRect (10, 60, 97, 46);
                                          // Only chooses an unused name; the file itself comes
                                          // into being when the stream below opens it.
                                          const auto file = juce::File::createTempFile (".png");
                                          juce::FileOutputStream out (file);
                                          juce::PNGImageFormat().writeImageToStream (room, out);
                                          // The stream is still open when imagePicked gets the
                                          // file, so buffered bytes must be written out first or
                                          // the PNG could be read incomplete.
                                          out.flush();
                                          page->imagePicked (file);
                                      }
                                      return std::unique_ptr<juce::Component> (std::move (page));
                                  } } };
} // namespace
