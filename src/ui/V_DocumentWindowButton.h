#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A title-bar button of a window drawn without the native title bar: its
// symbol in the given colour on the window's background, inverted while the
// mouse is over it.
class V_DocumentWindowButton : public juce::Button
{
public:
    V_DocumentWindowButton (const juce::String& name, juce::Colour colour, juce::Path normalShape, juce::Path toggledShape);

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    juce::Colour colour;
    juce::Path normalShape, toggledShape;
};
