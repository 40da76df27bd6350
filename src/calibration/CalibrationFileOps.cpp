#include "CalibrationFileOps.h"

#include "controller/AtomicFile.h"
#include "outside/OutsideFile.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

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
    bool all = true;
    for (const auto& file : from.findChildFiles (juce::File::findFiles, false, pattern))
    {
        if (! copyFile (file, to.getChildFile (file.getFileName())))
        {
            juce::Logger::writeToLog ("\tFailed to copy data copyFileWithExtension.");
            all = false;
        }
    }
    return all;
}

void deleteFilesWithExtension (const juce::File& folder, const juce::String& pattern)
{
    if (! folder.isDirectory())
        return;
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, pattern))
        file.deleteFile();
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
bool mirrorFolder (const juce::File& from, const juce::File& to)
{
    for (const auto& entry : from.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
    {
        const auto target = to.getChildFile (entry.getFileName());
        // linkat without AT_SYMLINK_FOLLOW names a symbolic link itself, never what it points to.
        if (::linkat (AT_FDCWD, entry.getFullPathName().toRawUTF8(), AT_FDCWD, target.getFullPathName().toRawUTF8(), 0)
            == 0)
            continue;
        bool ok = false;
        if (entry.isSymbolicLink())
            ok = entry.getNativeLinkedTarget().isNotEmpty()
                 && ::symlink (entry.getNativeLinkedTarget().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;
        else if (entry.isDirectory())
            ok = target.createDirectory().wasOk() && mirrorFolder (entry, target);
        else
            ok = AtomicFile::copy (entry, target, AtomicFile::Links::replace);
        if (! ok)
        {
            juce::Logger::writeToLog ("\tCannot take " + entry.getFullPathName() + " into the new group folder");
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
    bool whole = ! had || mirrorFolder (groupFolder, staged);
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
                aside.deleteRecursively();
        }
        if (! placed)
            juce::Logger::writeToLog ("\tCannot put the new group folder in place of " + groupFolder.getFullPathName());
    }
    if (! placed)
        staged.deleteRecursively();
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
