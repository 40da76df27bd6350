#pragma once

#include <string>

// The steps of a data folder's copy that make it durable, in the order that
// keeps a crash from leaving a name the setup may read over a file the disk
// lacks: every file is written under a temporary name, then their content is
// made durable at once (`syncData`), then each is renamed to its own name,
// then each folder that took names is synced (`syncFolder`). Only then is the
// setup file that names the folder written. Tests install a disk that records
// the steps (DataFolderCopy::install). A step that fails returns false with
// errno saying why (the copy tells the user that reason).
class DataCopyDisk
{
public:
    virtual ~DataCopyDisk() = default;

    // Everything written so far to the file system that holds `folder` is on
    // the disk (one sync for all the copy's files). False on a write error.
    virtual bool syncData (const std::string& folder) = 0;
    // Replaces `to` with `from` (one file system).
    virtual bool rename (const std::string& from, const std::string& to) = 0;
    // The names in `folder` are on the disk.
    virtual bool syncFolder (const std::string& folder) = 0;
    // A file of the copy was written under its temporary name beside
    // `target` (nothing to do on a real disk; tests hold a copy here).
    virtual void written (const std::string& target) { (void) target; }
    // The next start is about to look into a stopped copy's target to clear
    // it (DataCopyJournal::recover; nothing to do on a real disk; tests hold
    // the clearing here as a disk that does not answer).
    virtual void clearing (const std::string& target) { (void) target; }

    // The folders of a copy are about to be looked at (DataFolderCopy::look,
    // and mayTakeLong at the copy's start; nothing to do on a real disk;
    // tests hold the look here).
    virtual void looking (const std::string& from) { (void) from; }

    // A call under a setup's folders outside a copy is about to be made: the
    // setup file's write or an open's read (`path` the file), the look for a group's data
    // folder, a link in its place (`path` the folder). Nothing to do on a
    // real disk; tests hold it here as a disk that does not answer, and see
    // on which thread it comes.
    virtual void touching (const std::string& path) { (void) path; }

    // The product's: syncfs of the folder's file system (a whole sync where
    // there is none), rename, an fsync of the folder.
    static DataCopyDisk& system();
};
