/*
 * Checks that a video file can be opened, remembers it, and paints its name with a notice on
 * black; load() must succeed before play() has an effect.
 */
#include "HelpVideoArea.h"

HelpVideoArea::HelpVideoArea()
{
    setOpaque (true);
}

juce::Result HelpVideoArea::load (const juce::File& video)
{
    // Cleared before the checks, so a failed load leaves no earlier video for play() to start.
    playing = false;
    file = juce::File();
    if (! video.existsAsFile())
        return juce::Result::fail (TRANS ("The file was not found:") + " " + video.getFullPathName());
    if (! video.hasReadAccess() || juce::FileInputStream (video).failedToOpen())
        return juce::Result::fail (TRANS ("The file could not be read:") + " " + video.getFullPathName());
    file = video;
    repaint();
    return juce::Result::ok();
}

void HelpVideoArea::play()
{
    playing = file != juce::File();
    repaint();
}

void HelpVideoArea::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    if (! playing)
        return;
    auto area = getLocalBounds().reduced (20);
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (18.0f, juce::Font::bold));
    // In a 528 by 360 area the margin leaves 488 by 320: the name takes the upper 160 rows, the
    // notice the lower 160 less 10.
    g.drawFittedText (file.getFileName(), area.removeFromTop (area.getHeight() / 2), juce::Justification::centredBottom, 2);
    g.setColour (juce::Colours::lightgrey);
    g.setFont (juce::Font (15.0f));
    g.drawFittedText (TRANS ("Video playback is not available in this version."), area.withTrimmedTop (10),
                      juce::Justification::centredTop, 3);
}
