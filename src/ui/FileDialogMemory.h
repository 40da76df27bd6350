#pragma once

#include "ui/SetupFileChooser.h"

#include <juce_graphics/juce_graphics.h>

// What the file dialog remembers in the settings file for the next time: per
// purpose (setup files, the old version's setups, the support page's
// picture) the folder of the last file chosen and the folders recently used
// (newest first, at most `maxRecent`), and the dialog's size. Without a
// settings file it remembers nothing.
//
// The keys name the purpose ("fileDialogFolder:setupFiles",
// "fileDialogRecent:setupFiles"). Earlier versions kept them per pattern,
// one memory for every "*.kvo": those keys are still read while a purpose
// has none of its own, the setup files' from "*.kvo" and the picture's from
// its pattern (never the old version's setups: that memory was the setup
// files' too). A folder is kept as its canonical path (no "." or "..").
//
// The settings file is outside text: what is read back is bounded (the
// first `maxRecentBytes` of the value, paths of at most `maxPathBytes`,
// `maxRecent` of them), strict UTF-8, absolute, each folder once (a hash
// set: linear in the value), and read in linear time.
class FileDialogMemory
{
public:
    using Purpose = SetupFileChooser::Purpose;

    static constexpr int maxRecent = 5;
    static constexpr size_t maxRecentBytes = 64 * 1024;
    static constexpr size_t maxPathBytes = 4096;

    FileDialogMemory (juce::PropertySet* settings, Purpose purpose);

    juce::File lastFolder() const;
    juce::StringArray recentFolders() const;
    // The folder of a file chosen to open, or of a file written once saved.
    void chosenIn (const juce::File& folder);

    // Zero when none was kept.
    juce::Point<int> size() const;
    void keepSize (juce::Point<int> size);

    // The recent folders of a stored value (one path a line), as read above.
    static juce::StringArray recentIn (const juce::String& stored);
    // The key's name for a purpose ("setupFiles", ...).
    static const char* nameOf (Purpose purpose);

private:
    juce::String valueOf (const char* key) const;

    juce::PropertySet* settings;
    const Purpose purpose;
};
