#include "GroupFolderAside.h"

#include "controller/AtomicFile.h"
#include "controller/GroupAsideNote.h"
#include "controller/SetupPaths.h"
#include "outside/FolderListing.h"
#include "outside/OutsideText.h"

#include "controller/NameRules.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <sys/stat.h>

namespace
{
// Where the log lines of a clearing go while one runs on this thread (the
// start's: it writes nothing once a quit has cut it short).
thread_local const std::function<void (const juce::String&)>* sink = nullptr;

void log (const juce::String& line)
{
    if (sink != nullptr && *sink != nullptr)
        (*sink) (line);
    else
        juce::Logger::writeToLog (line);
}

// A raw path for a person and the log (a name that is not UTF-8 with U+FFFD).
juce::String shown (const std::string& raw) { return OutsideText::replacingMalformed (raw.data(), raw.size()); }

// The mark every name a deleted group's folder is set aside under carries
// (a hint to a person looking; what shows a folder is ours is its note).
constexpr const char* kMark = "de1e7ed0";

// The folders this run has set aside and not yet put back or removed, each
// with its note, held: a look beside (a setup opened meanwhile, the start's
// clearing) leaves them to their own Delete.
std::mutex& pendingLock()
{
    static std::mutex m;
    return m;
}
std::map<std::string, std::unique_ptr<GroupAsideNote>>& pending()
{
    static std::map<std::string, std::unique_ptr<GroupAsideNote>> s;
    return s;
}
// The note of a folder this run set aside, no longer pending; null when it
// has none (its note could not be written).
std::unique_ptr<GroupAsideNote> settled (const std::string& aside)
{
    std::lock_guard<std::mutex> g (pendingLock());
    auto found = pending().find (aside);
    if (found == pending().end())
        return {};
    auto note = std::move (found->second);
    pending().erase (found);
    return note;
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

void addStayed (FolderRemoval::Outcome& all, const FolderRemoval::Outcome& one)
{
    for (const auto& path : one.stayed)
        if (all.stayed.size() < FolderRemoval::Outcome::kListed)
            all.stayed.push_back (path);
    all.stayedCount += one.stayedCount;
}

// The note's folder removed when it is still the one set aside; whatever
// else stands at its name is left alone. The note goes unless something of
// the folder stayed.
void clearNoted (GroupAsideNote& note, const std::function<bool()>& stop, GroupFolderAside::Cleared& cleared)
{
    const auto& aside = note.record().aside;
    if (! note.folderStillAside())
    {
        struct stat st {};
        if (::lstat (aside.c_str(), &st) == 0)
            log ("\tWhat stands where a deleted group's data folder was set aside is not that folder; it is left "
                 "alone: " + forLog (aside));
        return;
    }
    const auto outcome = FolderRemoval::remove (aside, stop);
    if (outcome.removed())
    {
        log ("\tThe data folder of a deleted group left behind was removed: " + forLog (aside));
        cleared.removed.push_back (aside);
        return;
    }
    note.keep();
    if (outcome.stopped)
        return log ("\tThe removal of a deleted group's data folder left behind was stopped; it stays for the next "
                    "time: " + forLog (aside));
    log ("\tThe data folder of a deleted group left behind " + forLog (aside) + " could not be removed entirely; these "
         "stay: " + OutsideText::forLog (outcome.stayedText().replace ("\n", "; "), 2000));
    addStayed (cleared.stayed, outcome);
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
        // Noted before it moves: whatever ends the run from here, the next
        // one knows the folder as this program's.
        auto note = std::make_unique<GroupAsideNote> (
            GroupAsideNote::Record { folder, aside, (unsigned long long) st.st_dev, (unsigned long long) st.st_ino });
        if (renameFree (folder, aside))
        {
            std::lock_guard<std::mutex> g (pendingLock());
            pending()[aside] = note->written() ? std::move (note) : nullptr;
            return aside;
        }
        const int failure = errno;
        note.reset();
        if (failure != EEXIST)
        {
            log ("\tThe data folder of the deleted group could not be set aside (" + juce::String (std::strerror (failure))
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
    // Settled either way: back, or left aside (its note kept) for a later
    // read of the setup to look at.
    auto note = settled (aside);
    const auto folder = groupFolder (setupPath, name);
    if (! folder.empty() && folderOf (folder) == folderOf (aside) && renameFree (aside, folder))
        return true;
    if (note != nullptr)
        note->keep();
    log ("\tThe data folder of the deleted group stays aside, its name was taken meanwhile: " + OutsideText::forLog (shown (aside)));
    return false;
}

bool GroupFolderAside::remove (const std::string& aside, FolderRemoval::Outcome* left, const std::function<bool()>& stop)
{
    if (aside.empty())
        return false;
    auto note = settled (aside);
    // The setup without the group has been written: from here the folder
    // is no group's, whatever ends the removal.
    if (note != nullptr)
        note->saved();
    auto outcome = FolderRemoval::remove (aside, stop);
    if (! outcome.removed())
    {
        // Never back under the group's name: a later group of that name
        // starts with a folder of its own. The next start or Delete tries
        // again.
        if (note != nullptr)
            note->keep();
        log ("\tThe data folder of the deleted group stays aside until the next start or the next Delete: "
             + forLog (aside) + (note == nullptr ? juce::String (" (not noted: it is not removed by itself)") : juce::String()));
    }
    outcome.logged ("The data folder of the deleted group " + shown (aside));
    if (left != nullptr)
        *left = outcome;
    return outcome.removed();
}

GroupFolderAside::Cleared GroupFolderAside::clearLeftBehind (const std::function<bool()>& stop, const std::string& except,
                                                             const std::function<void (const juce::String&)>& logTo)
{
    struct Sink
    {
        explicit Sink (const std::function<void (const juce::String&)>& to) { sink = &to; }
        ~Sink() { sink = nullptr; }
    } logging (logTo);
    Cleared cleared;
    for (auto& note : GroupAsideNote::unheld())
    {
        // A folder whose setup may still name its group is its setup's
        // read's (recover); one a stop came before is the next time's.
        if (! note->record().saved || note->record().aside == except || (stop && stop()))
        {
            note->keep();
            continue;
        }
        clearNoted (*note, stop, cleared);
    }
    return cleared;
}

juce::String GroupFolderAside::Cleared::text() const
{
    juce::StringArray parts;
    if (! removed.empty())
    {
        juce::StringArray lines;
        for (const auto& path : removed)
            lines.add (shown (path));
        parts.add (TRANS ("A deleted group's data folder left behind, when the program ended or the removal was "
                          "stopped, has now been removed:")
                   + "\n" + lines.joinIntoString ("\n"));
    }
    if (stayed.stayedCount != 0)
        parts.add (TRANS ("A deleted group's data folder left behind could not be removed entirely. These stay, and "
                          "the next start or the next Delete tries again:")
                   + "\n" + stayed.stayedText());
    return parts.joinIntoString ("\n\n");
}

void GroupFolderAside::recover (const juce::String& setupPath, const juce::StringArray& groupNames)
{
    if (! SetupPaths::isRooted (setupPath))
        return;
    const auto data = SetupPaths::dataFolderOf (setupPath);
    if (data.isEmpty())
        return;
    const auto dataPath = FolderListing::pathOf (juce::File (data));
    for (auto& note : GroupAsideNote::unheld (dataPath))
    {
        const auto& r = note->record();
        if (r.saved)
        {
            note->keep();
            continue;
        }
        const auto name = r.folder.substr (r.folder.rfind ('/') + 1);
        bool named = false;
        for (const auto& g : groupNames)
            named = named || (isValidName (g) && g.toStdString() == name);
        if (! named)
        {
            // The save without the group was written: what stands aside is
            // ours and no group's any more.
            Cleared cleared;
            clearNoted (*note, {}, cleared);
            continue;
        }
        if (! note->folderStillAside())
            continue;
        // The setup still names the group: its going was never written.
        const auto group = juce::String::fromUTF8 (name.data(), (int) name.size());
        const auto shownAside = forLog (r.aside);
        const auto shownFolder = forLog (r.folder);
        struct stat st {};
        if (::lstat (r.folder.c_str(), &st) == 0 || errno != ENOENT)
        {
            note->keep();
            log ("\tThe data folder of group " + OutsideText::forLog (group) + " set aside stays, its name is taken: "
                 + shownAside + " beside " + shownFolder);
            continue;
        }
        if (renameFree (r.aside, r.folder))
            log ("\tThe data folder of group " + OutsideText::forLog (group) + " set aside was put back: " + shownAside
                 + " -> " + shownFolder);
        else
        {
            note->keep();
            log ("\tThe data folder of group " + OutsideText::forLog (group) + " set aside could not be put back ("
                 + juce::String (std::strerror (errno)) + "), it stays: " + shownAside);
        }
    }
}
