/*
 * Paints one title-bar button: the window's background, then the symbol shape scaled into the
 * middle, with the colours swapped under the mouse.
 */
#include "V_DocumentWindowButton.h"

V_DocumentWindowButton::V_DocumentWindowButton (const juce::String& name, juce::Colour c, juce::Path normal, juce::Path toggled)
    : juce::Button (name), colour (c), normalShape (std::move (normal)), toggledShape (std::move (toggled))
{
}

void V_DocumentWindowButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    juce::Colour background (0xff808080);
    // Grey stays only where no parent window has a V4 look and feel to ask.
    if (auto* window = findParentComponentOfClass<juce::ResizableWindow>())
        if (auto* v4 = dynamic_cast<juce::LookAndFeel_V4*> (&window->getLookAndFeel()))
            background = v4->getCurrentColourScheme().getUIColour (juce::LookAndFeel_V4::ColourScheme::windowBackground);
    g.fillAll (background);

    auto symbol = (! isEnabled() || down) ? colour.withAlpha ((juce::uint8) 0x99) : colour;
    if (highlighted)
    {
        g.fillAll (symbol);
        symbol = background;
    }
    g.setColour (symbol);

    auto& shape = getToggleState() ? toggledShape : normalShape;
    const float side = (float) getHeight();
    // Taking 30% off each side leaves 40% of the height: a button 30 high gets a symbol box of 12
    // by 12.
    const auto area = juce::Rectangle<float> (side, side).withCentre (getLocalBounds().toFloat().getCentre()).reduced (side * 0.3f);
    g.fillPath (shape, shape.getTransformToScaleToFit (area, true));
}
