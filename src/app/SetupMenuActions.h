#pragma once

#include <juce_core/juce_core.h>

namespace juce
{
class Component;
}

// The Setup menu's items: the power flags, wake and shut down, the maximum
// level restriction, the front LEDs and the way into the layout editor
// (message thread). The USB knob's item is handled with the other external
// controls.
namespace SetupMenuActions
{
// Runs the item; false when the id is none of this menu's own. The displayed
// page is given so the restriction's indicator of a displayed main control
// panel can follow.
bool perform (int itemId, juce::Component* displayedPage);

// The restriction for a master level: 0 above 0 dB, -60 below -60 dB.
float restrictionFor (float masterLevel);
// As the restriction reads in its confirmation: up to six significant
// digits, no trailing zeros.
juce::String restrictionText (float restriction);
} // namespace SetupMenuActions
