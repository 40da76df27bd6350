#include "InfoPanels.h"

#include "AdapterInfoComponent.h"
#include "DeviceControlComponent.h"
#include "TestControlsComponent.h"
#include "ui/WindowWrapper.h"
#include "controller/MainController.h"
#include "jobs/LockedRead.h"
#include "network/Device.h"

namespace InfoPanels
{
void openDeviceInfo (Device& device, juce::Component& tile)
{
    // The box is a window of its own, which closeAllSecondaryWindows finds.
    openCallOut (std::make_unique<DeviceControlComponent> (&device, &tile), tile, tile.getLocalBounds());
}

juce::String testControlsTitle (const Device& device)
{
    return TRANS ("Test Controls") + " - " + device.titleText();
}

void openTestControls (Device& device)
{
    // The unit's name and barcode are the controller thread's too: the title
    // is read under its lock, beside the message thread while it is busy, and
    // the window opens for a unit still in the setup it was asked for.
    auto* c = myController;
    const unsigned generation = c != nullptr ? c->setupGeneration.load() : 0u;
    struct Reading
    {
        bool known = true;
        juce::String title;
    };
    auto reading = std::make_shared<Reading>();
    readUnderLock (
        c != nullptr ? &c->controllerMutex : nullptr,
        [c, &device, generation, reading] {
            reading->known = c == nullptr || c->holdsDevice (&device, generation);
            if (reading->known)
                reading->title = testControlsTitle (device);
        },
        [c, &device, generation, reading] {
            if (reading->known && (c == nullptr || c->setupGeneration.load() == generation))
                openInNewWindow (new TestControlsComponent (&device), reading->title, 400, 300);
        });
}

void openAdapterInfo (Adapter& adapter, juce::Component& mainPanel, juce::Rectangle<int> iconArea)
{
    openCallOut (std::make_unique<AdapterInfoComponent> (&adapter, &mainPanel), mainPanel, iconArea);
}
} // namespace InfoPanels
