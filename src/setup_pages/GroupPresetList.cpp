#include "GroupPresetList.h"

#include "controller/FrameLock.h"
#include "controller/MainController.h"
#include "controller/SetupPaths.h"
#include "outside/FolderRemoval.h"

#include <mutex>
#include <vector>

namespace
{
// Groups taken out of the list while devices may still point to their models
// (under the controller's lock).
std::vector<std::unique_ptr<GroupModel>>& removedGroups()
{
    static std::vector<std::unique_ptr<GroupModel>> list;
    return list;
}

bool linked (RNXSetup& s, const GroupModel& g)
{
    for (auto& d : s.devices)
        for (auto& m : g.models)
            if (d->model == m.get())
                return true;
    return false;
}
} // namespace

bool GroupPresetList::fullLocked (MainController& c)
{
    return c.setup == nullptr || (int) c.setup->groups.size() >= maxGroups;
}

bool GroupPresetList::duplicateActive (MainController& c, juce::String& oldName, juce::String& newName,
                                       std::optional<unsigned> generation)
{
    // The copy becomes the active group: the presets' copy follows it.
    MainController::PresetsWrite w (c);
    if (c.setup == nullptr || (int) c.setup->groups.size() >= maxGroups
        || (generation.has_value() && c.setupGeneration.load() != *generation))
        return false;
    auto& s = *c.setup;
    auto* active = s.activeGroup();
    oldName = active != nullptr ? active->Group_Name : juce::String();
    auto copy = active != nullptr ? std::make_unique<GroupModel> (*active, true) : std::make_unique<GroupModel>();
    copy->engine = s.engine;
    if (active == nullptr)
        for (auto& d : s.devices)
            copy->setDeviceToGroup (d.get());
    s.groups.push_back (std::move (copy));
    s.Groups = (int) s.groups.size();
    s.Active_Group = s.Groups.load();
    if (active != nullptr)
        s.AddDefaultGroupName();
    newName = s.activeGroup()->Group_Name;
    return true;
}

bool GroupPresetList::removeActive (MainController& c, juce::String& removedName, std::optional<unsigned> generation)
{
    // Another group becomes the active one: the presets' copy follows it.
    MainController::PresetsWrite w (c);
    if (c.setup == nullptr || c.setup->groups.size() < 2
        || (generation.has_value() && c.setupGeneration.load() != *generation))
        return false;
    auto& s = *c.setup;
    auto taken = s.takeOutActiveGroup();
    removedName = taken->Group_Name;
    removedGroups().push_back (std::move (taken));
    return true;
}

void GroupPresetList::releaseUnlinked (MainController& c)
{
    // Taken only when the lock comes free within a frame (a measurement
    // holds it for a whole capture): else the groups wait for the next call.
    const auto g = lockWithinAFrame (c.controllerMutex);
    if (! g.owns_lock())
        return;
    auto& list = removedGroups();
    for (auto it = list.begin(); it != list.end();)
    {
        if (c.setup == nullptr || ! linked (*c.setup, **it))
            it = list.erase (it);
        else
            ++it;
    }
}

bool GroupPresetList::copyDataFolder (const juce::String& setupPath, const juce::String& from, const juce::String& to)
{
    const auto source = SetupPaths::groupDataFolder (setupPath, from);
    const auto target = SetupPaths::groupDataFolder (setupPath, to);
    if (source == juce::File() || ! source.isDirectory())
        return true;   // no data yet: the new group simply has none either
    if (target == juce::File())
        return false;
    return SetupPaths::duplicateFolder (source, target);
}

bool GroupPresetList::deleteDataFolder (const juce::String& setupPath, const juce::String& name,
                                        FolderRemoval::Outcome* left, const std::function<bool()>& stop)
{
    const auto folder = SetupPaths::groupDataFolder (setupPath, name);
    if (folder == juce::File() || ! folder.exists())
        return false;
    const auto outcome = FolderRemoval::remove (folder, stop);
    outcome.logged ("The data folder of the deleted group " + folder.getFullPathName());
    if (left != nullptr)
        *left = outcome;
    return outcome.removed();
}
