#pragma once

#include <juce_core/juce_core.h>

// The names of the room grid's cells: the frame ring's cells are named for
// their place on the border ("top", "1/6", "topright", ...), and a layout
// style's template names the cells where its loudspeakers belong ("Left",
// "Center", "TpFL", ...).
namespace LayoutTemplates
{
// The frame name of cell `index` of the frame ring of a grid of `rings` rings.
juce::String frameName (int rings, int index);

// The channel name a style gives cell (ring, index), or empty. The style is
// compared with case; "2.1" reads as "Stereo with sub".
juce::String templateName (const juce::String& style, int ring, int index);

// A cell's name: the frame name on the frame ring, overridden by the
// template's name when a template applies.
juce::String cellName (int rings, int ring, int index, bool applyTemplate, const juce::String& style);
} // namespace LayoutTemplates
