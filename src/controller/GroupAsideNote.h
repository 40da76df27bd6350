#pragma once

#include <memory>
#include <string>
#include <vector>

// The program's own record of a deleted group's data folder set aside
// (GroupFolderAside): what lets a later run, or a later Delete, recognise
// that folder as the program's and nothing else. A name's form proves
// nothing (the user may copy or make a folder of any name); the note holds
// where the folder was, where it went and the folder's own identity (device
// and inode, which a rename keeps), so only that very folder is ever put
// back or removed.
//
// Each note is a file of its own in the program's journal folder
// (DataCopyJournal::folderPath, names "aside-" + hex: never a copy's note),
// written and synced before the folder is renamed, held (an exclusive lock)
// while this run works on it, so another look beside leaves it alone, and
// removed once the folder is back or gone. `saved` is noted once the setup
// without the group has been written: from then on the folder is no group's,
// and nothing puts it back under the group's name. Disk calls: never on the
// message thread.
class GroupAsideNote
{
public:
    struct Record
    {
        std::string folder;   // the group's folder as it was (raw)
        std::string aside;    // where it was set aside (raw, same folder)
        unsigned long long dev = 0, ino = 0;
        bool saved = false;
    };

    // A note written for `record` (its `saved` ignored) and held. One that
    // cannot be written is logged (written() false): the Delete goes on,
    // but what it leaves is not recognised later.
    explicit GroupAsideNote (const Record& record);
    // Let go; the note's file is removed unless kept.
    ~GroupAsideNote();
    GroupAsideNote (const GroupAsideNote&) = delete;
    GroupAsideNote& operator= (const GroupAsideNote&) = delete;

    bool written() const { return fd >= 0; }
    const Record& record() const { return rec; }

    // The setup without the group has been written (synced).
    void saved();
    // The note stays when let go: its folder is left for the next start,
    // the next Delete or the next read of its setup.
    void keep() { kept = true; }

    // Whether the note's aside is still the folder it set aside: a folder
    // itself (never a link), of the same device and inode.
    bool folderStillAside() const;

    // The notes no one holds (a run that ended, or this run's that were
    // kept), each held until let go; those whose group's folder was in
    // `dataFolder` (raw) only, or all when it is empty. A note that does not
    // read as one is removed and touches nothing (logged).
    static std::vector<std::unique_ptr<GroupAsideNote>> unheld (const std::string& dataFolder = {});

private:
    GroupAsideNote() = default;

    Record rec;
    std::string path;   // the note's file; empty when none was written
    int fd = -1;
    bool kept = false;
};
