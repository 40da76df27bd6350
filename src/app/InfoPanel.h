#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The pop-up level panel: a small borderless window that shows the active
// group preset, the master level, the measurement microphone's level, a
// one-line status and six quick buttons, follows the controller's broadcasts,
// and deletes itself when its display time has passed. The tray icon creates
// and places it; nothing else keeps a pointer to it.
class InfoPanel : public juce::Component,
                  private juce::Timer,
                  private juce::ChangeListener,
                  private juce::Button::Listener
{
public:
    explicit InfoPanel (int delaySeconds);
    ~InfoPanel() override;

    void resetInfo();
    void updateLevel();
    void updateStatus();
    void loadLogo();

    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override {}

    // The microphone's level in dB SPL from its RMS value (full scale 2^31)
    // and two corrections in dB: whole dB, -186 below an RMS of 1.
    static int microphoneLevel (int rms, double correction1, double correction2);

    // Deletes every panel still on screen (shutdown, before the controller goes).
    static void deleteAll();
    static int liveCount();

    // For tests and pictures.
    juce::Label groupCaption, groupName, levelCaption, levelValue, micCaption, micValue, statusCaption, statusValue;
    juce::TextButton muteButton, dimButton, preset1Button, preset2Button, bmButton, calibrationButton;

private:
    // The label's background in the look's colour `backgroundId`, with a text colour that reads on it.
    void showOn (juce::Label& label, int backgroundId);
    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void buttonClicked (juce::Button* button) override;

    void listen (bool on);

    int delaySeconds;
    std::unique_ptr<juce::Drawable> logo;
};
