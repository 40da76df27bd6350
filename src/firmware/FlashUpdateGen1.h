#pragma once

#include "network/vrkMessageBuffer.h"

#include <juce_core/juce_core.h>

#include <memory>

// First-generation firmware updater. Until the update procedure itself is
// built, only the update check is here; with no embedded images every unit
// reads as up to date.
class FlashUpdateGen1
{
public:
    FlashUpdateGen1();
    ~FlashUpdateGen1();

    // -1 "Up-to-date": no image for the model and hardware; 0 "Up-to-date":
    // the image matches the unit (or no identity); 1 "Update available.".
    int getUpdateAvailable (juce::String infoLine, juce::String* status);

    juce::String statusText;
    juce::String detailText;
    int counter = 0;
    vrkMessageBuffer messageBuffer;
    uint8_t storedSector[2048];

    // The embedded image name for an identity line, empty when none is known.
    static juce::String findImageName (const juce::String& infoLine);
};
