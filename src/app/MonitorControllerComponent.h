#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The main control panel. For now it shows the setup's name and the master
// level, read from the controller a few times a second.
class MonitorControllerComponent : public juce::Component, private juce::Timer
{
public:
    MonitorControllerComponent();
    ~MonitorControllerComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void timerCallback() override;
    void refresh();

    juce::Label setupNameLabel, levelLabel;
};
