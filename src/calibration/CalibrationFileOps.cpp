#include "CalibrationFileOps.h"

#include "controller/AtomicFile.h"
#include "outside/OutsideFile.h"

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

bool copyResults (const juce::File& workFolder, const juce::File& setupDataFolder, const juce::File& groupFolder)
{
    if (! createFolder (setupDataFolder) || ! createFolder (groupFolder))
        return false;
    bool all = true;
    for (const auto& pattern : resultPatterns())
        all = copyFilesWithExtension (workFolder, groupFolder, pattern) && all;
    return all;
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
