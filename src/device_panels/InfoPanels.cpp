#include "InfoPanels.h"

#include "AdapterInfoComponent.h"
#include "DeviceControlComponent.h"
#include "TestControlsComponent.h"
#include "ui/WindowWrapper.h"
#include "controller/MainController.h"
#include "network/Device.h"

namespace InfoPanels
{
void openDeviceInfo (Device& device, juce::Component& tile)
{
    // No parent: the box is a window of its own, which closeAllSecondaryWindows finds.
    openCallOut (std::make_unique<DeviceControlComponent> (&device, &tile), tile.getScreenBounds(), nullptr);
}

juce::String testControlsTitle (const Device& device)
{
    return TRANS ("Test Controls") + " - " + device.titleText();
}

void openTestControls (Device& device)
{
    // The unit's name and barcode are the controller thread's too: the title
    // is read under its lock.
    juce::String title;
    {
        std::unique_lock<std::mutex> lock;
        if (myController != nullptr)
            lock = std::unique_lock<std::mutex> (myController->controllerMutex);
        title = testControlsTitle (device);
    }
    openInNewWindow (new TestControlsComponent (&device), title, 400, 300);
}

void openAdapterInfo (Adapter& adapter, juce::Component& mainPanel, juce::Rectangle<int> iconArea)
{
    openCallOut (std::make_unique<AdapterInfoComponent> (&adapter, &mainPanel),
                 mainPanel.localAreaToGlobal (iconArea), nullptr);
}
} // namespace InfoPanels
