#include "OutsideText.h"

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
