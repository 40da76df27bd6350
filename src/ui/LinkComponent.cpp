/*
 * Draws the bracket in the label text colour over the window background.
 */
#include "LinkComponent.h"

void LinkComponent::paint (juce::Graphics& g)
{
    const float h = (float) getHeight();
    const auto background = findColour (juce::ResizableWindow::backgroundColourId);
    g.fillAll (background);
    // Spans x from -18 to 14, so the left edge is clipped away.
    const juce::Rectangle<float> box (-18.0f, 13.0f, 32.0f, h - 24.0f);
    g.setColour (background);
    g.fillRect (box);
    g.setColour (findColour (juce::Label::textColourId));
    g.drawRect (box, 2.0f);
}
