#include "FileDialogPlaces.h"

#include "ui/TypedLocation.h"

std::vector<FileDialogPlaces::Place> FileDialogPlaces::list (const Folders& folders, const juce::StringArray& disks,
                                                             const juce::StringArray& recentFolders,
                                                             const std::vector<Place>& ownPlaces)
{
    std::vector<Place> places;
    juce::StringArray offered;   // canonical paths; a handful, so a list will do
    auto add = [&] (const juce::String& label, const juce::File& folder, Kind kind) {
        const auto path = TypedLocation::canonical (folder.getFullPathName());
        if (path.isEmpty() || offered.contains (path) || ! folder.isDirectory())
            return;
        offered.add (path);
        places.push_back ({ label, juce::File::createFileWithoutCheckingPath (path), kind });
    };
    add (TRANS ("Home"), folders.home(), Kind::standard);
    if (folders.desktop() != folders.home())
        add (TRANS ("Desktop"), folders.desktop(), Kind::standard);
    add (TRANS ("Setup Files"), folders.setupFiles(), Kind::standard);
    for (const auto& own : ownPlaces)
        add (own.label, own.folder, own.kind);
    add ("/", juce::File ("/"), Kind::standard);
    for (const auto& disk : disks)
        if (disk.startsWithChar ('/'))
            add (juce::File (disk).getFileName(), juce::File::createFileWithoutCheckingPath (disk), Kind::disk);
    for (const auto& recent : recentFolders)
        if (recent.startsWithChar ('/'))
            add (juce::File (recent).getFileName(), juce::File::createFileWithoutCheckingPath (recent), Kind::recent);
    return places;
}
