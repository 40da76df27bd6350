#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class Adapter;
class Device;

// How the room grid's tiles and the main panel open the unit and adapter
// information views. Each box and window is closed with the shell's secondary
// windows (closeAllSecondaryWindows) before its unit can go.
namespace InfoPanels
{
// The tile's "Show Info" (and a click in the "info" mode): the information
// pop-up in a call-out box pointing at the tile.
void openDeviceInfo (Device& device, juce::Component& tile);

// The tile's "Test Controls": the unit's test-signal window, 400 x 300. Each
// call opens a further window.
void openTestControls (Device& device);
// "Test Controls - <name> - <barcode>/<device id>".
juce::String testControlsTitle (const Device& device);

// A press on the main panel's adapter icon: the adapter panel in a call-out
// box pointing at iconArea (in the main panel's coordinates).
void openAdapterInfo (Adapter& adapter, juce::Component& mainPanel, juce::Rectangle<int> iconArea);
} // namespace InfoPanels
