#pragma once

#include "calibration/TuneFitChecks.h"

#include <juce_gui_basics/juce_gui_basics.h>

class CalibrateComponent;

// The "Preparations for Measurements" dialog the calibration page opens: how
// to place the microphone (a picture and a text for the page's point mode),
// the room's dimensions (stored in the setup as they change, shown in feet
// and as the room volume), a description of the calibrated system (at most
// 1000 characters) and whether the room-acoustics report is to be made (only
// for the cloud optimiser and a logged-in user). Measure starts the
// measurement of the primary position; the cloud questions it asks run
// beside the message thread.
class TuneFitDefinition : public juce::Component,
                          public juce::Button::Listener,
                          public juce::Slider::Listener
{
public:
    // Made while the calibration page is the displayed page.
    TuneFitDefinition();
    ~TuneFitDefinition() override;

    // Opens the dialog for the page, 600 x 700 (message thread).
    static void open (CalibrateComponent& page);

    // "9.8 ft" for 3.0 m.
    static juce::String feetText (double metres);
    // "30.0 m3 (1059.4 ft3)" for 3.0 x 4.0 x 2.5 m.
    static juce::String volumeText (double width, double length, double height);

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;
    void mouseUp (const juce::MouseEvent&) override;
    void lookAndFeelChanged() override;

    void calculateRoomVolume();
    // True while Measure's cloud questions run.
    bool isChecking() const { return checking; }

    juce::Label placementText, dimensionsLabel, descriptionTitle;
    juce::Label lengthLabel, widthLabel, heightLabel;
    juce::Slider lengthSlider, widthSlider, heightSlider;
    juce::Label lengthFeet, widthFeet, heightFeet;
    juce::Label volumeTitle, volumeLabel;
    juce::TextEditor description;
    juce::Label counter, reportLabel, checkingLabel;
    juce::ToggleButton reportToggle;
    juce::TextButton cancelButton, measureButton;

private:
    CalibrateComponent* page() const;
    void measure();
    void cloudChecked (TuneFitChecks::Cloud answer);
    void start (CalibrateComponent& page, bool cloud);
    void close();
    void loadPicture();
    void showRoom (double width, double length, double height);

    int pointMode = 0;
    std::unique_ptr<juce::Drawable> picture;
    bool focusGiven = false;
    bool checking = false;
    bool roomArrived = false;   // the setup's room has been shown
    bool roomTouched = false;   // the user set the room before it arrived
};
