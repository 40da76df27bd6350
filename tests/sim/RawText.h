#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace sim
{
// Text as outside bytes arrive: a string holding exactly these bytes, also
// when they are not well-formed UTF-8 (the framework copies a UTF-8 string's
// bytes as they are, and decodes them only when it reads characters).
inline juce::String rawText (const std::string& bytes)
{
    return juce::String (juce::CharPointer_UTF8 (bytes.data()), juce::CharPointer_UTF8 (bytes.data() + bytes.size()));
}

// `ascii` with each character in an overlong form of `width` bytes (2, 3 or
// 4): the framework reads it as `ascii`, a check of the bytes does not.
inline juce::String overlong (const std::string& ascii, int width)
{
    std::string bytes;
    for (const char ch : ascii)
    {
        const auto c = (unsigned char) ch;
        if (width == 2)
            bytes += (char) (0xC0 | (c >> 6));
        else
        {
            bytes += width == 3 ? "\xE0" : "\xF0\x80";
            bytes += (char) (0x80 | (c >> 6));
        }
        bytes += (char) (0x80 | (c & 0x3F));
    }
    return rawText (bytes);
}
} // namespace sim
