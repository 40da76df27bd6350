#pragma once

#include "outside/FolderListing.h"

#include <juce_core/juce_core.h>

// The file system as the file dialog asks it: a folder's listing, what a
// path is and whether a folder takes a new file. Every call may stall on a
// slow or gone mount, so the dialog makes them beside the message thread;
// tests install a stand-in that holds a call on a path until released.
class DialogDisk
{
public:
    enum class Kind
    {
        missing,      // nothing of that name
        file,         // a regular file, or a link to one
        folder,       // a folder, or a link to one
        other,        // a FIFO, a device, a socket
        unreachable   // a folder on its way cannot be searched (no permission)
    };

    // What tells one state of a folder's entries from the next: an entry
    // made, removed or renamed in it changes its times of change, and a
    // folder put in its place is another.
    struct Stamp
    {
        juce::int64 device = 0, inode = 0, changedNs = 0, modifiedNs = 0;
        bool operator== (const Stamp& o) const
        {
            return device == o.device && inode == o.inode && changedNs == o.changedNs && modifiedNs == o.modifiedNs;
        }
        bool operator!= (const Stamp& o) const { return ! (*this == o); }
    };
    struct Look
    {
        Kind kind = Kind::missing;
        Stamp stamp;   // a folder's only
    };

    virtual ~DialogDisk() = default;

    virtual FolderListing list (const juce::File& folder) = 0;
    // What the path leads to (links followed).
    virtual Kind kindOf (const juce::File& path) = 0;
    // Whether the user may create a file in the folder.
    virtual bool canWriteIn (const juce::File& folder) = 0;
    // What the path leads to and, for a folder, the stamp of its entries. A
    // stand-in that does not give its own answers with its `kindOf` (held or
    // failed there as there) and the system's stamp.
    virtual Look look (const juce::File& path);

    // The real file system unless a stand-in was installed.
    static DialogDisk& current();
    // The real file system, whatever is installed (what a stand-in passes on).
    static DialogDisk& system();
    static void install (DialogDisk* replacement);
};
