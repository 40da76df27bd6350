#include "RNXSettings.h"

RNXSettings::RNXSettings (const juce::File& userFile, const juce::File& commonFile)
    : user (std::make_unique<SettingsFile> (userFile, commonFile))
{
    // A file that exists but cannot be read is not a first start.
    userMissing = (userFile.getFullPathName().isEmpty() || ! userFile.existsAsFile()) && ! user->isLeftUntouched();
}

void RNXSettings::markCreatedIfNew (juce::Time now)
{
    if (userMissing)
        user->setValue ("created", createdStamp (now));
}

juce::String RNXSettings::createdStamp (juce::Time t)
{
    return t.formatted ("%d.%m.%y %H:%M:%S");
}
