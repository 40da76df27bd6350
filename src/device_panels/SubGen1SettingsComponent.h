#pragma once

#include "SettingsPopupFrame.h"

#include <array>

// Settings of a first-generation (or KX) subwoofer within the active group:
// name, membership, subwoofer group id, the AES/EBU channels of its four
// inputs, LFE channel and gain, crossover and pass-through mode. The channel
// selection is stored for the next full re-send; the rest is sent at once.
class SubGen1SettingsComponent : public SettingsPopupFrame,
                                 public juce::ComboBox::Listener,
                                 public juce::Button::Listener,
                                 public juce::Slider::Listener
{
public:
    SubGen1SettingsComponent (Device* device, juce::Component* parent);
    ~SubGen1SettingsComponent() override;

    void comboBoxChanged (juce::ComboBox*) override;
    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;

    void UpdateControls();
    // Stores the channel codes of the four inputs.
    void setChannels();
    // Sends the LFE channel and gain.
    void setLFEChannel();

    // Toggle of input 1..4, channel 0 (A) or 1 (B).
    juce::ToggleButton& channelToggle (int input, int channel) { return *channels[(size_t) ((input - 1) * 2 + channel)]; }
    juce::ComboBox& lfeChannelCombo() { return *lfeChannel; }
    juce::ToggleButton& lfeGainToggle() { return *lfeGain; }
    juce::ComboBox& crossoverCombo() { return *crossover; }
    juce::ComboBox& phaseAlignCombo() { return *phaseAlign; }
    juce::ToggleButton& passThroughToggle() { return *passThrough; }
    juce::Slider& idSlider() { return *groupId; }
    juce::Label& globalHint() { return *crossoverHint; }

private:
    std::array<juce::ToggleButton*, 8> channels {};
    juce::Label* channelsLabel = nullptr;
    juce::ComboBox* lfeChannel = nullptr;
    juce::ToggleButton* lfeGain = nullptr;
    juce::ToggleButton* passThrough = nullptr;
};
