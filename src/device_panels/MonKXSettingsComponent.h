#pragma once

#include "SettingsPopupFrame.h"

// Settings of a passive monitor on a KX subwoofer output: name, membership and
// calibration group id; the output pair and channel letter are only shown.
class MonKXSettingsComponent : public SettingsPopupFrame,
                               public juce::ComboBox::Listener,
                               public juce::Slider::Listener
{
public:
    MonKXSettingsComponent (Device* device, juce::Component* parent);
    ~MonKXSettingsComponent() override;

    void comboBoxChanged (juce::ComboBox*) override;
    void sliderValueChanged (juce::Slider*) override;

    juce::Label& outputNumber() { return *output; }
    juce::Label& channelLetter() { return *letter; }
    juce::Slider& idSlider() { return *groupId; }

private:
    juce::Label* output = nullptr;
    juce::Label* letter = nullptr;
};
