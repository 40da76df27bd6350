/*
 * Maps a unit's model class to its settings pop-up and shows that pop-up in a call-out box.
 * openSettings builds the panel through createSettings first, so a unit without one ends the call
 * before a box is opened. Otherwise the panel moves on to openCallOut, and the anchor doubles as
 * the tile the panel is built with.
 */
#include "DevicePanels.h"

#include "D5540SettingsComponent.h"
#include "MonGen1SettingsComponent.h"
#include "MonKXSettingsComponent.h"
#include "MonitorSettingsComponent.h"
#include "SubGen1SettingsComponent.h"
#include "SubGen2SettingsComponent.h"
#include "ui/WindowWrapper.h"
#include "WooferSettingsComponent.h"
#include "network/Device.h"

std::unique_ptr<juce::Component> DevicePanels::createSettings (Device& device, juce::Component* tile)
{
    const juce::String c = device.modelClass();
    if (c == "SubwooferGen1" || c == "KXSubwooferGen1")
        return std::make_unique<SubGen1SettingsComponent> (&device, tile);
    if (c == "SubwooferGen2")
        return std::make_unique<SubGen2SettingsComponent> (&device, tile);
    if (c == "TwowayGen1" || c == "ThreewayGen1" || c == "ThreewayGen1_1")
        return std::make_unique<MonGen1SettingsComponent> (&device, tile);
    if (c == "KXMonitorGen1")
        return std::make_unique<MonKXSettingsComponent> (&device, tile);
    if (c == "TwowayGen2" || c == "ThreewayGen2")
        return std::make_unique<MonitorSettingsComponent> (&device, tile);
    if (c == "WooferExtensionGen2")
        return std::make_unique<WooferSettingsComponent> (&device, tile);
    if (c == "AesEbuDev" || c == "AesEbuDevGen2")
        return std::make_unique<D5540SettingsComponent> (&device, tile);
    // No branch matched, so the result is a null pointer, which openSettings turns into false. A
    // further model class needs its own branch above.
    return {};
}

bool DevicePanels::openSettings (Device& device, juce::Component& anchor)
{
    auto popup = createSettings (device, &anchor);
    if (popup == nullptr)
        return false;
    openCallOut (std::move (popup), anchor, anchor.getLocalBounds());
    return true;
}
