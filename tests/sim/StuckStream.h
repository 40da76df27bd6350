#pragma once

#include <juce_core/juce_core.h>

// A broken stream: it claims bytes are left but never yields one and never
// moves on. A reader that does not check that the stream moves forward would
// loop for ever; this one gives up after kPatience questions (of its position or end), so such a
// reader fails its test (polls reaches kPatience) instead of hanging it.
struct StuckStream : juce::InputStream
{
    static constexpr int kPatience = 100000;
    int polls = 0;

    juce::int64 getTotalLength() override { return 1000; }
    bool isExhausted() override { return ++polls >= kPatience; }
    int read (void*, int) override { return 0; }
    juce::int64 getPosition() override { return ++polls >= kPatience ? 1000 : 0; }
    bool setPosition (juce::int64) override { return false; }
};
