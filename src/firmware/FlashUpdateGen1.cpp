#include "FlashUpdateGen1.h"

#include <cstring>

FlashUpdateGen1::FlashUpdateGen1()
{
    std::memset (storedSector, 0xFF, sizeof (storedSector));
}

FlashUpdateGen1::~FlashUpdateGen1() = default;

juce::String FlashUpdateGen1::findImageName (const juce::String&)
{
    // No first-generation image is embedded yet.
    return {};
}

int FlashUpdateGen1::getUpdateAvailable (juce::String infoLine, juce::String* status)
{
    if (infoLine.isEmpty())
    {
        *status = "Up-to-date";
        return 0;
    }
    const juce::String image = findImageName (infoLine);
    if (image.isEmpty())
    {
        *status = "Up-to-date";
        return -1;
    }
    if (image.contains (infoLine.replaceCharacter (' ', '_')))
    {
        *status = "Up-to-date";
        return 0;
    }
    *status = "Update available.";
    return 1;
}
