#include "OutsideText.h"

#include <cstring>
#include <string>

namespace
{
// The length of the well-formed sequence at p (p < end, *p not zero), or 0
// when it is malformed; `bad` is then the length of its longest start that a
// well-formed sequence could have (the lead byte, at least, and the
// continuation bytes that were still right), the part a decoder replaces.
int sequenceAt (const juce::uint8* p, const juce::uint8* end, int& bad)
{
    bad = 1;
    const auto lead = *p;
    if (lead < 0x80)
        return 1;
    // The lead byte gives the length and the range of the first
    // continuation byte; every further one is 80-BF.
    int more = 0;
    juce::uint8 low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF)
        more = 1;
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        more = 2;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        more = 3;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    }
    else
        return 0;   // a continuation byte alone, C0, C1, F5-FF
    for (int i = 1; i <= more; ++i, low = 0x80, high = 0xBF)
    {
        if (end - p <= i || p[i] < low || p[i] > high)
            return 0;
        bad = i + 1;
    }
    return more + 1;
}
} // namespace

bool OutsideText::isStrictUtf8 (const char* bytes, size_t size)
{
    const auto* p = reinterpret_cast<const juce::uint8*> (bytes);
    const auto* const end = p + size;
    int bad = 0;
    while (p < end && *p != 0)
    {
        const int n = sequenceAt (p, end, bad);
        if (n == 0)
            return false;
        p += n;
    }
    return true;
}

juce::String OutsideText::replacingMalformed (const char* bytes, size_t size)
{
    if (size == 0)
        return {};
    // A text ends at its first zero byte, as a string does.
    if (const void* zero = std::memchr (bytes, 0, size))
        size = (size_t) (static_cast<const char*> (zero) - bytes);
    if (isStrictUtf8 (bytes, size))
        return juce::String::fromUTF8 (bytes, (int) size);
    const auto* p = reinterpret_cast<const juce::uint8*> (bytes);
    const auto* const end = p + size;
    std::string text;
    text.reserve (size + 16);
    int bad = 0;
    while (p < end)
    {
        const int n = sequenceAt (p, end, bad);
        if (n > 0)
        {
            text.append (reinterpret_cast<const char*> (p), (size_t) n);
            p += n;
        }
        else
        {
            text += "\xEF\xBF\xBD";   // U+FFFD
            p += bad;
        }
    }
    return juce::String::fromUTF8 (text.data(), (int) text.size());
}

bool OutsideText::isStrictUtf8 (const juce::String& text)
{
    // Its bytes as they are: the framework counts a malformed string's bytes
    // by decoding it.
    const char* bytes = text.toRawUTF8();
    return isStrictUtf8 (bytes, std::strlen (bytes));
}

juce::String OutsideText::fromBytes (const char* bytes, size_t size)
{
    if (size == 0)
        return {};
    if (isStrictUtf8 (bytes, size))
        return juce::String::fromUTF8 (bytes, (int) size);
    // Written into the string's own buffer, sized first: appending a
    // character at a time copies the string whole at each step once the
    // first append has replaced the preallocated empty one, so a field of
    // megabytes would take minutes.
    const auto* const in = reinterpret_cast<const juce::uint8*> (bytes);
    size_t length = 0;
    for (size_t i = 0; i < size; ++i)
        length += in[i] == 0 ? 0 : (in[i] < 0x80 ? 1 : 2);
    juce::String latin1;
    latin1.preallocateBytes (length);
    auto* out = reinterpret_cast<juce::uint8*> (latin1.getCharPointer().getAddress());
    for (size_t i = 0; i < size; ++i)
    {
        const auto b = in[i];
        if (b >= 0x80)
        {
            *out++ = (juce::uint8) (0xC0 | (b >> 6));
            *out++ = (juce::uint8) (0x80 | (b & 0x3F));
        }
        else if (b != 0)
            *out++ = b;
    }
    *out = 0;
    return latin1;
}

juce::String OutsideText::wellFormed (const juce::String& text)
{
    const char* bytes = text.toRawUTF8();
    return isStrictUtf8 (text) ? text : fromBytes (bytes, std::strlen (bytes));
}

juce::String OutsideText::forLog (const juce::String& text, int maxCharacters)
{
    static const char* const hex = "0123456789ABCDEF";
    juce::MemoryOutputStream out;
    int kept = 0;
    auto p = text.getCharPointer();
    for (; ! p.isEmpty() && kept < maxCharacters; ++kept)
    {
        const auto c = p.getAndAdvance();
        if (c == '\n')
            out << "\\n";
        else if (c == '\r')
            out << "\\r";
        else if (c == '\t')
            out << "\\t";
        else if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c == 0x2028 || c == 0x2029)
        {
            out << "\\x";
            if (c > 0xFF)
                out << hex[(c >> 12) & 15] << hex[(c >> 8) & 15];
            out << hex[(c >> 4) & 15] << hex[c & 15];
        }
        else
            out.writeText (juce::String::charToString (c), false, false, nullptr);
    }
    auto line = out.toUTF8();
    if (! p.isEmpty())
        line << "... (" << juce::String (text.length()) << " characters)";
    return line;
}
