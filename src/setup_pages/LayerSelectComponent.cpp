/*
 * Shows a coloured "Layer N" label and starts a drag with a snapshot of itself when it is pulled.
 */
#include "LayerSelectComponent.h"

LayerSelectComponent::LayerSelectComponent (int l) : layer (l)
{
    label.setName ("new label");
    label.setText (TRANS ("Layer ") + juce::String (layer), juce::dontSendNotification);
    juce::Font f (15.0f);
    f.setTypefaceStyle ("Regular");
    label.setFont (f);
    label.setJustificationType (juce::Justification::centredLeft);
    label.setEditable (false, false, false);
    // Lets the mouse through to the chip, which would otherwise get no mouseDrag().
    label.setInterceptsMouseClicks (false, false);
    label.setColour (juce::Label::textColourId, colourFor (layer));
    addAndMakeVisible (label);
}

LayerSelectComponent::~LayerSelectComponent() = default;

// Layers 1 to 3 have their own colours; any other number is grey.
juce::Colour LayerSelectComponent::colourFor (int l)
{
    switch (l)
    {
        case 1: return juce::Colour (0xff0000cd);
        case 2: return juce::Colour (0xffffa500);
        case 3: return juce::Colour (0xffff0000);
        default: return juce::Colour (0xff808080);
    }
}

void LayerSelectComponent::resized()
{
    label.setBounds (getLocalBounds());
}

void LayerSelectComponent::mouseDrag (const juce::MouseEvent&)
{
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);
    // mouseDrag() comes again with each move, so a drag already under way is left alone.
    if (container == nullptr || container->isDragAndDropActive())
        return;
    auto image = createComponentSnapshot (getLocalBounds(), true, 1.0f).convertedToFormat (juce::Image::ARGB);
    // The last argument lets the drag go on over the application's other windows.
    container->startDragging (juce::String (layer), this, juce::ScaledImage (image), true);
}
