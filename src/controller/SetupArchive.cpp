#include "SetupArchive.h"

#include "AtomicFile.h"
#include "SetupPaths.h"

namespace SetupArchive
{
juce::String withoutSecrets (const juce::String& log)
{
    static const char* const markers[] = { "login", "password", "passwd", "token", "secret", "session", "cookie" };
    // Split on line feeds only, so every other line keeps its bytes.
    auto lines = juce::StringArray::fromTokens (log, "\n", {});
    for (auto& line : lines)
        for (auto* m : markers)
            if (line.containsIgnoreCase (m))
            {
                line = "(a line that may hold a secret is left out)";
                break;
            }
    return lines.joinIntoString ("\n");
}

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

    // The log goes in without any line that may name a login or hold a
    // password or token: the archive is meant to be handed to others.
    const bool logRead = logFile.existsAsFile();
    const auto cleanedLog = withoutSecrets (logRead ? logFile.loadFileAsString() : juce::String());
    builder.addEntry (new juce::MemoryInputStream (cleanedLog.toRawUTF8(), cleanedLog.getNumBytesAsUTF8(), true), 0,
                      "rnx4.log", logFile.getLastModificationTime());

    archive.deleteFile();
    // The builder reads each file as it writes it and fails on one it cannot read.
    const bool written = logRead
                         && AtomicFile::write (archive, [&builder] (juce::OutputStream& out) {
                                return builder.writeToStream (out, nullptr);
                            });
    return written && archive.existsAsFile();
}
} // namespace SetupArchive
