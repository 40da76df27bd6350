#pragma once

#include "ui/DelayedCall.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The setup wizard's step header: a 450 x 50 strip with the page's title and
// the five steps below it, the current one bold and the steps the setup does
// not need in italic. It takes no input.
class TextProgressComponent : public juce::Component
{
public:
    explicit TextProgressComponent (int step);
    ~TextProgressComponent() override;

    // Marks `step` as current and the unneeded steps in italic. Marks are only
    // ever added, never taken back.
    void updateTextStatus (int step);

    void paint (juce::Graphics&) override;
    void lookAndFeelChanged() override;
    void resized() override {}

    juce::Label& stepLabel (int which) { return steps[(size_t) juce::jlimit (1, 5, which) - 1]; }
    juce::Label& titleLabel() { return title; }

private:
    int step;
    juce::Label steps[5];
    juce::Label title;
    DelayedCall retry;   // a look again while the poll holds the setup
};
