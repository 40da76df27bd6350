#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Every panel of the unit views fills its background with the look-and-feel's
// window background, black when the look-and-feel has none.
namespace PanelBackground
{
inline void fill (juce::Graphics& g, juce::Component& panel)
{
    auto& laf = panel.getLookAndFeel();
    g.fillAll (laf.isColourSpecified (juce::ResizableWindow::backgroundColourId)
                   ? laf.findColour (juce::ResizableWindow::backgroundColourId)
                   : juce::Colours::black);
}
} // namespace PanelBackground
