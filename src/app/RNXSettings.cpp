#include "RNXSettings.h"

juce::PropertiesFile::Options RNXSettings::options()
{
    juce::PropertiesFile::Options o;
    o.applicationName = "RNXv4";
    o.filenameSuffix = "cfg";
    o.folderName = "Varkelo";
    o.osxLibrarySubFolder = "Application Support";
    o.commonToAllUsers = true;
    o.ignoreCaseOfKeyNames = false;
    o.doNotSave = false;
    o.millisecondsBeforeSaving = 3000;
    o.storageFormat = juce::PropertiesFile::storeAsXML;
    o.processLock = nullptr;
    return o;
}

RNXSettings::RNXSettings (const juce::File& userFileToUse, const juce::File& commonFileToUse)
    : userFile (userFileToUse),
      commonFile (commonFileToUse),
      userMissing (userFile.getFullPathName().isEmpty() || ! userFile.existsAsFile())
{
    // The computer-wide file is only ever read: nothing sets a value on it, so
    // it is never written.
    auto commonOptions = options();
    commonOptions.millisecondsBeforeSaving = -1;
    common = std::make_unique<juce::PropertiesFile> (commonFile, commonOptions);

    user = std::make_unique<juce::PropertiesFile> (userFile, options());
    user->setFallbackPropertySet (common.get());
}

RNXSettings::~RNXSettings()
{
    user->saveIfNeeded();
    user.reset();
    common.reset();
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
