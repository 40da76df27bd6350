#pragma once

#include "PartnerList.h"
#include "SettingsPopupFrame.h"

// Settings of a second-generation subwoofer within the active group: name,
// membership, subwoofer group id, inputs, LFE channel and gain, the digital
// interface that feeds it, its crossover or 85 Hz high-pass mode, and the
// monitor its phase is matched with. Every change goes to the unit at once.
class SubGen2SettingsComponent : public SettingsPopupFrame,
                                 public juce::TextEditor::Listener,
                                 public juce::ComboBox::Listener,
                                 public juce::Button::Listener,
                                 public juce::Slider::Listener
{
public:
    SubGen2SettingsComponent (Device* device, juce::Component* parent);
    ~SubGen2SettingsComponent() override;

    void resized() override;
    void comboBoxChanged (juce::ComboBox*) override;
    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;

    // Shows every control from the model, the active group and the setup.
    void UpdateControls();
    // Sends the LFE controls and the input toggles to the unit.
    void setChannels();
    // Sends the digital-interface mode of the 5540A and 5540B toggles.
    void setMultichannelMode();

    juce::ToggleButton& analogToggle() { return *analog; }
    juce::ToggleButton& channelAToggle() { return *channelA; }
    juce::ToggleButton& channelBToggle() { return *channelB; }
    juce::ToggleButton& lfeGainToggle() { return *lfeGain; }
    juce::ComboBox& lfeChannelCombo() { return *lfeChannel; }
    juce::ToggleButton& toggle5540A() { return *with5540A; }
    juce::ToggleButton& toggle5540B() { return *with5540B; }
    juce::ComboBox& crossoverCombo() { return *crossover; }
    juce::ComboBox& phaseAlignCombo() { return *phaseAlign; }
    juce::ToggleButton& highPassToggle() { return *highPass; }
    juce::Slider& idSlider() { return *groupId; }
    juce::Label& globalHint() { return *crossoverHint; }

private:
    void highPassClicked();

    juce::ToggleButton* lfeGain = nullptr;
    juce::ComboBox* lfeChannel = nullptr;
    juce::Label* lfeChannelLabel = nullptr;
    juce::ToggleButton* with5540A = nullptr;
    juce::ToggleButton* with5540B = nullptr;
    juce::ToggleButton* highPass = nullptr;
    PartnerList partners;
};
