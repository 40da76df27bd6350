/*
 * Lays out a test-signal panel above a Close button and leaves all signal work to the panel.
 */
#include "TestControlsComponent.h"

#include "PanelBackground.h"

TestControlsComponent::TestControlsComponent (Device* unit) : container (unit)
{
    close.setButtonText (TRANS ("Close"));
    close.setTooltip (TRANS ("Close."));
    close.addListener (this);
    addAndMakeVisible (close);
    addAndMakeVisible (container);
    setSize (400, 300);
}

TestControlsComponent::~TestControlsComponent() = default;

void TestControlsComponent::resized()
{
    // The panel gets 80 % of the height: of 300 that is 240, and the button then starts at 260.
    container.setBounds (0, 0, getWidth(), juce::roundToInt (getHeight() * 0.8));
    close.setBounds (getWidth() - 150, getHeight() - 40, 150, 32);
}

void TestControlsComponent::paint (juce::Graphics& g)
{
    PanelBackground::fill (g, *this);
}

void TestControlsComponent::buttonClicked (juce::Button* b)
{
    if (b != &close)
        return;
    // The window goes after the click has been handled: it owns this button.
    if (auto* window = getParentComponent())
        juce::MessageManager::callAsync ([w = juce::Component::SafePointer<juce::Component> (window)] {
            // The pointer is null if the window went before this message ran, and deleting null
            // does nothing.
            delete w.getComponent();
        });
}
