#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The bracket that links the standard-SPL button to the first preset button:
// a rectangle outline of which only the right part shows.
class LinkComponent : public juce::Component
{
public:
    void paint (juce::Graphics&) override;
    void resized() override {}
};
