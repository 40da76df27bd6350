#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A mouse press on a component as the user makes it, with the keys given.
inline juce::MouseEvent pressOn (juce::Component& c, juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> at (10.0f, 10.0f);
    return { juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, at, now, 1, false };
}
