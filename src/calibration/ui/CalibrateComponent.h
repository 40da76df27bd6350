#pragma once

#include "calibration/TuneFitChecks.h"
#include "optimisation/ui/CalibrationResultPage.h"
#include "ui/TextProgressComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class CustomHexLayoutComponent;

// The room-calibration page, step 3 of the setup wizard: the user confirms
// the measurement microphone's serial, chooses single or multi-point
// measurement, individual or symmetrical EQ and the cloud or the local
// optimiser, and starts the calibration. Start runs the checks (beside the
// message thread: the page says it is checking and stays responsive) and
// opens the "Preparations for Measurements" dialog. Its component ID is
// PageIds::calibration; once an optimisation has completed it carries the
// property PageIds::calibrationComplete.
class CalibrateComponent : public juce::Component,
                           public juce::ChangeListener,
                           public juce::Button::Listener,
                           public juce::ComboBox::Listener,
                           public CalibrationResultPage
{
public:
    // What a rebuilt page (a language change) takes over from the one it replaces.
    struct State
    {
        int pointMode = 0;
        int eqIndex = -1;          // -1: from the group
        int optimiserIndex = -1;   // -1: from the group
        juce::String serialText;
        bool calibrationDone = false;
        bool reportRequested = false;
    };

    CalibrateComponent();
    // The same page again: the work folder is left as it is.
    explicit CalibrateComponent (const State& state);
    ~CalibrateComponent() override;

    State state() const;

    // An optimisation succeeded (message thread).
    void calibrationComplete() override;
    // A new measurement starts: no calibration completed yet; the report as asked.
    void measurementStarts (bool reportAsked);

    void paint (juce::Graphics&) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void buttonClicked (juce::Button*) override;
    void comboBoxChanged (juce::ComboBox*) override;

    // True while the start checks run.
    bool isChecking() const { return checking; }
    // The setup the page's last read showed: what the measurement started
    // from it belongs to.
    unsigned setupShown() const { return shownGeneration; }

    // Shared with the dialog and the measuring window.
    bool calibrationDone = false;
    int pointMode = 0;          // 0 SinglePoint, 1 MultiPoint
    int optimiserChoice = 0;    // 0 cloud, 1 local
    bool reportRequested = false;

    std::unique_ptr<CustomHexLayoutComponent> grid;
    std::unique_ptr<TextProgressComponent> header;
    juce::Label groupNameLabel, separator, micLabel;
    juce::TextEditor serialEditor;
    juce::Label modeLabel;
    juce::ComboBox modeBox, eqBox, optimiserBox;
    juce::Label instructions, checkingLabel, reviewLabel;
    juce::TextButton startButton, skipButton, previousButton, cancelButton;

private:
    void build (const State& state, bool clearWorkFolder);
    // Reads the units, the active group's name and choices (and with
    // askAdapter the microphone's serial) beside and shows them; a read that
    // another setup overtook is made again.
    void readShown (bool askAdapter, bool optimiserFromGroup);
    void startCalibration();
    void checked (const TuneFitChecks::Outcome& outcome, bool passed);
    void setChecking (bool on);
    void showSkipState();

    bool checking = false;
    bool leaving = false;            // Skip's next page being looked up
    bool localInstalled = false;
    bool optimiserChosen = false;    // the user chose before the group's choice arrived
    // The setup and group the last read showed (the group only compared).
    bool readOnce = false;
    unsigned shownGeneration = 0;
    const void* shownGroup = nullptr;
};
