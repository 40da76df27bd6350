#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The master-level slider: each wheel step moves it by its interval (0.5 dB),
// four intervals with Ctrl held, whatever the size of the wheel's delta.
// A wheel step or an arrow key is a step from the level in effect, which the
// slider may not show yet (another source's level, its announcement still on
// its way): with `onStep` set, the step goes there instead of moving the
// slider from the value it shows.
class MasterSlider : public juce::Slider
{
public:
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    bool keyPressed (const juce::KeyPress&) override;

    std::function<void (double step)> onStep;

    // The step of one wheel move: the sign of the vertical delta times the
    // interval, times four with Ctrl.
    static double wheelStep (float deltaY, double interval, bool ctrl);
};
