#pragma once

#include "controller/Folders.h"

#include <juce_core/juce_core.h>

#include <vector>

// The places the file dialog offers beside its list: the home folder, the
// desktop (when it exists), "Setup Files", the purpose's own places (the old
// version's setups for its import), "/", the disks the user plugged in (from
// the mount table, see MountTable) and the folders recently used for the
// same purpose. A place that is no folder (a disk taken out, a recent folder
// deleted) is left out, and a folder is offered once, under its first place
// (a recent folder that is the home folder is "Home").
struct FileDialogPlaces
{
    enum class Kind { standard, disk, recent };
    struct Place
    {
        juce::String label;
        juce::File folder;
        Kind kind = Kind::standard;
    };

    static std::vector<Place> list (const Folders& folders, const juce::StringArray& disks,
                                    const juce::StringArray& recentFolders, const std::vector<Place>& ownPlaces = {});
};
