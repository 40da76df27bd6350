#pragma once

#include "PartnerList.h"
#include "SettingsPopupFrame.h"

// Settings of a woofer system within the active group: name, membership,
// calibration group id, the inputs it reproduces and the three-way monitor it
// is calibrated with. Nothing here is sent to a unit but what the change of
// membership sends.
class WooferSettingsComponent : public SettingsPopupFrame,
                                public juce::TextEditor::Listener,
                                public juce::ComboBox::Listener,
                                public juce::Button::Listener,
                                public juce::Slider::Listener
{
public:
    WooferSettingsComponent (Device* device, juce::Component* parent);
    ~WooferSettingsComponent() override;

    void comboBoxChanged (juce::ComboBox*) override;
    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;

    void setChannels();

    juce::ComboBox& wooferSystemCombo() { return *partnerCombo; }
    juce::Slider& idSlider() { return *groupId; }
    juce::ToggleButton& analogToggle() { return *analog; }
    juce::ToggleButton& channelAToggle() { return *channelA; }
    juce::ToggleButton& channelBToggle() { return *channelB; }

    // The three-way monitors a woofer system is calibrated with.
    static bool isPairingModel (const juce::String& modelString);

private:
    juce::ComboBox* partnerCombo = nullptr;
    PartnerList partners;
};
