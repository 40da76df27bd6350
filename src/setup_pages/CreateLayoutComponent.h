#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The layout editor page. For now: its title, Cancel (back to the main page
// with the last saved setup; hidden when the setup has no file) and Confirm
// Layout.
class CreateLayoutComponent : public juce::Component, private juce::Button::Listener
{
public:
    explicit CreateLayoutComponent (bool editExisting);

    void paint (juce::Graphics&) override;
    void resized() override;

    const bool editExisting;

private:
    void buttonClicked (juce::Button*) override;

    juce::Label title;
    juce::TextButton cancelButton, confirmButton;
};
