#pragma once

#include <juce_graphics/juce_graphics.h>

// What the file dialog remembers in the settings file for the next time: per
// kind of file (its pattern) the folder of the last file chosen and the
// folders recently used (newest first, at most `maxRecent`), and the
// dialog's size. Without a settings file it remembers nothing.
class FileDialogMemory
{
public:
    static constexpr int maxRecent = 5;

    FileDialogMemory (juce::PropertySet* settings, const juce::String& pattern);

    juce::File lastFolder() const;
    juce::StringArray recentFolders() const;
    void chosenIn (const juce::File& folder);

    // Zero when none was kept.
    juce::Point<int> size() const;
    void keepSize (juce::Point<int> size);

private:
    juce::PropertySet* settings;
    const juce::String kind;
};
