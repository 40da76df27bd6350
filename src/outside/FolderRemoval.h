#pragma once

#include <juce_core/juce_core.h>

#include <string>

// The one recursive delete of a folder that a user or another program writes
// into (a group's data folder, the temporary folders of an unpack): the
// framework's deleteRecursively lists through DirectoryIterator, which writes
// past its buffer on a name that is not strict UTF-8. Every entry is taken
// from FolderListing and removed by its raw name; a symbolic link is removed
// as a link, never followed.
class FolderRemoval
{
public:
    // Removes what stands at the path (a file, a link, a folder with
    // everything inside it). True when nothing stands there afterwards;
    // whatever could not be removed stays, and the rest goes.
    static bool removeAll (const std::string& path);
    static bool removeAll (const juce::File& fileOrFolder);
};
