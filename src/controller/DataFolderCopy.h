#pragma once

#include "DataCopyDisk.h"
#include "DataCopyJournal.h"
#include "jobs/JobProgress.h"

#include <juce_core/juce_core.h>

#include <shared_mutex>

// The copy of a setup's data folder or of a group's (Save As, the import, the
// template, a group preset duplicated or renamed): the folder `from` copied
// into `to` (created with its parents when missing), files first, replacing
// those of the same name, then subfolders; other files in `to` stay. The
// folder is listed by raw names (FolderListing): every file is carried whole
// under its raw name, one whose name is not UTF-8 included, and a symbolic
// link to a folder as a link. A file that cannot be copied (unreadable, a
// FIFO, a name too long for the target) does not stop the copy: it is named
// in `notCarried` (its path below `from`, as shown to a person) and the rest
// go on; a folder of the target that cannot be made (or where a symbolic
// link or a file stands) is named with all it holds ("Group_1/*"), and
// nothing in it is tried. `reason` says why, with the path in the target
// (a full disk, no permission, a link). The source is listed whole before
// anything is written, so a target inside the source (a Save As into the
// setup's own data folder) is copied without the copy itself.
//
// Nothing is written where a symbolic link in the target points: a link at a
// file's name is replaced by the rename, and one at a folder's name (or at
// `to`) stops the copy of that folder, which is named. A temporary file a
// killed copy or write left (AtomicFile::isTemporaryName) is never carried;
// the copy removes no name it did not write (a name of the temporary form
// may be the user's): what a stopped copy left, the next start clears by the
// mark of its note (DataCopyJournal).
//
// Durable in a few syncs, not two a file: every file is written under a
// temporary name first, the file system is synced once, each file is renamed
// to its name, and each folder that took names is synced at its end
// (DataCopyDisk). A name in `to` is therefore either the file it had or the
// whole copied file, also after a crash, and once `run` returns everything
// carried is on the disk: the setup file that names the folder is written
// after it. A stop asked (Cancel) before the renames removes the temporary
// files and the folders the copy made: nothing of it stays.
class DataFolderCopy
{
public:
    struct Outcome
    {
        bool all = true;          // everything carried (true when `from` does not exist)
        bool cancelled = false;   // stopped before any name was taken: nothing stays
        juce::StringArray notCarried;   // never empty when `all` is false and not cancelled
        juce::String reason;            // for a person: the first failure with its path in the target; may be empty
        // What the copy made (empty when cancelled: nothing stays), for a
        // caller that does not carry it out (DataCopyJournal::drop): the
        // names it placed, and the folders it made, parents first.
        std::vector<DataCopyJournal::Made> placed;
        std::vector<DataCopyJournal::Made> made;
    };

    // Reports the share of files written and looks at a stop between files.
    // Every folder it makes is noted in `journal` (when given) before
    // anything is written into it, every temporary name carries its mark,
    // and its end (all names taken, or the copy given up short of them:
    // anything but a cancel) is noted there. A copy whose note was given up
    // (DataCopyJournal::Entry::givenUp) writes nothing and is cancelled.
    static Outcome run (const juce::File& from, const juce::File& to, JobProgress* progress = nullptr,
                        DataCopyJournal::Entry* journal = nullptr);

    // False when a copy of `from` surely takes a moment only (a few small
    // files): a longer one shows its progress in the job window at once.
    // Looks at no more of the folder than that bound, beside the message
    // thread (a network mount can stall); the disk hears of it first
    // (DataCopyDisk::looking).
    static bool mayTakeLong (const juce::File& from);

    // What a caller looks at before it asks for a copy: whether `from` is a
    // folder (there is data to copy), and whether `to` was there before (a
    // copy not carried out removes only what it made). Beside the message
    // thread: a network mount can stall. The disk hears of it first
    // (DataCopyDisk::looking).
    struct Folders
    {
        bool sourceIsFolder = false;
        bool targetExisted = true;
    };
    static Folders look (const juce::File& from, const juce::File& to);

    // How many steps every copy of this run has taken (a folder made, a file
    // written, synced or named), from any thread: a copy that moves on a slow
    // disk is told from one the disk holds.
    static unsigned long stepsTaken();

    // The disk steps of every copy (nullptr: the product's); tests only.
    // A change waits for the calls under way through the disk it replaces,
    // so a test's disk never goes while a thread is still in it.
    static void install (DataCopyDisk* disk);

    // The disk installed (the product's when none is), held in use for as
    // long as this lives: one call, `DataFolderCopy::disk()->step (...)`.
    class DiskInUse
    {
    public:
        DiskInUse();
        DataCopyDisk* operator->() const { return in; }

    private:
        std::shared_lock<std::shared_mutex> use;
        DataCopyDisk* in;
    };
    static DiskInUse disk();
};
