#pragma once

#include "optimisation/ui/CalibrationResultPage.h"
#include "calibration/TuneFitChecks.h"
#include "calibration/WeCalChecks.h"
#include "ui/TextProgressComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class CustomHexLayoutComponent;

// The woofer-system page (LowReach), step 5 of the setup wizard: the user
// pairs each woofer extension of the active group with a monitor on the room
// grid, chooses the woofer system's operating mode, its crossover window
// (kept at least 50 Hz wide) and the cloud or the local optimiser, and starts
// the measurement. Start runs the checks beside the message thread (the page
// says it is checking and stays responsive), asks for the microphone's place
// and opens the measuring window. Its component ID and name are
// PageIds::wooferSystem ("LowReach", as on screen); while its measurement has been launched it carries
// the property PageIds::measurementStarted, and the grid's clicks open the
// acoustic editor instead of pairing.
class WeCalComponent : public juce::Component,
                       public juce::ChangeListener,
                       public juce::Slider::Listener,
                       public juce::Button::Listener,
                       public juce::ComboBox::Listener,
                       public CalibrationResultPage
{
public:
    WeCalComponent();
    ~WeCalComponent() override;

    // The optimisation applied its results (message thread).
    void calibrationComplete() override;

    // The group's name, optimiser, mode and limits read and shown again (the
    // mode clamped to the table), beside the message thread while the
    // controller's lock is held.
    void UpdateCalibrationMode();
    // Either slider moved: the limits stored by the gap rule and shown.
    void xoChanged();

    void paint (juce::Graphics&) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void sliderValueChanged (juce::Slider*) override;
    void buttonClicked (juce::Button*) override;
    void comboBoxChanged (juce::ComboBox*) override;

    // True while the start checks run.
    bool isChecking() const { return checking; }
    bool measurementStarted() const;
    bool isCalibrated() const { return calibrated; }

    std::unique_ptr<CustomHexLayoutComponent> grid;
    std::unique_ptr<TextProgressComponent> header;
    juce::Label groupNameLabel, separator, modeCaption, limitsCaption, dashLabel, unitLabel;
    juce::Label pairingHint, startHint, checkingLabel, reviewHint;
    juce::ComboBox modeBox, optimiserBox;
    juce::Slider lowSlider, highSlider;
    juce::TextButton startButton, cancelButton, previousButton, skipButton;

private:
    void setMeasurementStarted (bool started);
    void setChecking (bool on);
    void startCalibration();
    void checked (const WeCalChecks::Outcome& outcome, bool passed);
    void showLimits (int low, int high);
    // The mode and its limits shown from the page's copy.
    void showMode();
    // The page's mode and limits stored in the group beside the message thread.
    void storeBeside();

    int mode = 0, low = 150, high = 250;
    bool checking = false;
    // The group's fields have come (Start waits for them); the user chose an
    // optimiser, or a mode or limit, meanwhile (a late read keeps it).
    bool groupRead = false, optimiserChosen = false, limitsChosen = false;
    bool localInstalled = false;
    bool calibrated = false;
    bool leaving = false;   // Previous's page being looked up
};
