#include "FileDialogMemory.h"

#include "outside/OutsideText.h"
#include "ui/TypedLocation.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_set>

namespace
{
const char* const kLastFolder = "fileDialogFolder:";
const char* const kRecent = "fileDialogRecent:";
const char* const kSize = "fileDialogSize";
const char kReplacement[] = "\xef\xbf\xbd";   // U+FFFD

// The pattern an earlier version kept this purpose's memory under; none for
// a purpose whose memory was another's.
const char* earlierPatternOf (SetupFileChooser::Purpose purpose)
{
    switch (purpose)
    {
        case SetupFileChooser::Purpose::setupFiles:
            return "*.kvo";
        case SetupFileChooser::Purpose::supportPicture:
            return "*.png;*.jpg;*.jpeg";
        case SetupFileChooser::Purpose::rnx3Setup:
            break;
    }
    return nullptr;
}

// A stored folder as a path, or empty: strict UTF-8, bounded, absolute,
// canonical. The settings file reads a malformed sequence of its bytes as
// U+FFFD (SettingsFile): such a value names no folder that is there.
juce::String folderOf (const char* bytes, size_t size)
{
    if (size == 0 || size > FileDialogMemory::maxPathBytes || bytes[0] != '/' || ! OutsideText::isStrictUtf8 (bytes, size)
        || std::search (bytes, bytes + size, kReplacement, kReplacement + 3) != bytes + size)
        return {};
    return TypedLocation::canonical (juce::String::fromUTF8 (bytes, (int) size));
}
} // namespace

FileDialogMemory::FileDialogMemory (juce::PropertySet* s, Purpose p) : settings (s), purpose (p) {}

const char* FileDialogMemory::nameOf (Purpose p)
{
    switch (p)
    {
        case Purpose::setupFiles:
            return "setupFiles";
        case Purpose::rnx3Setup:
            return "rnx3Setup";
        case Purpose::supportPicture:
            return "supportPicture";
    }
    return "setupFiles";
}

juce::String FileDialogMemory::valueOf (const char* key) const
{
    if (settings == nullptr)
        return {};
    const auto own = settings->getValue (juce::String (key) + nameOf (purpose));
    if (own.isNotEmpty())
        return own;
    const auto* earlier = earlierPatternOf (purpose);
    return earlier != nullptr ? settings->getValue (juce::String (key) + earlier) : juce::String();
}

juce::File FileDialogMemory::lastFolder() const
{
    const auto stored = valueOf (kLastFolder);
    const char* bytes = stored.toRawUTF8();
    const auto path = folderOf (bytes, ::strnlen (bytes, maxPathBytes + 1));
    return path.isNotEmpty() ? juce::File::createFileWithoutCheckingPath (path) : juce::File();
}

juce::StringArray FileDialogMemory::recentFolders() const
{
    return recentIn (valueOf (kRecent));
}

juce::StringArray FileDialogMemory::recentIn (const juce::String& stored)
{
    // Its bytes as they are (the framework counts a malformed string's bytes
    // by decoding it), up to the bound: a line the bound cuts is left out.
    const char* bytes = stored.toRawUTF8();
    const size_t size = ::strnlen (bytes, maxRecentBytes + 1);
    const bool cut = size > maxRecentBytes;
    const size_t end = cut ? maxRecentBytes : size;

    juce::StringArray recent;
    std::unordered_set<std::string> seen;
    for (size_t start = 0; start < end && recent.size() < maxRecent;)
    {
        const auto* newline = static_cast<const char*> (std::memchr (bytes + start, '\n', end - start));
        if (newline == nullptr && cut)
            break;
        const size_t lineEnd = newline != nullptr ? (size_t) (newline - bytes) : end;
        size_t length = lineEnd - start;
        if (length > 0 && bytes[start + length - 1] == '\r')
            --length;
        const auto path = folderOf (bytes + start, length);
        if (path.isNotEmpty() && seen.insert (path.toStdString()).second)
            recent.add (path);
        start = lineEnd + 1;
    }
    return recent;
}

void FileDialogMemory::chosenIn (const juce::File& folder)
{
    if (settings == nullptr || folder == juce::File())
        return;
    // One path a line: a folder whose name holds a line break is not kept.
    const auto path = TypedLocation::canonical (folder.getFullPathName());
    if (path.isEmpty() || path.containsAnyOf ("\r\n") || path.getNumBytesAsUTF8() > maxPathBytes)
        return;
    auto recent = recentFolders();
    recent.removeString (path);
    recent.insert (0, path);
    while (recent.size() > maxRecent)
        recent.remove (recent.size() - 1);
    settings->setValue (kLastFolder + juce::String (nameOf (purpose)), path);
    settings->setValue (kRecent + juce::String (nameOf (purpose)), recent.joinIntoString ("\n"));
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
