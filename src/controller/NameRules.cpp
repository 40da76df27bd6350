#include "NameRules.h"

#include "outside/OutsideText.h"

namespace
{
bool isBlank (juce::juce_wchar c)
{
    return c == ' ' || (c >= 9 && c <= 13);
}

bool isControl (juce::juce_wchar c)
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f);
}
} // namespace

namespace
{
bool isValidNameWithin (const juce::String& name, int maxBytes)
{
    // The raw bytes before the characters: a name from a file or a reply may
    // be malformed UTF-8, which the framework decodes loosely (an overlong
    // "a" reads as "a", an overlong "/" as "/"), and a file under such a name
    // is one every later listing of its folder writes past its buffer.
    if (name.isEmpty() || ! OutsideText::isStrictUtf8 (name))
        return false;

    if (isBlank (name[0]) || isBlank (name.getLastCharacter()))
        return false;

    static const juce::String forbidden ("\\/:*?|<>\"#%&{}$!'@+=`");

    bool onlyDots = true;
    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (isControl (c) || forbidden.containsChar (c))
            return false;
        if (c != '.')
            onlyDots = false;
    }

    if (onlyDots)
        return false;

    return name.getNumBytesAsUTF8() <= (size_t) maxBytes;
}
} // namespace

bool isValidName (const juce::String& name)
{
    return isValidNameWithin (name, maxNameBytes);
}

bool isValidSetupName (const juce::String& name)
{
    return isValidNameWithin (name, maxSetupNameBytes);
}

juce::String setupNameTooLongText()
{
    return TRANS ("The setup name is too long: it may be at most %d bytes (%d letters A-Z; other letters take 2 to 4 bytes each).")
        .replace ("%d", juce::String (maxSetupNameBytes));
}

bool isOwnNumberedName (const std::string& raw, const char* name)
{
    const std::string prefix (name);
    return raw.compare (0, prefix.size(), prefix) == 0
        && raw.find_first_not_of ("0123456789", prefix.size()) == std::string::npos;
}
