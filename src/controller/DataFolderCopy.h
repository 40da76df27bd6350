#pragma once

#include "DataCopyDisk.h"
#include "jobs/JobProgress.h"

#include <juce_core/juce_core.h>

// The copy of a setup's data folder or of a group's (Save As, the import, the
// template, a group preset duplicated or renamed): the folder `from` copied
// into `to` (created with its parents when missing), files first, replacing
// those of the same name, then subfolders; other files in `to` stay. The
// folder is listed by raw names (FolderListing): every file is carried whole
// under its raw name, one whose name is not UTF-8 included, and a symbolic
// link to a folder as a link. A file that cannot be copied (unreadable, a
// FIFO, a name too long for the target) does not stop the copy: it is named
// in `notCarried` (its path below `from`, as shown to a person) and the rest
// go on. A folder is never copied into itself or into one of its subfolders.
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
        juce::StringArray notCarried;
    };

    // Reports the share of files written and looks at a stop between files.
    static Outcome run (const juce::File& from, const juce::File& to, JobProgress* progress = nullptr);

    // False when a copy of `from` surely takes a moment only (a few small
    // files): a longer one runs beside the message thread in the job window.
    // Looks at no more of the folder than that bound.
    static bool mayTakeLong (const juce::File& from);

    // The disk steps of every copy (nullptr: the product's); tests only.
    static void install (DataCopyDisk* disk);
};
