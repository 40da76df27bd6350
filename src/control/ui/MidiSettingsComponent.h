#pragma once

#include "control/MidiMapping.h"
#include "control/MidiPorts.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <vector>

class MidiHandler;

// The "RNX MIDI Settings" dialog: MIDI control on or off, the input and
// output devices, the channel, the Volume+/- step, and each function's
// controller number, type and enable flag. Every change is written to the
// settings at once (the MIDI handler follows the settings); closing without a
// successful Confirm writes back the values the dialog opened with. The
// handler's command log is shown live.
class MidiSettingsComponent : public juce::Component,
                              public juce::ChangeListener,
                              public juce::Button::Listener,
                              public juce::Slider::Listener,
                              public juce::ComboBox::Listener
{
public:
    // The handler and the settings must outlive the dialog.
    MidiSettingsComponent (MidiHandler& handler, juce::PropertySet& settings);
    ~MidiSettingsComponent() override;

    // The Settings menu's "MIDI Settings": the dialog on the application's
    // handler and settings, 800 x 720.
    static void openDialog();

    void paint (juce::Graphics& g) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void buttonClicked (juce::Button* button) override;
    void sliderValueChanged (juce::Slider* slider) override;
    void comboBoxChanged (juce::ComboBox* box) override;

    void settingsChanged();
    void revertChanges();

    // What tests and the screenshots reach.
    juce::ToggleButton enableButton;
    juce::ComboBox inputBox, outputBox;
    juce::Slider channelSlider, stepSlider;
    juce::TextEditor commandLog;
    juce::TextButton cancelButton, confirmButton;
    struct Row
    {
        juce::ToggleButton toggle;
        juce::Slider number;
        std::unique_ptr<juce::ComboBox> type;   // none for Volume and Groupx
    };
    Row& row (int function) { return rows[(size_t) function]; }
    bool isConfirmed() const { return confirmed; }

private:
    void readSettings();
    void close();
    void refreshLog();
    juce::Label& addLabel (const juce::String& text, juce::Rectangle<int> bounds, bool bold,
                           const juce::String& tooltip = {});
    void styleSlider (juce::Slider& s, double min, double max, double step);

    MidiHandler& handler;
    juce::PropertySet& settings;
    std::vector<MidiDeviceEntry> inputDevices, outputDevices;   // as listed in the boxes
    std::array<Row, MidiMapping::count> rows;
    juce::OwnedArray<juce::Label> labels;
    MidiMapping snapshot;
    bool confirmed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiSettingsComponent)
};
