/*
 * Builds the file dialog's places in two steps: sources gives closures that each make one group,
 * and offered filters the joined groups by whether each place was found to be a folder. Each place
 * is made through add, so one folder spelt in two ways ends up with one path, which offered can
 * compare as text. The closures hold copies of their arguments, so they can run later and on
 * another thread.
 */
#include "FileDialogPlaces.h"

#include "ui/TypedLocation.h"

namespace
{
using Place = FileDialogPlaces::Place;
using Kind = FileDialogPlaces::Kind;

// A place spelt canonically; none for a path that is not absolute.
void add (std::vector<Place>& to, const juce::String& label, const juce::File& folder, Kind kind)
{
    const auto path = TypedLocation::canonical (folder.getFullPathName());
    if (path.isNotEmpty())
        to.push_back ({ label, juce::File::createFileWithoutCheckingPath (path), kind });
}

std::vector<Place> standard (const Folders& folders)
{
    std::vector<Place> places;
    add (places, TRANS ("Home"), folders.home(), Kind::standard);
    if (folders.desktop() != folders.home())
        add (places, TRANS ("Desktop"), folders.desktop(), Kind::standard);
    add (places, TRANS ("Setup Files"), folders.setupFiles(), Kind::standard);
    return places;
}

std::vector<Place> ownAndRoot (const std::vector<Place>& ownPlaces)
{
    std::vector<Place> places;
    for (const auto& own : ownPlaces)
        add (places, own.label, own.folder, own.kind);
    add (places, "/", juce::File ("/"), Kind::standard);
    return places;
}

std::vector<Place> named (const juce::StringArray& paths, Kind kind)
{
    std::vector<Place> places;
    // A relative path is passed over, since juce::File expects an absolute one.
    for (const auto& path : paths)
        if (path.startsWithChar ('/'))
            add (places, juce::File (path).getFileName(), juce::File::createFileWithoutCheckingPath (path), kind);
    return places;
}
} // namespace

std::vector<FileDialogPlaces::Source> FileDialogPlaces::sources (Folders folders, std::function<juce::StringArray()> disks,
                                                                 const juce::StringArray& recentFolders,
                                                                 const std::vector<Place>& ownPlaces)
{
    // The order settles which label a folder keeps: a recent folder that is also a disk stays with
    // the disks. An empty disks function gives no disks.
    return { [folders] { return standard (folders); },
             [ownPlaces] { return ownAndRoot (ownPlaces); },
             [disks] { return named (disks ? disks() : juce::StringArray(), Kind::disk); },
             [recentFolders] { return named (recentFolders, Kind::recent); } };
}

std::vector<FileDialogPlaces::Place> FileDialogPlaces::offered (const std::vector<Place>& places,
                                                                const std::vector<bool>& isFolder)
{
    std::vector<Place> shown;
    juce::StringArray paths;   // a handful, so a list will do
    for (size_t i = 0; i < places.size() && i < isFolder.size(); ++i)
    {
        const auto path = places[i].folder.getFullPathName();
        // A place not marked as a folder does not claim its path: while Home is unmarked, a recent
        // folder with the same path is shown, and Home replaces it once marked.
        if (! isFolder[i] || paths.contains (path))
            continue;
        paths.add (path);
        shown.push_back (places[i]);
    }
    return shown;
}

std::vector<FileDialogPlaces::Place> FileDialogPlaces::list (const Folders& folders, const juce::StringArray& disks,
                                                             const juce::StringArray& recentFolders,
                                                             const std::vector<Place>& ownPlaces)
{
    std::vector<Place> all;
    for (const auto& source : sources (folders, [disks] { return disks; }, recentFolders, ownPlaces))
        for (auto& p : source())
            all.push_back (std::move (p));
    // One flag for each place in the same order, as offered pairs them by index.
    std::vector<bool> isFolder;
    for (const auto& p : all)
        isFolder.push_back (p.folder.isDirectory());
    return offered (all, isFolder);
}
