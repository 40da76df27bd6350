#pragma once

#include "HelpVideoArea.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The layout editor's help page: a column of topic buttons, a text and, for
// the "Layout" and "Group" topics, the help video's area.
class HelpComponent : public juce::Component, private juce::Button::Listener
{
public:
    static constexpr const char* kLayoutVideo = "RNXv4 Layout.wmv";
    static constexpr const char* kGroupVideo = "RNXv4 Group.wmv";

    HelpComponent();
    ~HelpComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    void videoLoadingFinished (const juce::URL& url, juce::Result result);

    // Where a help video lies; tests point it elsewhere.
    std::function<juce::File (const juce::String& name)> videoFile;
    // Shows the failure alert; tests record it instead.
    std::function<void (const juce::String& title, const juce::String& message)> showFailure;

    HelpVideoArea* getVideo() const { return video.get(); }

    juce::TextButton closeButton, placementButton, cablingButton, layoutButton, groupButton, tuneFitButton,
        subAlignButton, lowReachButton;
    juce::Label text;

private:
    void buttonClicked (juce::Button*) override;
    void showVideo (const juce::String& name);

    std::unique_ptr<HelpVideoArea> video;
};
