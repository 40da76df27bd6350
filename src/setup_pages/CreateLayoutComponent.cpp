#include "CreateLayoutComponent.h"

#include "ControllerLink.h"
#include "PageHost.h"

CreateLayoutComponent::CreateLayoutComponent (bool edit) : editExisting (edit)
{
    title.setText (TRANS ("Define KVO System Layout"), juce::dontSendNotification);
    title.setJustificationType (juce::Justification::centred);
    title.setFont (juce::Font (20.0f));
    addAndMakeVisible (title);

    cancelButton.setButtonText (TRANS ("Cancel"));
    cancelButton.setTooltip (TRANS ("Cancel the system layout definition."));
    confirmButton.setButtonText (TRANS ("Confirm Layout"));
    confirmButton.setTooltip (TRANS ("Confirm the system layout and continue to the next phase."));
    for (auto* b : { &cancelButton, &confirmButton })
    {
        b->addListener (this);
        addAndMakeVisible (*b);
    }

    setSize (600, 400);
    setName ("CreateLayout");
    if (! ControllerLink::hasSetupFile())
        cancelButton.setVisible (false);
}

void CreateLayoutComponent::paint (juce::Graphics& g)
{
    g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));
}

void CreateLayoutComponent::resized()
{
    const auto w = getWidth(), h = getHeight();
    title.setBounds (w / 2 - 225, 0, 450, 50);
    cancelButton.setBounds (0, h - 40, 150, 32);
    confirmButton.setBounds (w - 150, h - 40, 150, 32);
}

void CreateLayoutComponent::buttonClicked (juce::Button* b)
{
    if (b == &cancelButton)
    {
        // The page host deletes this page: nothing may follow.
        if (auto* host = PageHost::current())
            host->loadMainPage();
        return;
    }

    if (b == &confirmButton)
        juce::Logger::writeToLog ("Confirm Layout: not available in this version");
}
