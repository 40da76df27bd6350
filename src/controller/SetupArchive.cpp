#include "SetupArchive.h"

#include "AtomicFile.h"
#include "SetupPaths.h"
#include "outside/FolderListing.h"
#include "outside/OutsideText.h"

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

namespace
{
// A ZIP entry's date counts its years from 1980 and cannot hold an older one
// (the framework's writer shifts a negative year): a file dated before then
// (a copy from an old archive or a camera card, a clock never set) goes in
// dated 1980-01-01. Such a file is opened at once, the others when written.
juce::Time earliestZipTime() { return juce::Time (1980, 0, 1, 0, 0); }

bool add (juce::ZipFile::Builder& builder, const juce::File& file, const juce::String& path)
{
    const auto earliest = earliestZipTime();
    if (file.getLastModificationTime() >= earliest)
    {
        builder.addFile (file, 0, path);
        return true;
    }
    auto stream = std::make_unique<juce::FileInputStream> (file);
    if (! stream->openedOk())
        return false;
    builder.addEntry (stream.release(), 0, path, earliest);
    return true;
}
// Every file below the folder, listed by raw names (the user and other
// programs write into a data folder), subfolders after the files, the
// program's own temporary files left out. A name
// that is not UTF-8 cannot be an entry: an archive holding one is refused
// whole when it is read back, so such a file stays out, with a log line.
bool addFolder (juce::ZipFile::Builder& builder, const juce::File& folder, const juce::String& prefix, int& added)
{
    bool readable = true;
    const auto listing = FolderListing::of (folder);
    for (const auto& e : listing.entries)
        if (! e.named())
            juce::Logger::writeToLog ("\tLeaving out of the archive what has a name that is not UTF-8: "
                                      + OutsideText::forLog (prefix + e.shown()));
    // A temporary file a killed write left is no file of the setup's.
    for (const auto& f : listing.named (folder, FolderListing::Kind::file))
    {
        if (AtomicFile::isTemporaryName (f.getFileName().toStdString()))
        {
            juce::Logger::writeToLog ("\tLeaving out of the archive a temporary file an interrupted write left: "
                                      + OutsideText::forLog (prefix + f.getFileName()));
            continue;
        }
        readable = add (builder, f, prefix + f.getFileName()) && readable;
        ++added;
    }
    // Links to folders are not followed: one could lead back up the tree.
    for (const auto& e : listing.entries)
        if (e.named() && e.kind == FolderListing::Kind::folder && ! e.link)
            readable = addFolder (builder, FolderListing::childFile (folder, e.name), prefix + e.name + "/", added) && readable;
    return readable;
}
} // namespace

bool write (const juce::File& setupFile, const juce::File& logFile, const juce::File& archive, DiskFailure* failure)
{
    juce::ZipFile::Builder builder;
    bool readable = add (builder, setupFile, setupFile.getFileName());

    const juce::File setupFolder = setupFile.getParentDirectory();
    const juce::File dataFolder (SetupPaths::dataFolderOf (setupFile.getFullPathName()));
    if (dataFolder.isDirectory())
    {
        int added = 0;
        readable = addFolder (builder, dataFolder, dataFolder.getFileName() + "/", added) && readable;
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
                      "rnx4.log", juce::jmax (logFile.getLastModificationTime(), earliestZipTime()));

    archive.deleteFile();
    // The builder reads each file as it writes it and fails on one it cannot read.
    const bool written = logRead && readable
                         && AtomicFile::write (
                             archive, [&builder] (juce::OutputStream& out) { return builder.writeToStream (out, nullptr); },
                             0644, AtomicFile::Links::follow, failure);
    return written && archive.existsAsFile();
}
} // namespace SetupArchive
