/*
 * Moves a deleted group's data folder out of the way by renaming it to a marked temporary name
 * beside the original, then either gives it its old name back or removes it for good. setAside
 * returns the new raw path, which putBack or remove later needs together with the setup path and
 * group name. An empty path means nothing was set aside, and both then return false without
 * touching the disk.
 */
#include "GroupFolderAside.h"

#include "controller/AtomicFile.h"
#include "controller/SetupPaths.h"
#include "outside/FolderListing.h"
#include "outside/OutsideText.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace
{
void log (const juce::String& line) { juce::Logger::writeToLog (line); }

// A raw path for a person and the log (a name that is not UTF-8 with U+FFFD).
juce::String shown (const std::string& raw) { return OutsideText::replacingMalformed (raw.data(), raw.size()); }

// The mark every name a deleted group's folder is set aside under carries.
constexpr const char* kMark = "de1e7ed0";

std::string folderOf (const std::string& path) { return path.substr (0, path.rfind ('/')); }

// The group's folder as a raw path; empty when the name is no folder's.
std::string groupFolder (const juce::String& setupPath, const juce::String& name)
{
    const auto folder = SetupPaths::groupDataFolder (setupPath, name);
    return folder == juce::File() ? std::string() : FolderListing::pathOf (folder);
}

// `from` renamed to `to`, never replacing what stands there.
bool renameFree (const std::string& from, const std::string& to)
{
    // The check for an existing target and the rename are one step in the kernel, so nothing can
    // slip in between; errno tells the caller why it failed.
    return ::renameat2 (AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}
} // namespace

std::string GroupFolderAside::setAside (const juce::String& setupPath, const juce::String& name)
{
    const auto folder = groupFolder (setupPath, name);
    struct stat st {};
    // lstat does not follow links, so a symbolic link under the group's name is not taken for its
    // folder.
    if (folder.empty() || ::lstat (folder.c_str(), &st) != 0 || ! S_ISDIR (st.st_mode))
        return {};
    juce::Random random;
    const auto groupName = folder.substr (folder.rfind ('/') + 1);
    for (int attempt = 0; attempt < 20; ++attempt)
    {
        const auto aside = FolderListing::child (folderOf (folder), AtomicFile::temporaryName (groupName, random, kMark));
        if (renameFree (folder, aside))
            return aside;
        // EEXIST means the random name is taken, so another is drawn, 20 tries in all; a different
        // error ends the loop at once.
        if (errno != EEXIST)
        {
            log ("\tThe data folder of the deleted group could not be set aside (" + juce::String (std::strerror (errno))
                 + "), it stays: " + OutsideText::forLog (shown (folder)));
            return {};
        }
    }
    log ("\tThe data folder of the deleted group could not be set aside, it stays: " + OutsideText::forLog (shown (folder)));
    return {};
}

bool GroupFolderAside::putBack (const std::string& aside, const juce::String& setupPath, const juce::String& name)
{
    if (aside.empty())
        return false;
    const auto folder = groupFolder (setupPath, name);
    // Both paths must share a parent, so the folder only returns to the directory it was set aside
    // in.
    if (! folder.empty() && folderOf (folder) == folderOf (aside) && renameFree (aside, folder))
        return true;
    log ("\tThe data folder of the deleted group stays aside, its name was taken meanwhile: " + OutsideText::forLog (shown (aside)));
    return false;
}

bool GroupFolderAside::remove (const std::string& aside, const juce::String& setupPath, const juce::String& name,
                               FolderRemoval::Outcome* left, const std::function<bool()>& stop)
{
    if (aside.empty())
        return false;
    auto outcome = FolderRemoval::remove (aside, stop);
    auto what = shown (aside);
    // A removal that failed or stopped early can leave files behind; they go back under the
    // group's name if that is free.
    if (! outcome.removed() && putBack (aside, setupPath, name))
    {
        // What stayed, told where it now is.
        const auto folder = groupFolder (setupPath, name);
        // With aside "/d/x" and folder "/d/G", "/d/x/a" becomes "/d/G/a"; the slash in the
        // comparison keeps "/d/xy" unchanged.
        for (auto& path : outcome.stayed)
            if (path == aside || path.compare (0, aside.size() + 1, aside + "/") == 0)
                path = folder + path.substr (aside.size());
        what = shown (folder);
    }
    outcome.logged ("The data folder of the deleted group " + what);
    if (left != nullptr)
        *left = outcome;
    return outcome.removed();
}
