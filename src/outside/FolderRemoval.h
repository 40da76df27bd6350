#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// The one recursive delete of a folder that a user or another program writes
// into (a group's data folder, the temporary folders of an unpack): the
// framework's deleteRecursively lists through DirectoryIterator, which writes
// past its buffer on a name that is not strict UTF-8. Every entry is read by
// its raw name (readdir, no stat or text per name: a measured room's folder
// holds thousands of files) and removed by it; a symbolic link is removed
// as a link, never followed. Each folder is reached from the one above it:
// opened through its parent's descriptor with O_NOFOLLOW | O_DIRECTORY,
// listed through its own and removed with unlinkat, so a folder swapped for
// a link while the removal runs loses the link, never what it leads to.
class FolderRemoval
{
public:
    // What a removal left: each path whose own removal failed (a file that
    // could not be unlinked, a folder that could not be listed or, once
    // emptied, not removed), never the folders above it that stayed only
    // because it did. All are counted; the first kListed are kept.
    struct Outcome
    {
        static constexpr size_t kListed = 10;

        std::vector<std::string> stayed;
        size_t stayedCount = 0;
        bool stopped = false;   // ended by its `stop`: the rest stays, not listed

        bool removed() const { return stayedCount == 0 && ! stopped; }
        // The paths that stayed for a person and the log, one a line (shown
        // as text: a name that is not UTF-8 with U+FFFD), and a count of the
        // rest beyond kListed; empty when everything went.
        juce::String stayedText() const;
        // When anything stayed: a log line "<what> could not be removed
        // entirely; these stay:" with the paths. True when everything went.
        bool logged (const juce::String& what) const;
    };

    // Removes what stands at the path (a file, a link, a folder with
    // everything inside it); whatever could not be removed stays, and the
    // rest goes. Nothing standing there is a removal that succeeded. A
    // `stop` that turns true (asked between two names) ends it there: what
    // was not reached stays and is not listed.
    static Outcome remove (const std::string& path, const std::function<bool()>& stop = {});
    static Outcome remove (const juce::File& fileOrFolder, const std::function<bool()>& stop = {});

    // The same, true when nothing stands at the path afterwards.
    static bool removeAll (const std::string& path);
    static bool removeAll (const juce::File& fileOrFolder);

    // The same for the entry `name` of the folder open at `folderFd` (left
    // open); `path` names it for a person and in what stayed.
    static Outcome removeIn (int folderFd, const std::string& name, const std::string& path);
    // The folder a path's last element is in, opened (the caller closes it),
    // and that element in `name`: how a removal reaches what it removes. -1
    // when it could not be opened or the path names no element (errno).
    static int openParent (const std::string& path, std::string& name);

    // Tests only: called with a folder's path when the removal has found a
    // folder there and is about to open it (where a test swaps it for a
    // link). nullptr: none. Set while no removal runs.
    static void onOpening (std::function<void (const std::string& path)> hook);
};
