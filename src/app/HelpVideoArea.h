#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Where the help page shows a help video. This system has no video player
// of its own: the area loads the file (it must be there and readable) and
// then shows a plain placeholder naming the video instead of playing it.
class HelpVideoArea : public juce::Component
{
public:
    HelpVideoArea();

    // Ok when the file can be read; the error text of the loader otherwise.
    juce::Result load (const juce::File& video);
    // Shows the loaded video's placeholder from its start.
    void play();

    bool isPlaying() const { return playing; }
    juce::File getFile() const { return file; }

    void paint (juce::Graphics&) override;

private:
    juce::File file;
    bool playing = false;
};
