#include "SetupText.h"

#include <cstdio>

namespace SetupText
{
bool writeLine (juce::OutputStream* out, const juce::String& key, const juce::String& value)
{
    if (out == nullptr)
        return false;
    const juce::String line = key + value + "\r\n";
    return out->write (line.toRawUTF8(), line.getNumBytesAsUTF8());
}

juce::String readLine (juce::InputStream& in)
{
    juce::MemoryOutputStream bytes;
    while (! in.isExhausted())
    {
        const char c = in.readByte();
        if (c == '\n' || c == 0)
            break;
        if (c == '\r')
        {
            const auto pos = in.getPosition();
            if (! in.isExhausted() && in.readByte() != '\n')
                in.setPosition (pos);
            break;
        }
        bytes.writeByte (c);
    }
    return bytes.toUTF8();
}

juce::String trimLeading (const juce::String& s)
{
    int i = 0;
    while (i < s.length() && (s[i] == ' ' || (s[i] >= 9 && s[i] <= 13)))
        ++i;
    return s.substring (i);
}

bool splitLine (juce::InputStream* in, juce::String* key, juce::String* value)
{
    *key = " ";
    *value = " ";
    if (in == nullptr)
        return false;

    const juce::String line = trimLeading (readLine (*in));
    const int colon = line.indexOfChar (':');
    if (colon < 0)
    {
        *value = {};
        return true;
    }
    *key = line.substring (0, colon).removeCharacters ("\t");
    *value = trimLeading (line.substring (colon + 1));
    return true;
}

bool atEnd (juce::InputStream* in)
{
    return in == nullptr || in->isExhausted();
}

namespace
{
// A numeric locale with a decimal comma must not reach the file: the readers
// of some keys take no comma.
juce::String withPoint (char* text)
{
    for (char* c = text; *c != 0; ++c)
        if (*c == ',')
            *c = '.';
    return text;
}
} // namespace

juce::String number (double value)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%g", value);
    return withPoint (text);
}

juce::String oneDecimal (double value)
{
    char text[48];
    std::snprintf (text, sizeof (text), "%.1f", value);
    return withPoint (text);
}

juce::String singleLine (const juce::String& value)
{
    juce::String clean;
    for (auto p = value.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        clean += (c < 0x20 || c == 0x7F) ? juce::juce_wchar (' ') : c;
    }
    return clean;
}

int toInt (const juce::String& value)
{
    return value.getIntValue();
}

float toDecimal (const juce::String& value)
{
    return value.replaceCharacter (',', '.').getFloatValue();
}

bool toBool (const juce::String& value)
{
    return value != "0";
}
} // namespace SetupText
