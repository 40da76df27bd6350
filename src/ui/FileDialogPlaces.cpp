#include "FileDialogPlaces.h"

std::vector<FileDialogPlaces::Place> FileDialogPlaces::list (const Folders& folders, const juce::StringArray& disks,
                                                             const juce::StringArray& recentFolders)
{
    std::vector<Place> places;
    auto add = [&places] (const juce::String& label, const juce::File& folder, Kind kind) {
        if (! folder.isDirectory())
            return;
        for (const auto& p : places)
            if (p.folder == folder && (p.kind == kind || kind == Kind::recent))
                return;
        places.push_back ({ label, folder, kind });
    };
    add (TRANS ("Home"), folders.home(), Kind::standard);
    if (folders.desktop() != folders.home())
        add (TRANS ("Desktop"), folders.desktop(), Kind::standard);
    add (TRANS ("Setup Files"), folders.setupFiles(), Kind::standard);
    add ("/", juce::File ("/"), Kind::standard);
    for (const auto& disk : disks)
        if (disk.startsWithChar ('/'))
            add (juce::File (disk).getFileName(), juce::File (disk), Kind::disk);
    for (const auto& recent : recentFolders)
        if (recent.startsWithChar ('/'))
            add (juce::File (recent).getFileName(), juce::File (recent), Kind::recent);
    return places;
}
