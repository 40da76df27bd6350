/*
 * Registers pictures of the layout page for a new and for an existing layout. The setup is changed
 * before the page is constructed, so that its constructor already meets the wanted style and
 * positions.
 */
#include "Screens.h"
#include "setup_pages/CreateLayoutComponent.h"

#include <mutex>

namespace
{
// Two units placed, one not used, the rest waiting in UnPlaced.
void mixPlacements (MainController& c)
{
    // Released on return, so the page is later built without the lock.
    std::lock_guard<std::mutex> g (c.controllerMutex);
    int i = 0;
    for (auto& d : c.setup->devices)
    {
        // Places go by list order: the first two devices get (1, 0) and (1, 2), the third the
        // unused mark -10, and the rest -1. A shorter list just ends sooner.
        if (i == 0)
            d->setPosition (1, 0, 0, 0, false);
        else if (i == 1)
            d->setPosition (1, 2, 0, 0, false);
        else if (i == 2)
            d->setPosition (-10, -10, 0, 0, false);
        else
            d->setPosition (-1, -1, -1, 0, false);
        ++i;
    }
}

screens::Register layoutNew { { "layout-new", 900, 548, [] (screens::Context& c) {
                                   mixPlacements (c.controller);
                                   c.controller.setup->layoutStyleName = "5.1";
                                   return std::unique_ptr<juce::Component> (std::make_unique<CreateLayoutComponent> (false));
                               }, 600 } };

screens::Register layoutEdit { { "layout-edit", 900, 548, [] (screens::Context& c) {
                                    c.controller.setup->layoutStyleName = "";
                                    c.controller.setup->GridSize = 4;
                                    return std::unique_ptr<juce::Component> (std::make_unique<CreateLayoutComponent> (true));
                                }, 600 } };
} // namespace
