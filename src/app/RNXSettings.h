#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

// The settings file: the user's own XML properties file "RNXv4.cfg", saved
// 3000 ms after a change and when this object is deleted, with the
// computer-wide file of the same name as a read-only fallback for keys the
// user's file lacks. Keys are compared with case.
class RNXSettings
{
public:
    RNXSettings (const juce::File& userFile, const juce::File& commonFile);
    ~RNXSettings();

    // The settings every view reads and writes (falls back to the common file).
    juce::PropertiesFile* getUserSettings() { return user.get(); }

    // The computer-wide file: the path the start-up log line names.
    const juce::File& getCommonFile() const { return commonFile; }
    const juce::File& getUserFile() const   { return userFile; }

    // True when the user's file did not exist when this object was built.
    bool userFileWasMissing() const { return userMissing; }

    // Writes "created" with the local date and time when the user's file was
    // missing (the user's first start).
    void markCreatedIfNew (juce::Time now);

    // "dd.MM.yy HH:mm:ss"
    static juce::String createdStamp (juce::Time t);

    static juce::PropertiesFile::Options options();

    static constexpr const char* fileName = "RNXv4.cfg";

private:
    juce::File userFile, commonFile;
    bool userMissing;
    std::unique_ptr<juce::PropertiesFile> common;
    std::unique_ptr<juce::PropertiesFile> user;
};
