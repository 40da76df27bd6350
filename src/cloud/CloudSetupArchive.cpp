#include "CloudSetupArchive.h"

#include "controller/NameRules.h"
#include "outside/FolderListing.h"
#include "outside/FolderRemoval.h"
#include "outside/OutsideFile.h"
#include "outside/OutsideText.h"

#include <cstdio>
#include <sys/stat.h>

namespace
{
constexpr const char* kLogEntry = "rnx4.log";

// A relative path below the data folder: no empty, "." or ".." element.
bool isPlainRelativePath (const juce::String& rest)
{
    const auto elements = juce::StringArray::fromTokens (rest, "/", "");
    for (int i = 0; i < elements.size(); ++i)
    {
        const auto& e = elements[i];
        const bool lastOfFolder = i == elements.size() - 1 && e.isEmpty();   // "a/b/" names a folder
        if (lastOfFolder)
            continue;
        if (e.isEmpty() || e == "." || e == "..")
            return false;
    }
    return true;
}
} // namespace

bool CloudSetupArchive::isSafeName (const juce::String& name)
{
    // The raw bytes first, as for the entries: the tests below read decoded characters.
    if (! OutsideText::isStrictUtf8 (name))
        return false;
    if (name.isEmpty() || name.containsAnyOf ("/\\") || name.containsOnly (".") || name.getNumBytesAsUTF8() > (size_t) maxSetupNameBytes)
        return false;
    for (auto c : name)
        if (c < 0x20 || c == 0x7F)
            return false;
    return true;
}

CloudSetupArchive::Outcome CloudSetupArchive::checkEntries (juce::ZipFile& zip, const juce::String& name,
                                                            juce::Array<int>* wanted)
{
    if (zip.getNumEntries() == 0)
        return Outcome::unreadable;
    const auto setupEntry = name + ".kvo";
    const auto dataPrefix = "_" + name + "/";
    bool hasSetup = false;
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto* entry = zip.getEntry (i);
        const auto& n = entry->filename;
        // The name holds the archive's bytes as they are: one that is not
        // strict UTF-8 would reach the file system, whose listings the
        // framework sizes by decoded characters and fills with the raw bytes.
        if (entry->isSymbolicLink || ! OutsideText::isStrictUtf8 (n) || n.containsChar ('\\') || n.startsWithChar ('/')
            || n.containsChar (0))
            return Outcome::refused;
        if (n == kLogEntry)
            continue;
        if (n == setupEntry)
            hasSetup = true;
        else if (! n.startsWith (dataPrefix) || ! isPlainRelativePath (n.substring (dataPrefix.length())))
            return Outcome::refused;
        if (wanted != nullptr && ! n.endsWithChar ('/'))
            wanted->add (i);
    }
    return hasSetup ? Outcome::unpacked : Outcome::unreadable;
}

CloudSetupArchive::Outcome CloudSetupArchive::check (const juce::File& archive, const juce::String& name)
{
    if (! isSafeName (name) || ! archive.existsAsFile())
        return Outcome::refused;
    juce::ZipFile zip (OutsideFile::open (archive).release(), true);   // a FIFO is refused, not waited on
    return checkEntries (zip, name, nullptr);
}

bool CloudSetupArchive::withinLimits (juce::ZipFile& zip, const Limits& limits)
{
    if (zip.getNumEntries() > limits.maxEntries)
        return false;
    juce::int64 total = 0;
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto size = zip.getEntry (i)->uncompressedSize;
        if (size < 0 || size > limits.maxEntryBytes)
            return false;
        total += size;
        if (total > limits.maxTotalBytes)
            return false;
    }
    return true;
}

bool CloudSetupArchive::writeEntry (juce::ZipFile& zip, int index, const juce::File& target)
{
    const auto* entry = zip.getEntry (index);
    if (entry == nullptr || ! target.getParentDirectory().createDirectory().wasOk())
        return false;
    std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (index));
    if (in == nullptr)
        return false;

    const auto declared = entry->uncompressedSize;
    bool whole = false;
    {
        juce::FileOutputStream out (target, 65536);
        if (! out.openedOk() || ! out.truncate().wasOk())
            return false;
        // One byte more than declared is asked for: a lying entry shows itself
        // without being read to its end.
        juce::HeapBlock<char> buffer (65536);
        juce::int64 written = 0;
        while (written <= declared)
        {
            const auto want = (int) juce::jmin ((juce::int64) 65536, declared + 1 - written);
            const int n = in->read (buffer.get(), want);
            if (n <= 0)
                break;
            if (! out.write (buffer.get(), (size_t) n))
                break;
            written += n;
        }
        out.flush();
        whole = written == declared && ! out.getStatus().failed();
    }
    if (! whole)
        target.deleteFile();
    return whole;
}

CloudSetupArchive::Outcome CloudSetupArchive::unpack (const juce::File& archive, const juce::String& name,
                                                      const juce::File& setupFolder, const Limits& limits)
{
    if (! isSafeName (name))
        return Outcome::refused;
    if (! archive.existsAsFile())
        return Outcome::unreadable;
    juce::ZipFile zip (OutsideFile::open (archive).release(), true);   // a FIFO is refused, not waited on
    if (archive.getSize() > limits.maxArchiveBytes || ! withinLimits (zip, limits))
        return Outcome::tooLarge;
    juce::Array<int> wanted;
    if (const auto outcome = checkEntries (zip, name, &wanted); outcome != Outcome::unpacked)
        return outcome;

    // A private folder beside the setup files, so that the last step is a rename.
    removeLeftovers (setupFolder);
    const auto temporary = setupFolder.getNonexistentChildFile (kUnpackFolderName, "", false);
    if (! temporary.createDirectory())
        return Outcome::failed;

    bool whole = true;
    for (int index : wanted)
    {
        const auto written = temporary.getChildFile (zip.getEntry (index)->filename);
        if (! written.isAChildOf (temporary) || ! writeEntry (zip, index, written))
        {
            whole = false;
            break;
        }
    }

    bool asideStays = false;
    const bool replaced = whole && replaceSetup (temporary, name, setupFolder, asideStays);
    if (asideStays)
    {
        // The user's own setup is in there: out of the leftovers' names, so
        // that no later unpack removes it.
        const auto kept = setupFolder.getNonexistentChildFile (kKeptFolderName, "", false);
        juce::Logger::writeToLog ("\tThe local setup could not be put back; it stays in "
                                  + (temporary.moveFileTo (kept) ? kept : temporary).getFullPathName());
    }
    else
    {
        // The local files put aside are given up: under names of their own
        // first, so that what a failed removal leaves is never taken for a
        // setup put aside by an unpack that stopped midway.
        for (const char* aside : { kAsideSetupName, kAsideDataName })
        {
            const auto file = temporary.getChildFile (aside);
            if (file.exists() && ! file.moveFileTo (temporary.getChildFile (juce::String ("discarded") + aside)))
                juce::Logger::writeToLog ("\tCannot rename " + file.getFullPathName());
        }
        FolderRemoval::remove (temporary).logged ("The unpack folder");
    }
    if (! whole)
        return Outcome::unreadable;
    return replaced ? Outcome::unpacked : Outcome::failed;
}

void CloudSetupArchive::removeLeftovers (const juce::File& setupFolder)
{
    const auto folderPath = FolderListing::pathOf (setupFolder);
    for (const auto& e : FolderListing::of (folderPath).entries)
    {
        if (! isOwnNumberedName (e.raw, kUnpackFolderName))
            continue;
        const auto path = FolderListing::child (folderPath, e.raw);
        // Still under the aside names, the local setup is one an unpack
        // ended midway (the program stopped) left: the user's, kept.
        struct stat st {};
        if (::lstat (FolderListing::child (path, kAsideSetupName).c_str(), &st) == 0
            || ::lstat (FolderListing::child (path, kAsideDataName).c_str(), &st) == 0)
        {
            const auto kept = setupFolder.getNonexistentChildFile (kKeptFolderName, "", false);
            const bool moved = ::rename (path.c_str(), FolderListing::pathOf (kept).c_str()) == 0;
            juce::Logger::writeToLog ("\tA local setup put aside by an earlier unpack stays in "
                                      + (moved ? kept.getFullPathName() : OutsideText::forLog (e.shown())));
            continue;
        }
        FolderRemoval::remove (path).logged ("The unpack folder left by an earlier unpack");
    }
}

bool CloudSetupArchive::replaceSetup (const juce::File& unpacked, const juce::String& name,
                                      const juce::File& setupFolder, bool& asideStays)
{
    const auto setupFile = setupFolder.getChildFile (name + ".kvo");
    const auto dataFolder = setupFolder.getChildFile ("_" + name);
    if (setupFile.getParentDirectory() != setupFolder || dataFolder.getParentDirectory() != setupFolder)
        return false;

    // The old files step aside first and come back when the new ones cannot
    // be put in place. Beside the archive's own "N.kvo" and "_N": names of a
    // form neither can take, whatever N is.
    const auto asideFile = unpacked.getChildFile (kAsideSetupName);
    const auto asideData = unpacked.getChildFile (kAsideDataName);
    const bool hadFile = setupFile.exists(), hadData = dataFolder.exists();
    if ((hadFile && ! setupFile.moveFileTo (asideFile)) || (hadData && ! dataFolder.moveFileTo (asideData)))
    {
        if (asideFile.exists() && ! asideFile.moveFileTo (setupFile))
            asideStays = true;
        return false;
    }

    const auto newFile = unpacked.getChildFile (name + ".kvo");
    const auto newData = unpacked.getChildFile ("_" + name);
    bool ok = newFile.moveFileTo (setupFile);
    if (ok && newData.isDirectory())
        ok = newData.moveFileTo (dataFolder);
    if (! ok)
    {
        // What of the archive was put in place goes; the old files come back.
        if (! setupFile.deleteFile())
            juce::Logger::writeToLog ("\tCannot remove the unpacked " + setupFile.getFullPathName());
        FolderRemoval::remove (dataFolder).logged ("The unpacked data folder");
        if (hadFile && ! asideFile.moveFileTo (setupFile))
            asideStays = true;
        if (hadData && ! asideData.moveFileTo (dataFolder))
            asideStays = true;
    }
    return ok;
}
