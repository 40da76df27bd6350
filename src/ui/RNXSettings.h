#pragma once

#include "controller/SettingsFile.h"

#include <memory>

// The settings file as the shell holds it (the global applicationProperties):
// the user's own file, with the computer-wide file of the same name as a
// read-only fallback for keys the user's file lacks. The same object is the
// controller's settings store.
class RNXSettings
{
public:
    RNXSettings (const juce::File& userFile, const juce::File& commonFile);

    // The settings every view reads and writes.
    SettingsFile* getUserSettings() { return user.get(); }

    const juce::File& getUserFile() const { return user->getFile(); }

    // True when the user's file did not exist when this object was built.
    bool userFileWasMissing() const { return userMissing; }

    // Writes "created" with the local date and time when the user's file was
    // missing (the user's first start).
    void markCreatedIfNew (juce::Time now);

    // "dd.MM.yy HH:mm:ss"
    static juce::String createdStamp (juce::Time t);

private:
    std::unique_ptr<SettingsFile> user;
    bool userMissing = false;
};
