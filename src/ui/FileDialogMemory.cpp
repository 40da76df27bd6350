#include "FileDialogMemory.h"

namespace
{
const char* const kLastFolder = "fileDialogFolder:";
const char* const kRecent = "fileDialogRecent:";
const char* const kSize = "fileDialogSize";
} // namespace

FileDialogMemory::FileDialogMemory (juce::PropertySet* s, const juce::String& pattern) : settings (s), kind (pattern) {}

juce::File FileDialogMemory::lastFolder() const
{
    if (settings == nullptr)
        return {};
    const auto path = settings->getValue (kLastFolder + kind);
    return path.startsWithChar ('/') ? juce::File (path) : juce::File();
}

juce::StringArray FileDialogMemory::recentFolders() const
{
    if (settings == nullptr)
        return {};
    juce::StringArray recent;
    recent.addLines (settings->getValue (kRecent + kind));
    recent.removeEmptyStrings();
    return recent;
}

void FileDialogMemory::chosenIn (const juce::File& folder)
{
    // One path a line: a folder whose name holds a line break is not kept.
    if (settings == nullptr || folder == juce::File() || folder.getFullPathName().containsAnyOf ("\r\n"))
        return;
    auto recent = recentFolders();
    recent.removeString (folder.getFullPathName());
    recent.insert (0, folder.getFullPathName());
    while (recent.size() > maxRecent)
        recent.remove (recent.size() - 1);
    settings->setValue (kLastFolder + kind, folder.getFullPathName());
    settings->setValue (kRecent + kind, recent.joinIntoString ("\n"));
}

juce::Point<int> FileDialogMemory::size() const
{
    if (settings == nullptr)
        return {};
    juce::StringArray parts;
    parts.addTokens (settings->getValue (kSize), " ", "");
    if (parts.size() != 2 || parts[0].isEmpty() || parts[1].isEmpty() || ! parts[0].containsOnly ("0123456789") || ! parts[1].containsOnly ("0123456789")
        || parts[0].length() > 5 || parts[1].length() > 5)
        return {};
    return { parts[0].getIntValue(), parts[1].getIntValue() };
}

void FileDialogMemory::keepSize (juce::Point<int> s)
{
    if (settings != nullptr && s.x > 0 && s.y > 0 && s != size())
        settings->setValue (kSize, juce::String (s.x) + " " + juce::String (s.y));
}
