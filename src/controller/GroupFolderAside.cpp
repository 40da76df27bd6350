#include "GroupFolderAside.h"

#include "controller/AtomicFile.h"
#include "controller/SetupPaths.h"
#include "outside/FolderListing.h"
#include "outside/OutsideText.h"

#include "controller/NameRules.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/stat.h>

namespace
{
void log (const juce::String& line) { juce::Logger::writeToLog (line); }

// A raw path for a person and the log (a name that is not UTF-8 with U+FFFD).
juce::String shown (const std::string& raw) { return OutsideText::replacingMalformed (raw.data(), raw.size()); }

// The mark every name a deleted group's folder is set aside under carries.
constexpr const char* kMark = "de1e7ed0";
// What follows the group's folder name in a name set aside: "." + the mark
// + ".tmp" + eight hex digits.
constexpr size_t kMarkedTail = 1 + 8 + 4 + 8;
// The most bytes of the folder's name temporaryName keeps with the mark;
// a longer name is cut there, or up to three bytes before (at a
// character's start), so a name this close to it may have been cut.
constexpr size_t kMaxKept = 200 - (8 + 1);
constexpr size_t kMaybeCut = kMaxKept - 3;

// The folders this run has set aside and not yet put back or removed: a
// setup opened meanwhile leaves them to their own delete.
std::mutex& pendingLock()
{
    static std::mutex m;
    return m;
}
std::set<std::string>& pending()
{
    static std::set<std::string> s;
    return s;
}
void settled (const std::string& aside)
{
    std::lock_guard<std::mutex> g (pendingLock());
    pending().erase (aside);
}
bool isPending (const std::string& aside)
{
    std::lock_guard<std::mutex> g (pendingLock());
    return pending().count (aside) != 0;
}

// A raw path on its way into the log, whole (a path may be long where
// what is cut matters; the log escapes its control characters).
juce::String forLog (const std::string& raw) { return OutsideText::forLog (shown (raw), 4096); }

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
    return ::renameat2 (AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}
} // namespace

std::string GroupFolderAside::setAside (const juce::String& setupPath, const juce::String& name)
{
    const auto folder = groupFolder (setupPath, name);
    struct stat st {};
    if (folder.empty() || ::lstat (folder.c_str(), &st) != 0 || ! S_ISDIR (st.st_mode))
        return {};
    juce::Random random;
    const auto groupName = folder.substr (folder.rfind ('/') + 1);
    for (int attempt = 0; attempt < 20; ++attempt)
    {
        const auto aside = FolderListing::child (folderOf (folder), AtomicFile::temporaryName (groupName, random, kMark));
        if (renameFree (folder, aside))
        {
            std::lock_guard<std::mutex> g (pendingLock());
            pending().insert (aside);
            return aside;
        }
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
    // Settled either way: back, or left aside for a later open to look at.
    settled (aside);
    const auto folder = groupFolder (setupPath, name);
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
    settled (aside);
    auto what = shown (aside);
    if (! outcome.removed() && putBack (aside, setupPath, name))
    {
        // What stayed, told where it now is.
        const auto folder = groupFolder (setupPath, name);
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

void GroupFolderAside::recover (const juce::String& setupPath, const juce::StringArray& groupNames)
{
    if (! SetupPaths::isRooted (setupPath))
        return;
    const auto data = SetupPaths::dataFolderOf (setupPath);
    if (data.isEmpty())
        return;
    const auto dataPath = FolderListing::pathOf (juce::File (data));
    const auto listing = FolderListing::of (dataPath);
    if (! listing.opened)
    {
        // No data folder: nothing was set aside in it. One that is there but
        // cannot be listed is said.
        struct stat st {};
        if (::lstat (dataPath.c_str(), &st) == 0 || errno != ENOENT)
            log ("\tThe data folder could not be looked at for a deleted group's folder set aside: " + forLog (dataPath));
        return;
    }
    for (const auto& entry : listing.entries)
    {
        if (! AtomicFile::carriesMark (entry.raw, kMark))
            continue;
        const auto aside = FolderListing::child (dataPath, entry.raw);
        // Only a folder itself is what a set-aside made: never a link,
        // whatever it leads to.
        struct stat st {};
        if (::lstat (aside.c_str(), &st) != 0 || ! S_ISDIR (st.st_mode) || isPending (aside))
            continue;
        const auto shownAside = forLog (aside);
        const auto name = entry.raw.substr (1, entry.raw.size() - 1 - kMarkedTail);
        if (! OutsideText::isStrictUtf8 (name.data(), name.size()) || name.size() >= kMaybeCut)
        {
            log ("\tA deleted group's data folder set aside stays: its group cannot be told from its name: " + shownAside);
            continue;
        }
        const auto group = juce::String::fromUTF8 (name.data(), (int) name.size());
        bool named = false;
        for (const auto& g : groupNames)
            named = named || (isValidName (g) && g.toStdString() == name);
        if (! named)
        {
            // The save without the group was written: what stands aside is
            // ours and no group's any more.
            const auto outcome = FolderRemoval::remove (aside);
            if (outcome.logged ("The data folder of a deleted group set aside " + shown (aside)))
                log ("\tThe data folder of a deleted group set aside was removed: " + shownAside);
            continue;
        }
        // The setup still names the group: its going was never written.
        const auto folder = FolderListing::child (dataPath, name);
        const auto shownFolder = forLog (folder);
        if (::lstat (folder.c_str(), &st) == 0)
        {
            log ("\tThe data folder of group " + OutsideText::forLog (group) + " set aside stays, its name is taken: "
                 + shownAside + " beside " + shownFolder);
            continue;
        }
        if (errno != ENOENT)
        {
            log ("\tThe data folder of group " + OutsideText::forLog (group) + " set aside stays, its name could not be "
                 "looked at (" + juce::String (std::strerror (errno)) + "): " + shownAside + " beside " + shownFolder);
            continue;
        }
        if (renameFree (aside, folder))
            log ("\tThe data folder of group " + OutsideText::forLog (group) + " set aside was put back: " + shownAside
                 + " -> " + shownFolder);
        else
            log ("\tThe data folder of group " + OutsideText::forLog (group) + " set aside could not be put back ("
                 + juce::String (std::strerror (errno)) + "), it stays: " + shownAside);
    }
}
