#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The master-level slider: each wheel step moves it by its interval (0.5 dB),
// four intervals with Ctrl held, whatever the size of the wheel's delta.
class MasterSlider : public juce::Slider
{
public:
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    // The step of one wheel move: the sign of the vertical delta times the
    // interval, times four with Ctrl.
    static double wheelStep (float deltaY, double interval, bool ctrl);
};
