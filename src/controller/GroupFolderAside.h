#pragma once

#include "outside/FolderRemoval.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <string>
#include <vector>

// The data folder of a group taken out of the setup, shown to be the one
// that group had before it is removed. Another group may take the deleted
// group's name (a Duplicate's default name) while the removal waits for the
// setup's save or the disk: a removal by the name would then take the new
// group's folder. So the folder leaves the group's name in the same turn of
// the task thread as the group leaves the setup, before any later task can
// give the name to another group: it is renamed (never replacing anything)
// under a hidden name beside it, noted first in the program's own journal
// (GroupAsideNote: where it went and the folder's identity), and only what
// that note shows to be that folder is ever put back or removed. Once the
// setup without the group is written the folder is no group's: a removal
// stopped or left in part leaves it aside, never under the group's name, so
// a later group of that name always starts with a folder of its own; the
// next start or the next Delete removes it. Task thread (or a job's thread):
// disk calls.
class GroupFolderAside
{
public:
    // The group `name`'s data folder of the setup at `setupPath`, renamed
    // aside; its raw path. Empty when there is no folder to set aside (none,
    // a link in its place, a name that is no folder's) or the rename failed
    // (logged: then nothing of the group's is removed, its folder stays).
    static std::string setAside (const juce::String& setupPath, const juce::String& name);

    // The folder set aside back under the group's name, when the group's
    // going was not written (the setup's file still names it). A name taken
    // meanwhile keeps its folder: the one set aside stays where it is,
    // logged with its path, its note kept for the next read of the setup.
    // True when it is back.
    static bool putBack (const std::string& aside, const juce::String& setupPath, const juce::String& name);

    // Removes the folder set aside, once the setup without its group has
    // been written (a `stop` as FolderRemoval's). What could not be removed,
    // or was not reached, stays aside (its note kept), and `left` names what
    // stayed there; the log says so. True when everything went.
    static bool remove (const std::string& aside, FolderRemoval::Outcome* left, const std::function<bool()>& stop);

    // What the folders of deleted groups left behind (a removal stopped, by
    // a quit or its Cancel, or left in part) came to when cleared.
    struct Cleared
    {
        std::vector<std::string> removed;   // the folders removed, raw
        FolderRemoval::Outcome stayed;      // what could not be removed, in all of them
        bool anyToTell() const { return ! removed.empty() || stayed.stayedCount != 0; }
        // For the user: what was removed and what stays, with their paths.
        juce::String text() const;
    };

    // Every folder a deleted group left behind after its setup was written
    // without it, in any setup's data folder, removed (the next start's
    // clearing, the next Delete) when its note shows it to be that folder;
    // one this run still works on is left to it. A `stop` that turns true
    // ends it between two names: what was not reached stays for the next
    // time, untold. `except`: the folder the caller's own Delete has just
    // told of, left for the next time. `logTo`: where its log lines go (the
    // program's log when empty).
    static Cleared clearLeftBehind (const std::function<bool()>& stop = {}, const std::string& except = {},
                                    const std::function<void (const juce::String&)>& logTo = {});

    // What a kill left between a set-aside and the setup's save, looked at
    // once the setup at `setupPath` has been read whole with the groups
    // `groupNames`: each folder of its data folder that a note shows this
    // program set aside goes back under its group's name when the setup
    // names the group and that name is free (the save never happened: the
    // file still names it); is removed when the setup names no such group
    // (the save happened); stays, logged, when the group's name is taken.
    // A folder whose setup was written without its group is left to
    // clearLeftBehind, which tells it; one this run still works on is left
    // to its own Delete; a folder merely named like one set aside is never
    // touched. Every action and failure is logged with its path.
    static void recover (const juce::String& setupPath, const juce::StringArray& groupNames);
};
