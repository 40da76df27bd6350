#include "CalibrationFileOps.h"

#include "controller/AtomicFile.h"
#include "outside/FolderListing.h"
#include "outside/FolderRemoval.h"
#include "outside/OutsideFile.h"
#include "outside/OutsideText.h"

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

bool copyFilesWithExtension (const juce::File& from, const juce::File& to, const juce::String& pattern)
{
    // Listed by raw names: a file whose name is not UTF-8 is carried by that name too.
    if (to == juce::File() || from == juce::File())
        return false;
    const auto fromPath = FolderListing::pathOf (from), toPath = FolderListing::pathOf (to);
    bool all = true;
    // A FIFO or a link that leads nowhere under a result's name is a result that cannot be copied.
    for (const auto& e : FolderListing::of (fromPath).entries)
    {
        if (e.kind == FolderListing::Kind::folder || ! FolderListing::matches (e.raw, pattern))
            continue;
        if (! AtomicFile::copyRaw (FolderListing::child (fromPath, e.raw), FolderListing::child (toPath, e.raw)))
        {
            juce::Logger::writeToLog ("\tFailed to copy data copyFileWithExtension: " + OutsideText::forLog (e.shown()));
            all = false;
        }
    }
    return all;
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
// `to` (a new, empty folder) takes every entry of `from`: each file as a
// second name of the same file where the file system allows (no data is
// copied, and replacing the name later leaves the original alone), else as a
// copy; links as links; folders entry by entry.
bool mirrorFolder (const std::string& from, const std::string& to)
{
    for (const auto& entry : FolderListing::of (from).entries)
    {
        const auto source = FolderListing::child (from, entry.raw);
        const auto target = FolderListing::child (to, entry.raw);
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
            ok = ::mkdir (target.c_str(), 0777) == 0 && mirrorFolder (source, target);
        else
            ok = AtomicFile::copyRaw (source, target);
        if (! ok)
        {
            juce::Logger::writeToLog ("\tCannot take " + OutsideText::forLog (entry.shown())
                                      + " into the new group folder");
            return false;
        }
    }
    return true;
}

bool renamed (const juce::File& from, const juce::File& to)
{
    return std::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0;
}
} // namespace

bool copyResults (const juce::File& workFolder, const juce::File& setupDataFolder, const juce::File& groupFolder)
{
    if (! createFolder (setupDataFolder) || (groupFolder.exists() && ! groupFolder.isDirectory()))
        return false;
    // The new group folder is made beside the old one (what it held, then the
    // run's results over it) and takes its place in two renames, so the
    // group folder is always either the old one or the new one, never half
    // of each: a result that cannot be copied whole leaves the old one.
    const auto staged = setupDataFolder.getNonexistentChildFile (kStagedResultsName, "", false);
    if (! staged.createDirectory().wasOk())
    {
        juce::Logger::writeToLog ("\tCannot create " + staged.getFullPathName() + " directory");
        return false;
    }
    const bool had = groupFolder.isDirectory();
    bool whole = ! had || mirrorFolder (FolderListing::pathOf (groupFolder), FolderListing::pathOf (staged));
    for (const auto& pattern : resultPatterns())
        whole = whole && copyFilesWithExtension (workFolder, staged, pattern);

    bool placed = false;
    if (whole)
    {
        const auto aside = setupDataFolder.getNonexistentChildFile (kPreviousResultsName, "", false);
        if (! had || renamed (groupFolder, aside))
        {
            placed = renamed (staged, groupFolder);
            if (! placed && had && ! renamed (aside, groupFolder))
                juce::Logger::writeToLog ("\tThe group folder could not be put back from " + aside.getFullPathName());
            if (placed && had)
                FolderRemoval::removeAll (aside);
        }
        if (! placed)
            juce::Logger::writeToLog ("\tCannot put the new group folder in place of " + groupFolder.getFullPathName());
    }
    if (! placed)
        FolderRemoval::removeAll (staged);
    return placed;
}

void cleanWorkFolder (const juce::File& workFolder, bool cloud)
{
    for (const auto& pattern : cloud ? cloudCleanPatterns() : localCleanPatterns())
        deleteFilesWithExtension (workFolder, pattern);
}

bool isLocalOptimiserInstalled (const juce::File& optimiserFolder)
{
    return optimiserFolder != juce::File() && optimiserFolder.getChildFile ("run_stereo.sh").existsAsFile();
}
} // namespace CalibrationFileOps
