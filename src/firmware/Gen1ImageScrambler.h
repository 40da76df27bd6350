#pragma once

#include <juce_core/juce_core.h>

// First-generation images are stored scrambled, so that the embedded program
// does not carry the units' program text in the clear. Each byte is combined
// with an entry of a fixed 16-byte table chosen by its position; descrambling
// the stored bytes gives the image's Intel HEX text, and scrambling that text
// gives the stored bytes back.
class Gen1ImageScrambler
{
public:
    static juce::MemoryBlock descramble (const void* stored, size_t size);
    static juce::MemoryBlock scramble (const void* text, size_t size);
};
