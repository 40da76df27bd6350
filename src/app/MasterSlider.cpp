/*
 * Turns wheel moves and plain arrow keys into signed interval steps for onStep; without it, the
 * wheel sets the slider's value here and keys go to juce::Slider.
 */
#include "MasterSlider.h"

double MasterSlider::wheelStep (float deltaY, double interval, bool ctrl)
{
    // With an interval of 0.5, a delta of -0.03 with Ctrl gives -2.0; a zero delta gives 0.
    const double step = deltaY > 0.0f ? interval : deltaY < 0.0f ? -interval : 0.0;
    return ctrl ? step * 4.0 : step;
}

void MasterSlider::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    if (! isEnabled())
        return;
    const bool ctrl = juce::ModifierKeys::getCurrentModifiersRealtime().isCtrlDown();
    const double step = wheelStep (wheel.deltaY, getInterval(), ctrl);
    if (onStep)
        onStep (step);
    else
        setValue (getValue() + step, juce::sendNotificationSync);
}

bool MasterSlider::keyPressed (const juce::KeyPress& key)
{
    // An arrow with a modifier held also goes to the base class, so a key step is one interval,
    // never four.
    if (! onStep || ! isEnabled() || key.getModifiers().isAnyModifierKeyDown())
        return juce::Slider::keyPressed (key);
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        onStep (getInterval());
    else if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        onStep (-getInterval());
    else
        return juce::Slider::keyPressed (key);
    return true;
}
