#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class Device;

// Entry points of the per-unit pop-ups, for the room grid's tiles.
class DevicePanels
{
public:
    // The settings pop-up that the class of the unit's model selects, made
    // with (device, tile); nullptr for a unit without a model or of a class
    // that has none.
    static std::unique_ptr<juce::Component> createSettings (Device& device, juce::Component* tile);

    // Shows the unit's settings pop-up in a call-out box pointing at the
    // anchor (the tile), which the box owns; false when the unit has none.
    static bool openSettings (Device& device, juce::Component& anchor);
};
