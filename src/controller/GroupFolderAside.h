#pragma once

#include "outside/FolderRemoval.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <string>

// The data folder of a group taken out of the setup, shown to be the one
// that group had before it is removed. Another group may take the deleted
// group's name (a Duplicate's default name) while the removal waits for the
// setup's save or the disk: a removal by the name would then take the new
// group's folder. So the folder leaves the group's name in the same turn of
// the task thread as the group leaves the setup, before any later task can
// give the name to another group: it is renamed (never replacing anything)
// under a hidden name of our own beside it, and only what stands under that
// name is removed later. Task thread (or a job's thread): disk calls.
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
    // logged with its path. True when it is back.
    static bool putBack (const std::string& aside, const juce::String& setupPath, const juce::String& name);

    // Removes the folder set aside (a `stop` as FolderRemoval's). What could
    // not be removed goes back under the group's name where that is free,
    // where the user knew it, and `left` names it there; the log says it of
    // the group's folder. True when everything went.
    static bool remove (const std::string& aside, const juce::String& setupPath, const juce::String& name,
                        FolderRemoval::Outcome* left, const std::function<bool()>& stop);

    // What a kill left between a set-aside and the setup's save (or the
    // removal after it), looked at once the setup at `setupPath` has been
    // read whole with the groups `groupNames`: each folder in its data folder
    // under a hidden name of our mark (a folder itself, never a link) goes
    // back under its group's name when the setup names the group and that
    // name is free (the save never happened: the file still names it); is
    // removed when the setup names no such group (the save happened); stays,
    // logged, when the group's name is taken too, or when its name was cut
    // (a long name: which group it was cannot be shown). A folder this run
    // has set aside and not yet settled is left to its own delete. Every
    // action and failure is logged with its path. Task thread: disk calls.
    static void recover (const juce::String& setupPath, const juce::StringArray& groupNames);
};
