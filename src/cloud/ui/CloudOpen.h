#pragma once

#include "CloudPageHost.h"
#include "CloudSetupSlots.h"

// The page that lists the user's setups in the cloud (up to three) and opens
// the one picked: its archive is downloaded and unpacked in a progress
// window, then read as the current setup.
class CloudOpen : public juce::Component, private juce::Button::Listener
{
public:
    explicit CloudOpen (CloudPageHost host);
    ~CloudOpen() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::Label titleLabel;
    juce::TextButton openButton, cancelButton;
    CloudSetupSlots slots;

private:
    void buttonClicked (juce::Button*) override;
    void openChosen();
    void opened (const juce::String& setupName, const juce::String& result);

    CloudPageHost host;
};
