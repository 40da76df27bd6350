#pragma once

#include "SettingsPopupFrame.h"

// Settings of a second-generation monitor within the active group: name,
// membership, the inputs it reproduces, its own bass-management crossover and
// its calibration group id. Only the crossover is sent at once; the inputs
// and the id are stored for the next full re-send.
class MonitorSettingsComponent : public SettingsPopupFrame,
                                 public juce::TextEditor::Listener,
                                 public juce::ComboBox::Listener,
                                 public juce::Button::Listener,
                                 public juce::Slider::Listener
{
public:
    MonitorSettingsComponent (Device* device, juce::Component* parent);
    ~MonitorSettingsComponent() override;

    void comboBoxChanged (juce::ComboBox*) override;
    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;

    // Stores the input code of the three toggles (and, in a digital group,
    // its digital channels as the default AES/EBU selection).
    void setChannels();

    juce::ComboBox& crossoverCombo() { return *crossover; }
    juce::Slider& idSlider() { return *groupId; }
    juce::ToggleButton& analogToggle() { return *analog; }
    juce::ToggleButton& channelAToggle() { return *channelA; }
    juce::ToggleButton& channelBToggle() { return *channelB; }
    juce::Label& globalHint() { return *crossoverHint; }

protected:
    // The first-generation pop-up is the same panel, 10 pixels lower.
    MonitorSettingsComponent (Device* device, juce::Component* parent, int height);

private:
    void build (int height);
};
