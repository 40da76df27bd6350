#include "CalibrationFileOps.h"

#include "controller/AtomicFile.h"
#include "controller/Folders.h"
#include "controller/NameRules.h"
#include "outside/FolderListing.h"
#include "outside/FolderRemoval.h"
#include "outside/OutsideFile.h"
#include "outside/OutsideText.h"
#include "outside/OwnFolder.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace CalibrationFileOps
{
const juce::StringArray& resultPatterns()
{
    static const juce::StringArray p { "*.tt", "*.gra", "*.wav", "*.gtd", "*.txt", "*.json" };
    return p;
}

const juce::StringArray& localCleanPatterns()
{
    static const juce::StringArray p { "*.wav", "*.gra", "*.grr", "*.grs", "*.gtd", "*.mat", "*.tt", "*.txt", "*.json" };
    return p;
}

const juce::StringArray& cloudCleanPatterns()
{
    static const juce::StringArray p { "*.wav", "*.gra", "*.grr", "*.grs", "*.gtd", "*.tt", "*.txt", "*.zip" };
    return p;
}

bool createFolder (const juce::File& folder)
{
    if (folder == juce::File())
        return false;
    if (! folder.exists() && ! folder.createDirectory().wasOk())
        juce::Logger::writeToLog ("\tCannot create " + folder.getFullPathName() + " directory");
    return folder.isDirectory();
}

bool copyFile (const juce::File& from, const juce::File& to)
{
    if (to == juce::File() || to.isDirectory())
        return false;
    return AtomicFile::copy (from, to, AtomicFile::Links::replace);
}

void deleteFilesWithExtension (const juce::File& folder, const juce::String& pattern)
{
    if (folder == juce::File())
        return;
    const auto path = FolderListing::pathOf (folder);
    // What the framework's listing counted as a file: anything but a folder (a FIFO, a link that leads nowhere).
    for (const auto& e : FolderListing::of (path).entries)
        if (e.kind != FolderListing::Kind::folder && FolderListing::matches (e.raw, pattern))
            ::unlink (FolderListing::child (path, e.raw).c_str());
}

juce::String readTextFileLine (const juce::File& file)
{
    juce::String content;
    if (OutsideFile::readText (file, content).failed())
        return {};
    return content.upToFirstOccurrenceOf ("\n", false, false).upToFirstOccurrenceOf ("\r", false, false);
}

namespace
{
juce::String shownPath (const std::string& path)
{
    return OutsideText::replacingMalformed (path.data(), path.size());
}

// `to` (a new, empty folder) takes every entry of `from`: each file as a
// second name of the same file where the file system allows (no data is
// copied, and replacing the name later leaves the original alone), else as a
// copy; links as links; folders entry by entry. A folder that cannot be
// listed is no empty folder: it stops the copy, and `stoppedAt` names it (or
// the entry that could not be taken).
// `own`, when given, is a marked folder `to` is (OwnFolder): each name is
// noted in its mark before it is taken.
bool mirrorFolder (const std::string& from, const std::string& to, std::string& stoppedAt, DiskFailure& failure,
                   const std::string* own = nullptr)
{
    const auto listing = FolderListing::of (from);
    if (! listing.opened)
    {
        juce::Logger::writeToLog ("\tCannot read the folder " + OutsideText::forLog (shownPath (from))
                                  + " to take it into the new group folder");
        stoppedAt = from;
        return false;
    }
    for (const auto& entry : listing.entries)
    {
        const auto source = FolderListing::child (from, entry.raw);
        const auto target = FolderListing::child (to, entry.raw);
        if (own != nullptr && ! OwnFolder::note (*own, entry.raw))
        {
            stoppedAt = source;   // the file that could not be taken
            return false;
        }
        // linkat without AT_SYMLINK_FOLLOW names a symbolic link itself, never what it points to.
        if (::linkat (AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), 0) == 0)
            continue;
        bool ok = false;
        if (entry.link)
        {
            std::vector<char> linked (4096);
            const auto n = ::readlink (source.c_str(), linked.data(), linked.size());
            ok = n > 0 && (size_t) n < linked.size()
                 && ::symlink (std::string (linked.data(), (size_t) n).c_str(), target.c_str()) == 0;
        }
        else if (entry.kind == FolderListing::Kind::folder)
        {
            if (::mkdir (target.c_str(), 0777) != 0)
                failure = { errno, target };
            else if (! mirrorFolder (source, target, stoppedAt, failure))
                return false;   // told where it stopped
            else
                ok = true;
        }
        else
            ok = AtomicFile::copyRaw (source, target, &failure);
        if (! ok)
        {
            juce::Logger::writeToLog ("\tCannot take " + OutsideText::forLog (shownPath (source))
                                      + " into the new group folder");
            stoppedAt = source;
            return false;
        }
    }
    return true;
}

// The results of one pattern from the listed work folder into `to`; the
// first file that failed is named in `stoppedAt`, and the disk's reason for
// it, if any, is in `failure`.
bool copyMatching (const std::string& fromPath, const FolderListing& listing, const std::string& toPath,
                   const juce::String& pattern, std::string* stoppedAt, DiskFailure* failure = nullptr,
                   bool noteInMark = false)
{
    bool all = true;
    // A FIFO or a link that leads nowhere under a result's name is a result that cannot be copied.
    for (const auto& e : listing.entries)
    {
        if (e.kind == FolderListing::Kind::folder || ! FolderListing::matches (e.raw, pattern))
            continue;
        DiskFailure refused;
        if ((noteInMark && ! OwnFolder::note (toPath, e.raw))
            || ! AtomicFile::copyRaw (FolderListing::child (fromPath, e.raw), FolderListing::child (toPath, e.raw), &refused))
        {
            if (all && failure != nullptr)
                *failure = refused;
            juce::Logger::writeToLog ("\tFailed to copy data copyFileWithExtension: " + OutsideText::forLog (e.shown()));
            if (all && stoppedAt != nullptr)
                *stoppedAt = FolderListing::child (fromPath, e.raw);
            all = false;
        }
    }
    return all;
}

bool standsAt (const std::string& path)
{
    struct stat st {};
    return ::lstat (path.c_str(), &st) == 0;
}

// Where the group folder of this name goes aside: "#previous#" + the name,
// "#" and a number after it when that is taken.
juce::File previousFolderFor (const juce::File& setupDataFolder, const juce::String& groupName)
{
    const auto base = juce::String (kPreviousResultsName) + "#" + groupName;
    auto aside = setupDataFolder.getChildFile (base);
    for (int n = 2; standsAt (FolderListing::pathOf (aside)); ++n)
        aside = setupDataFolder.getChildFile (base + "#" + juce::String (n));
    return aside;
}

bool renamed (const juce::File& from, const juce::File& to)
{
    return std::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0;
}

// A staged folder an interrupted or failed copy left behind holds second
// names of a group's files and results never put in place: nothing of it is
// the only copy of anything. Only one the program marked as its own goes,
// and of it only the names the copy put there.
void removeLeftStaged (const std::string& setupDataPath)
{
    for (const auto& e : FolderListing::of (setupDataPath).entries)
        if (isOwnNumberedName (e.raw, kStagedResultsName))
            OwnFolder::remove (FolderListing::child (setupDataPath, e.raw), "The results folder left by an earlier copy");
}
} // namespace

bool copyFilesWithExtension (const juce::File& from, const juce::File& to, const juce::String& pattern)
{
    // Listed by raw names: a file whose name is not UTF-8 is carried by that name too.
    if (to == juce::File() || from == juce::File())
        return false;
    const auto fromPath = FolderListing::pathOf (from);
    return copyMatching (fromPath, FolderListing::of (fromPath), FolderListing::pathOf (to), pattern, nullptr);
}

PreviousFolders recoverPrevious (const juce::File& setupDataFolder)
{
    PreviousFolders found;
    const auto dataPath = FolderListing::pathOf (setupDataFolder);
    const std::string prefix = std::string (kPreviousResultsName) + "#";
    for (const auto& e : FolderListing::of (dataPath).entries)
    {
        const auto path = FolderListing::child (dataPath, e.raw);
        if (e.raw.compare (0, prefix.size(), prefix) == 0)
        {
            // The group's name runs to the next "#", which no group name holds.
            const auto group = e.raw.substr (prefix.size(), e.raw.find ('#', prefix.size()) - prefix.size());
            const auto place = FolderListing::child (dataPath, group);
            const bool named = OutsideText::isStrictUtf8 (group.data(), group.size())
                               && isValidName (juce::String::fromUTF8 (group.data(), (int) group.size()));
            // Never over a name that stands there: that group's folder is the one in use.
            if (named && ! standsAt (place) && std::rename (path.c_str(), place.c_str()) == 0)
            {
                juce::Logger::writeToLog ("\tAn earlier copy of calibration files did not end; the group folder is back in its place: "
                                          + shownPath (place));
                found.restored.add (shownPath (place));
                continue;
            }
        }
        else if (! isOwnNumberedName (e.raw, kPreviousResultsName))
            continue;
        juce::Logger::writeToLog ("\tA group folder put aside by an earlier copy of calibration files stays in " + shownPath (path));
        found.kept.add (shownPath (path));
    }
    return found;
}

ResultsCopy copyResults (const juce::File& workFolder, const juce::File& setupDataFolder, const juce::File& groupFolder,
                         const std::function<void (ResultsStep)>& reached)
{
    const auto step = [&reached] (ResultsStep s) {
        if (reached != nullptr)
            reached (s);
    };
    ResultsCopy copy;
    if (! createFolder (setupDataFolder))
    {
        copy.stoppedAt = setupDataFolder.getFullPathName();
        return copy;
    }
    copy.previousKept = recoverPrevious (setupDataFolder).kept;
    if (groupFolder.exists() && ! groupFolder.isDirectory())
    {
        juce::Logger::writeToLog ("\tThe group folder is no folder: " + groupFolder.getFullPathName());
        copy.stoppedAt = groupFolder.getFullPathName();
        return copy;
    }
    const auto workPath = FolderListing::pathOf (workFolder);
    const auto work = FolderListing::of (workPath);
    if (workFolder == juce::File() || ! work.opened)
    {
        juce::Logger::writeToLog ("\tCannot read the work folder " + workFolder.getFullPathName());
        copy.stoppedAt = workFolder.getFullPathName();
        return copy;
    }
    removeLeftStaged (FolderListing::pathOf (setupDataFolder));

    // The new group folder is made beside the old one (what it held, then the
    // run's results over it) and takes its place in two renames, so the
    // group folder is always either the old one or the new one, never half
    // of each: a result that cannot be copied whole leaves the old one.
    // Marked as the program's own, each name noted before it is taken, so
    // that what a copy stopped midway leaves is known by its mark.
    const auto stagedPath = OwnFolder::make (setupDataFolder, kStagedResultsName);
    if (stagedPath.empty())
    {
        const auto wanted = setupDataFolder.getChildFile (kStagedResultsName);
        juce::Logger::writeToLog ("\tCannot create " + wanted.getFullPathName() + " directory");
        copy.stoppedAt = wanted.getFullPathName();
        return copy;
    }
    const juce::File staged (juce::String::fromUTF8 (stagedPath.data(), (int) stagedPath.size()));
    std::string stoppedAt;
    DiskFailure failure;
    const bool had = groupFolder.isDirectory();
    bool whole = ! had || mirrorFolder (FolderListing::pathOf (groupFolder), stagedPath, stoppedAt, failure, &stagedPath);
    for (const auto& pattern : resultPatterns())
        whole = whole && copyMatching (workPath, work, stagedPath, pattern, &stoppedAt, &failure, true);

    // The disk refused a write: the user is told why, at the name it would
    // have had in the group's folder (not the file read, nor the staged name).
    if (! whole && failure.known())
    {
        if (failure.path.compare (0, stagedPath.size(), stagedPath) == 0)
            failure.path = FolderListing::pathOf (groupFolder) + failure.path.substr (stagedPath.size());
        stoppedAt = failure.path;
        copy.reason = failure.text();
    }

    if (whole)
    {
        step (ResultsStep::filled);
        const auto aside = previousFolderFor (setupDataFolder, groupFolder.getFileName());
        if (! had || renamed (groupFolder, aside))
        {
            if (had)
                step (ResultsStep::oldAside);
            // The mark goes just before the folder takes the group folder's
            // place: what stands there then is the user's, no leftover.
            if (OwnFolder::dropMark (stagedPath))
                copy.placed = renamed (staged, groupFolder);
            else
                juce::Logger::writeToLog ("\tCannot remove the mark of " + staged.getFullPathName());
            if (copy.placed)
                step (ResultsStep::newPlaced);
            if (! copy.placed && had && ! renamed (aside, groupFolder))
            {
                // The old folder is whole, under the aside name: the user must know where.
                juce::Logger::writeToLog ("\tThe group folder could not be put back from " + aside.getFullPathName());
                stoppedAt = FolderListing::pathOf (aside);
            }
            if (copy.placed && had && ! FolderRemoval::remove (aside).logged ("The previous group folder"))
                copy.leftBehind = aside.getFullPathName();
        }
        if (! copy.placed)
        {
            juce::Logger::writeToLog ("\tCannot put the new group folder in place of " + groupFolder.getFullPathName());
            if (stoppedAt.empty())
                stoppedAt = FolderListing::pathOf (groupFolder);
        }
    }
    if (! copy.placed)
    {
        // Made by this copy; marked still unless it was about to take the
        // group folder's place.
        if (OwnFolder::carriesMark (stagedPath))
            OwnFolder::remove (stagedPath, "The results folder being filled");
        else
            FolderRemoval::remove (staged).logged ("The results folder being filled");
        copy.stoppedAt = shownPath (stoppedAt);
    }
    return copy;
}

void cleanWorkFolder (const juce::File& workFolder, bool cloud)
{
    for (const auto& pattern : cloud ? cloudCleanPatterns() : localCleanPatterns())
        deleteFilesWithExtension (workFolder, pattern);
}

bool isLocalOptimiserInstalled (const juce::File& optimiserFolder)
{
    return Folders::holdsOptimiser (optimiserFolder);
}
} // namespace CalibrationFileOps
