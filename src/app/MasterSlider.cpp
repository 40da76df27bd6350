#include "MasterSlider.h"

double MasterSlider::wheelStep (float deltaY, double interval, bool ctrl)
{
    const double step = deltaY > 0.0f ? interval : deltaY < 0.0f ? -interval : 0.0;
    return ctrl ? step * 4.0 : step;
}

void MasterSlider::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    if (! isEnabled())
        return;
    const bool ctrl = juce::ModifierKeys::getCurrentModifiersRealtime().isCtrlDown();
    setValue (getValue() + wheelStep (wheel.deltaY, getInterval(), ctrl), juce::sendNotificationSync);
}
