#pragma once

#include "firmware/Gen1ImageScrambler.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

// Made-up firmware images for the tests: a patterned 32 KB first-generation
// image and its Intel HEX text, and second-generation bytes.
namespace synthetic
{
// 32 KB whose bytes depend on the address and a seed.
inline std::vector<uint8_t> gen1Image (uint8_t seed)
{
    std::vector<uint8_t> image (32768);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = (uint8_t) ((i * 7 + (i >> 8) + seed) & 0xFF);
    return image;
}

// One data record ":ccaaaa00dd..ss" with CR LF.
inline std::string hexRecord (int address, const uint8_t* data, int n, int type = 0)
{
    std::string r = ":";
    unsigned sum = (unsigned) (n + (address >> 8) + (address & 0xFF) + type);
    auto put = [&r] (unsigned v) { r += juce::String::toHexString ((int) (v & 0xFF)).paddedLeft ('0', 2).toUpperCase().toStdString(); };
    put ((unsigned) n);
    put ((unsigned) (address >> 8));
    put ((unsigned) address);
    put ((unsigned) type);
    for (int i = 0; i < n; ++i)
    {
        put (data[i]);
        sum += data[i];
    }
    put ((0x100 - (sum & 0xFF)) & 0xFF);
    return r + "\r\n";
}

// The Intel HEX text of an image, 32 bytes a record, with the end-of-file record.
inline std::string hexText (const std::vector<uint8_t>& image)
{
    std::string text;
    for (int at = 0; at < (int) image.size(); at += 32)
        text += hexRecord (at, image.data() + at, std::min (32, (int) image.size() - at));
    return text + ":00000001FF\r\n";
}

inline juce::MemoryBlock stored (const std::string& text)
{
    return Gen1ImageScrambler::scramble (text.data(), text.size());
}

// Second-generation image bytes: a pattern that includes the bytes the frames escape.
inline std::vector<uint8_t> gen2Image (int size)
{
    std::vector<uint8_t> image ((size_t) size);
    for (int i = 0; i < size; ++i)
        image[(size_t) i] = (uint8_t) ((i * 13 + 5) & 0xFF);
    return image;
}
} // namespace synthetic
