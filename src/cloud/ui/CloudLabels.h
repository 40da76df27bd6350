#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The labels of the cloud pages: 15-point regular text that cannot be edited.
inline void setUpCloudLabel (juce::Label& label, const juce::String& text, juce::Justification justification)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (juce::Font (15.0f));
    label.setJustificationType (justification);
    label.setEditable (false);
}
