#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A chip reading "Layer N" that is dragged onto grid cells to give them that
// height layer; the drag carries the layer number as text.
class LayerSelectComponent : public juce::Component
{
public:
    explicit LayerSelectComponent (int layer);
    ~LayerSelectComponent() override;

    void mouseDrag (const juce::MouseEvent&) override;
    void resized() override;
    void paint (juce::Graphics&) override {}

    static juce::Colour colourFor (int layer);

    const int layer;
    juce::Label label;
};
