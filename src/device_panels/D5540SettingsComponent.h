#pragma once

#include "SettingsPopupFrame.h"

#include <array>

// Settings of a digital interface within the active group: name, membership,
// the AES/EBU channels summed onto its Subwoofer Link output and the LFE
// channel. The four-input unit has inputs 1 to 4, the eight-input one 1 to 8.
// Every change is stored and sent at once.
class D5540SettingsComponent : public SettingsPopupFrame,
                               public juce::ComboBox::Listener,
                               public juce::Button::Listener
{
public:
    D5540SettingsComponent (Device* device, juce::Component* parent);
    ~D5540SettingsComponent() override;

    void comboBoxChanged (juce::ComboBox*) override;
    void buttonClicked (juce::Button*) override;

    // Sends the LFE channel, then the channel codes of the inputs.
    void setChannels();

    // Toggle of input 1..8, channel 0 (A) or 1 (B).
    juce::ToggleButton& channelToggle (int input, int channel) { return *channels[(size_t) ((input - 1) * 2 + channel)]; }
    juce::ComboBox& lfeChannelCombo() { return *lfeChannel; }
    juce::Label& warningLabel() { return *warning; }
    int inputCount() const { return inputs; }

private:
    // The inputs the unit's class has and what its model stores (the
    // controller's lock held).
    void fill();

    int inputs = 4;
    std::array<juce::ToggleButton*, 16> channels {};
    juce::ComboBox* lfeChannel = nullptr;
    juce::Label* heading = nullptr;
    juce::Label* warning = nullptr;
};
