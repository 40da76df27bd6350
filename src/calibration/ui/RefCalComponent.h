#pragma once

#include "calibration/MicrophoneCheck.h"
#include "ui/HoldsUnconfirmed.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CustomHexLayoutComponent;
class GroupModel;

// The reference-level page ("Standard Loudness SPL Calibration"): the user
// picks a loudness standard (or sets its loudness and target SPL by hand),
// picks the monitor on the room grid (a click solos it) and starts the
// measurement, which finds the master level that gives the target SPL and
// makes it the group's level preset 1. Confirm saves the setup (asking for a
// file when it has none); "Remove Calibration" and Confirm take a stored
// calibration away. Cancel and Confirm go back to the main control panel.
// Only Confirm keeps a run's result: a run the user did not confirm would
// leave preset 1 at a level the user never set, written by the next save.
// So a new run starts from preset 1 as the page found it, and Cancel (or
// leaving the page any other way) gives back preset 1 and the group's
// reference fields as they were when the page opened. The page notes each
// group it finds (the active one at its opening, and at each Start, since the
// user may change the group while it is shown) and gives each back its own.
class RefCalComponent : public juce::Component,
                        public juce::ChangeListener,
                        public juce::Button::Listener,
                        public juce::ComboBox::Listener,
                        public juce::Slider::Listener,
                        public HoldsUnconfirmed
{
public:
    RefCalComponent();
    ~RefCalComponent() override;

    // A result or a removal waiting for its Confirm.
    bool holdsUnconfirmed() const override { return confirmButton.isEnabled(); }

    void paint (juce::Graphics&) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void buttonClicked (juce::Button*) override;
    void comboBoxChanged (juce::ComboBox*) override;
    void sliderValueChanged (juce::Slider*) override {}

    struct Standard
    {
        const char* name;
        int lufs, spl;
    };
    // The list's items in order; the last is "Remove Calibration".
    static const std::vector<Standard>& standards();
    static constexpr int kRemoveCalibration = 7;

    // The confirmation's message for the targets (translated).
    static juce::String confirmationText (int spl, int lufs);

    // The setup and group the page opened on, or a Start's, are being read
    // (Start waits for them).
    bool readingSetup() const { return reading; }

    // The measurement's completion on success: Confirm saves it.
    void calibrationSucceeded();

    juce::Label descriptionLabel, standardLabel, lufsLabel, splLabel;
    juce::ComboBox standardList;
    juce::Slider lufsSlider, splSlider;
    juce::TextButton startButton, helpButton, cancelButton, confirmButton;
    std::unique_ptr<CustomHexLayoutComponent> grid;
    bool confirmEnabled = false;

private:
    // The active group's reference fields as the page found them.
    struct ReferenceFields
    {
        float preset1 = -40.0f, calibrated = -120.0f;
        bool active = false;
        int signal = -23, target = 73;
    };
    struct FoundGroup
    {
        GroupModel* group;
        ReferenceFields fields;
    };
    std::vector<FoundGroup> found;
    unsigned openGeneration = 0;     // the setup the page opened on
    bool keepFields = true;          // nothing to give back (no group, or Confirm saved)
    // Confirm's save is on its way beside the message thread: Start, Confirm
    // and Cancel wait for it. A page that goes meanwhile hands what it would
    // give back to the save's follow-up (`leftWhileSaving`), which gives it
    // back only when the file was not written.
    struct LeftWhileSaving
    {
        bool left = false;
        std::vector<FoundGroup> found;
        unsigned generation = 0;
    };
    bool saving = false;
    std::shared_ptr<LeftWhileSaving> leftWhileSaving;
    // The active group's fields as they are now (controllerMutex held).
    static std::optional<FoundGroup> activeGroupFields();
    // Notes a group's fields read unless noted before.
    void note (const FoundGroup& group);
    // The setup's units and the active group at the page's opening.
    void readOpening();
    // An opening or a Start press is being read under the controller's lock.
    bool reading = false;
    const FoundGroup* foundOf (const GroupModel* group) const;
    // Puts the fields back into each group found, of the setup the page opened on.
    void giveBackFields();
    static void giveBack (const std::vector<FoundGroup>& groups, unsigned generation);

    void start();
    // Start's checks, once the press's setup and group have been read.
    void startChecks (unsigned generation, const std::optional<FoundGroup>& read, int lufs, int spl);
    // The outcome of Start's checks (a MicrophoneCheck::Result), for the
    // setup and group where Start was pressed.
    void checked (MicrophoneCheck::Result result, bool passed, int lufs, int spl, unsigned generation,
                  GroupModel* group);
    void confirm();
    // Saves the setup to its file (asking for one when it has none) beside
    // the message thread; `saved` follows on the page while it is there.
    void save();
    // The setup written under `path` (`chosen` when the user chose it now).
    void saveTo (const juce::String& path, const juce::File& chosen);
    // The setup in place is the one the page was opened on.
    bool onItsSetup() const;
    // The removal's question answered Yes.
    void removeConfirmed();
    void saved (bool written);
    void setSaving (bool running);
    static GroupModel* activeGroup();

    JUCE_DECLARE_WEAK_REFERENCEABLE (RefCalComponent)
};
