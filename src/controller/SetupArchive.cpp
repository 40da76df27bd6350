#include "SetupArchive.h"

#include "AtomicFile.h"
#include "SetupPaths.h"

namespace SetupArchive
{
bool write (const juce::File& setupFile, const juce::File& logFile, const juce::File& archive)
{
    juce::ZipFile::Builder builder;
    builder.addFile (setupFile, 0, setupFile.getFileName());

    const juce::File setupFolder = setupFile.getParentDirectory();
    const juce::File dataFolder (SetupPaths::dataFolderOf (setupFile.getFullPathName()));
    if (dataFolder.isDirectory())
    {
        int added = 0;
        for (const auto& entry : juce::RangedDirectoryIterator (dataFolder, true, "*", juce::File::findFiles))
        {
            const auto f = entry.getFile();
            builder.addFile (f, 0, f.getRelativePathFrom (setupFolder));
            ++added;
        }
        if (added == 0)
            juce::Logger::writeToLog ("\tCould not find files in _currentSetupDir folder! - "
                                      + setupFolder.getFullPathName());
    }
    else
    {
        juce::Logger::writeToLog ("\t_currentSetupDir folder does not exist in Setup Files! - "
                                  + setupFolder.getFullPathName());
    }

    builder.addFile (logFile, 0, "rnx4.log");

    archive.deleteFile();
    // The builder reads each file as it writes it and fails on one it cannot read.
    const bool written = logFile.existsAsFile()
                         && AtomicFile::write (archive, [&builder] (juce::OutputStream& out) {
                                return builder.writeToStream (out, nullptr);
                            });
    return written && archive.existsAsFile();
}
} // namespace SetupArchive
