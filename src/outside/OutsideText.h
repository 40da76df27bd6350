#pragma once

#include <juce_core/juce_core.h>

// Text that came from outside (a service's reply, a file, a device name) on
// its way into the log: one line, of a sane length, so that a reply can
// neither flood the log (which also travels inside setup archives) nor
// forge lines of its own.
class OutsideText
{
public:
    static constexpr int kMaxLogCharacters = 200;

    // Control characters (line breaks included) escaped as "\n", "\r", "\t"
    // or "\xHH"; a text longer than `maxCharacters` is cut there and ends
    // with "... (N characters)". Linear in the length of what is kept.
    static juce::String forLog (const juce::String& text, int maxCharacters = kMaxLogCharacters);
};
