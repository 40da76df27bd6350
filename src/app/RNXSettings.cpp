/*
 * Notes whether the user's settings file exists, so that markCreatedIfNew stamps only a first
 * start.
 */
#include "RNXSettings.h"

// userMissing is declared before user, so it is set before the SettingsFile is built.
RNXSettings::RNXSettings (const juce::File& userFile, const juce::File& commonFile)
    : userMissing (userFile.getFullPathName().isEmpty() || ! userFile.existsAsFile()),
      user (std::make_unique<SettingsFile> (userFile, commonFile))
{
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
