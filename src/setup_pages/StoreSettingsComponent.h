#pragma once

#include "controller/GroupSettingsStore.h"
#include "jobs/ControllerTasks.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>

class CustomHexLayoutComponent;
class Device;
class GroupModel;

// The window that stores the active group's acoustic settings and the
// standalone options (start-up level, RSM sleep, LEDs, input) into the units
// and the adapter, or resets the units to their factory settings. The
// questions are asked on the message thread; the paced passes run on the
// task thread, whose outcome comes back to the message thread. While
// one runs the buttons are disabled and a line says so.
class StoreSettingsComponent : public juce::Component,
                               public juce::Button::Listener,
                               public juce::ComboBox::Listener,
                               public juce::Slider::Listener
{
public:
    StoreSettingsComponent();
    ~StoreSettingsComponent() override;

    void buttonClicked (juce::Button*) override;
    void comboBoxChanged (juce::ComboBox*) override {}
    void sliderValueChanged (juce::Slider*) override {}
    void paint (juce::Graphics&) override;
    void resized() override;

    void storeSettings();
    void doFactoryReset();

    // Mappings between the setup's values and the combo items (index from 0).
    static int rsmDelayIndex (int minutes);
    static int rsmDelayMinutes (int index);
    static int inputModeIndex (int mode);
    static int inputModeValue (int index);

    bool busy() const { return passRunning; }

    // Fixed pauses of the passes (tests shorten them).
    double pauseScale = 1.0;

    juce::TextButton storeButton, cancelButton;
    juce::Label startupLevelLabel, descriptionLabel;
    juce::ComboBox rsmDelayBox;
    juce::Label rsmDelayLabel;
    juce::ComboBox rsmSensitivityBox;
    juce::Label rsmSensitivityLabel;
    juce::ComboBox ledBox;
    juce::Label ledLabel;
    juce::ComboBox inputBox;
    juce::Label inputLabel;
    juce::Slider startupLevelSlider;
    std::unique_ptr<CustomHexLayoutComponent> grid;
    juce::Label storedSwitchNote, groupNameLabel, separator;
    juce::TextButton factoryResetButton;
    juce::Label progressLabel;

    // Each unit's tile says whether its stored switch is on ("On", "Off", or
    // "N/A" for a model without switches), read beside the message thread.
    void readStoredSwitches();
    void showStoredSwitches (const std::map<const Device*, int>& states);   // -1 none, 0 off, 1 on

private:
    GroupSettingsStore::Options chosenOptions() const;
    void run (std::function<GroupSettingsStore::Result (GroupSettingsStore&)> pass,
              std::function<void (const GroupSettingsStore::Result&)> then);
    void storeDone (const GroupSettingsStore::Result& r);
    void resetDone (const GroupSettingsStore::Result& r);
    void setBusy (bool on, const juce::String& text);
    void closeWindow();

    GroupModel* group = nullptr;   // the group captured when the page was made
    // The setup the page was made for (its setupGeneration): the page's
    // choices and passes are for that one only.
    unsigned generation = 0;
    bool setupReplaced() const;
    bool passRunning = false;
    JUCE_DECLARE_WEAK_REFERENCEABLE (StoreSettingsComponent)
};
