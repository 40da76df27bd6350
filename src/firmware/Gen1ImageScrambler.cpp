/*
 * Both directions run the same XOR pass into a new block of equal size, so the caller's bytes are
 * left unchanged.
 */
#include "Gen1ImageScrambler.h"

namespace
{
const uint8_t kTable[16] = { 0x5A, 0xC3, 0x17, 0x8E, 0x2B, 0xF4, 0x69, 0xD0,
                             0x3C, 0xA5, 0x71, 0x0F, 0xE8, 0x46, 0x9B, 0x24 };

// Combining with the table is its own inverse.
juce::MemoryBlock combine (const void* bytes, size_t size)
{
    juce::MemoryBlock out (size);
    const auto* in = static_cast<const uint8_t*> (bytes);
    auto* o = static_cast<uint8_t*> (out.getData());
    // The number of the 16-byte row goes in too, cut to eight bits: byte 35 takes entry 3 and row
    // 2.
    for (size_t i = 0; i < size && in != nullptr; ++i)
        o[i] = (uint8_t) (in[i] ^ kTable[i % 16] ^ (uint8_t) (i >> 4));
    return out;
}
} // namespace

juce::MemoryBlock Gen1ImageScrambler::descramble (const void* stored, size_t size)
{
    return combine (stored, size);
}

juce::MemoryBlock Gen1ImageScrambler::scramble (const void* text, size_t size)
{
    return combine (text, size);
}
