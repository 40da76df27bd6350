#pragma once

#include "CloudPageHost.h"
#include "CloudSetupSlots.h"

// The page shown when the user's cloud space is full: the three stored
// setups, one of which the current setup replaces, optionally copied to
// "Setup Files" first.
class CloudUserSpace : public juce::Component, private juce::Button::Listener
{
public:
    explicit CloudUserSpace (CloudPageHost host);
    ~CloudUserSpace() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::Label titleLabel, copyLabel;
    juce::ToggleButton copyToggle;
    juce::TextButton replaceButton, cancelButton;
    CloudSetupSlots slots;

private:
    void buttonClicked (juce::Button*) override;
    void replaceChosen();
    void replaced (const juce::String& result);

    CloudPageHost host;
};
