#pragma once

#include "controller/GroupSettingsStore.h"
#include "jobs/ControllerTasks.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>
#include <vector>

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
                               public juce::ChangeListener,
                               public juce::Button::Listener,
                               public juce::ComboBox::Listener,
                               public juce::Slider::Listener,
                               private juce::Timer
{
public:
    StoreSettingsComponent();
    ~StoreSettingsComponent() override;

    void buttonClicked (juce::Button*) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void comboBoxChanged (juce::ComboBox*) override {}
    void sliderValueChanged (juce::Slider*) override {}
    void paint (juce::Graphics&) override;
    void resized() override;

    void storeSettings();
    void doFactoryReset();
    // A question's Yes: acts while the page is idle and on its setup.
    void storeConfirmed();
    void resetConfirmed();
    // Asked with `then` given the answer only while the page is still there.
    void confirm (const juce::String& title, const juce::String& message, std::function<void()> then);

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
    // "N/A" for a model without switches), read beside the message thread;
    // a unit that did not answer gets no caption. The page follows what it
    // shows: when a group push ends, the units change (one comes on line, is
    // placed, leaves) or the group changes, the tiles take the units in the
    // group again and the switches are read again, so a read that met the
    // room in flux never stays shown. Once another setup came in the page
    // reads nothing more and goes.
    void readStoredSwitches();
    void showStoredSwitches (const std::map<const Device*, int>& states);   // -1 none, 0 off, 1 on

private:
    // What the page shows of the setup, copied in one hold of the lock.
    struct Shown
    {
        bool read = false;
        int rsmDelay = 0, rsmSensitivity = 0, ledDisable = 0, inputMode = 3, rings = 7;
        double startupLevel = 0.0;
        juce::String groupName;
        std::vector<Device*> devices;
    };
    // Read when the controller's lock comes free within a frame, else again
    // shortly; until then the page stores nothing.
    void readSetup();
    void showSetup (const Shown&);
    void timerCallback() override;
    bool setupRead = false;

    GroupSettingsStore::Options chosenOptions() const;
    void run (std::function<GroupSettingsStore::Result (GroupSettingsStore&)> pass,
              std::function<void (const GroupSettingsStore::Result&)> then);
    void storeDone (const GroupSettingsStore::Result& r);
    void resetDone (const GroupSettingsStore::Result& r);
    void setBusy (bool on, const juce::String& text);
    void closeWindow();
    void followRoom();
    void showCaptions();

    // The setup the page was made for (its setupGeneration): the page's
    // choices and passes are for that one only.
    unsigned generation = 0;
    bool setupReplaced() const;
    bool passRunning = false;
    std::vector<Device*> devices;                 // the setup's units, as the page was made
    std::map<const Device*, int> switchStates;    // the last read shown
    // What the last read found in the group (task thread only): a change
    // announced that altered nothing it reads costs no exchange.
    struct ReadMark;
    std::shared_ptr<ReadMark> lastRead;
    JUCE_DECLARE_WEAK_REFERENCEABLE (StoreSettingsComponent)
};
