#pragma once

#include "controller/Folders.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

// The places the file dialog offers beside its list: the home folder, the
// desktop (when it exists), "Setup Files", the purpose's own places (the old
// version's setups for its import), "/", the disks the user plugged in (from
// the mount table, see MountTable) and the folders recently used for the
// same purpose. A place that is no folder (a disk taken out, a recent folder
// deleted) is left out, and a folder is offered once, under its first place
// (a recent folder that is the home folder is "Home").
//
// The dialog makes each group of places (a source) beside the message
// thread and looks at each place on its own (a recent folder on a stalled
// mount answers late or never, and holds no other place): `offered` gives
// what to show of the places that have answered so far.
struct FileDialogPlaces
{
    enum class Kind { standard, disk, recent };
    struct Place
    {
        juce::String label;
        juce::File folder;   // spelt canonically
        Kind kind = Kind::standard;
    };

    // One group of places, made beside the message thread: the user's folder
    // settings and the mount table are files, which may be slow to read too.
    using Source = std::function<std::vector<Place>()>;

    // The groups in the order offered: the standard places, the purpose's own
    // and "/", the disks, the recent folders.
    static std::vector<Source> sources (Folders folders, std::function<juce::StringArray()> disks,
                                        const juce::StringArray& recentFolders, const std::vector<Place>& ownPlaces = {});

    // What is offered of `places` (in their order) where `isFolder[i]` tells
    // whether places[i] answered as a folder: each folder once, under its
    // first place among those.
    static std::vector<Place> offered (const std::vector<Place>& places, const std::vector<bool>& isFolder);

    // All of them at once, each looked at on the calling thread (for tests
    // and pictures; the dialog never calls it).
    static std::vector<Place> list (const Folders& folders, const juce::StringArray& disks,
                                    const juce::StringArray& recentFolders, const std::vector<Place>& ownPlaces = {});
};
