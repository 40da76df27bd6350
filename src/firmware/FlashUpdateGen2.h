#pragma once

#include "network/vrkMessageBuffer.h"

#include <juce_core/juce_core.h>

#include <memory>

// Second-generation firmware updater (units, digital interfaces and the
// adapter). Until the update procedure itself is built, only the update check
// is here; with no embedded images every unit reads as up to date.
class FlashUpdateGen2
{
public:
    FlashUpdateGen2();
    ~FlashUpdateGen2();

    // 1 when the status is "Update available.", 0 for "Up-to-date.", -1 otherwise.
    int getUpdateAvailable (juce::String infoLine, juce::String* status);

    juce::String status;
    juce::String resourceName;
    std::unique_ptr<juce::InputStream> imageStream;
    int counter = 0;
    vrkMessageBuffer messageBuffer;

private:
    // Chooses the embedded image for the identity line; may set the status.
    void chooseImage (const juce::String& infoLine);
};
