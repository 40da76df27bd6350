#include "MonitorControllerComponent.h"

#include "ControllerLink.h"

MonitorControllerComponent::MonitorControllerComponent()
{
    setName ("MonitorController");
    for (auto* l : { &setupNameLabel, &levelLabel })
    {
        l->setJustificationType (juce::Justification::centred);
        addAndMakeVisible (*l);
    }
    setupNameLabel.setFont (juce::Font (20.0f));
    levelLabel.setFont (juce::Font (36.0f));
    setSize (900, 600);
    refresh();
    startTimer (250);
}

MonitorControllerComponent::~MonitorControllerComponent() = default;

void MonitorControllerComponent::paint (juce::Graphics& g)
{
    g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));
}

void MonitorControllerComponent::resized()
{
    auto area = getLocalBounds().reduced (20);
    setupNameLabel.setBounds (area.removeFromTop (40));
    levelLabel.setBounds (area.withSizeKeepingCentre (area.getWidth(), 60));
}

void MonitorControllerComponent::timerCallback()
{
    refresh();
}

void MonitorControllerComponent::refresh()
{
    setupNameLabel.setText (ControllerLink::setupName(), juce::dontSendNotification);
    levelLabel.setText (juce::String (ControllerLink::masterLevel(), 1) + " " + TRANS ("dB"), juce::dontSendNotification);
}
