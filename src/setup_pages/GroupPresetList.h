#pragma once

#include "outside/FolderRemoval.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

class GroupModel;
class MainController;
class RNXSetup;

// Adds, duplicates and removes group presets of the controller's setup. The
// group list, its count and the active index change under the controller's
// lock, since the controller thread reads them between two steps.
class GroupPresetList
{
public:
    static constexpr int maxGroups = 10;

    // True when no further group preset may be added (the caller holds the
    // controller's lock).
    static bool fullLocked (MainController& c);

    // Appends a copy of the active group with all its settings, named by
    // RNXSetup::AddDefaultGroupName, and makes it the active one (not yet
    // linked to the devices: the caller applies the group). Returns the old
    // and the new name through the arguments; false when nothing was added
    // (also once the setup is no longer the one of `generation`, when given).
    static bool duplicateActive (MainController& c, juce::String& oldName, juce::String& newName,
                                 std::optional<unsigned> generation = std::nullopt);

    // Takes the active group out of the list (the next one, or the previous
    // when it was the last, becomes active). The removed group stays alive
    // while any device still points to one of its models, until the devices
    // are linked to another group. Returns its name; false with fewer than two
    // groups (or once the setup is no longer the one of `generation`, when given).
    static bool removeActive (MainController& c, juce::String& removedName,
                              std::optional<unsigned> generation = std::nullopt);

    // Copies the data folder of group `from` to group `to`; true when there
    // was nothing to copy or the copy succeeded.
    static bool copyDataFolder (const juce::String& setupPath, const juce::String& from, const juce::String& to);

    // Deletes the data folder of group `name` as the group data-folder rule
    // (SetupPaths::groupDataFolder) gives it: a name read from a file, such as
    // "../..", or a link in the folder's place deletes nothing. True when a
    // folder was there and is gone; what could not be deleted of it stays,
    // the rest goes, and `left` (when given) names what stayed (logged too).
    // A `stop` ends the removal between two names (FolderRemoval::remove).
    static bool deleteDataFolder (const juce::String& setupPath, const juce::String& name,
                                  FolderRemoval::Outcome* left = nullptr, const std::function<bool()>& stop = {});

    // Frees removed groups that no device points into any more, when the
    // controller's lock comes free within a frame (else at a later call).
    static void releaseUnlinked (MainController& c);
};
