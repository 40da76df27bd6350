#include "FlashUpdateGen2.h"

FlashUpdateGen2::FlashUpdateGen2() = default;
FlashUpdateGen2::~FlashUpdateGen2() = default;

void FlashUpdateGen2::chooseImage (const juce::String&)
{
    // No second-generation image is embedded yet: nothing is known for any unit.
    resourceName = {};
    status = "Up-to-date";
}

int FlashUpdateGen2::getUpdateAvailable (juce::String infoLine, juce::String* out)
{
    status = "Up-to-date.";
    chooseImage (infoLine);
    *out = status;
    if (status == "Update available.")
        return 1;
    if (status == "Up-to-date.")
        return 0;
    return -1;
}
