#pragma once

#include "TestControlContainer.h"

#include <juce_gui_basics/juce_gui_basics.h>

class Device;

// The test-signal window's content: the panel above a "Close" button, which
// closes the window (and so switches the generator off).
class TestControlsComponent : public juce::Component, public juce::Button::Listener
{
public:
    explicit TestControlsComponent (Device* unit);
    ~TestControlsComponent() override;

    void resized() override;
    void paint (juce::Graphics&) override;
    void buttonClicked (juce::Button*) override;

    TestControlContainer& panel() { return container; }
    juce::TextButton& closeButton() { return close; }

private:
    juce::TextButton close;
    TestControlContainer container;
};
