#include "CloudResultArchive.h"

#include "controller/NameRules.h"
#include "outside/FolderListing.h"
#include "outside/OutsideFile.h"
#include "outside/OutsideText.h"
#include "outside/OwnFolder.h"

namespace
{
bool isExecutableOrSpecial (const juce::ZipFile::ZipEntry& entry)
{
    // The upper half holds the Unix mode where the maker wrote one.
    const auto mode = entry.externalFileAttributes >> 16;
    if (mode == 0)
        return false;
    const auto type = mode & 0170000u;
    return (type != 0 && type != 0100000u) || (mode & 0111u) != 0;
}

// The bytes of entry `index` (its size within the caps already checked).
bool readEntry (juce::ZipFile& zip, int index, juce::MemoryBlock& bytes)
{
    std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (index));
    if (in == nullptr)
        return false;
    const auto size = (size_t) zip.getEntry (index)->uncompressedSize;
    bytes.setSize (0);
    return in->readIntoMemoryBlock (bytes) == size && bytes.getSize() == size;
}

// A name listed twice is one file when both entries hold the same bytes.
bool sameBytes (juce::ZipFile& zip, int first, int second)
{
    if (zip.getEntry (first)->uncompressedSize != zip.getEntry (second)->uncompressedSize)
        return false;
    juce::MemoryBlock a, b;
    return readEntry (zip, first, a) && readEntry (zip, second, b) && a == b;
}
} // namespace

void CloudResultArchive::removeLeftovers (const juce::File& workFolder)
{
    // The folder holds copies of results that were moved or given up: never
    // the only copy of anything. Only a folder the program marked as its own
    // goes, and of it only what the program put there.
    const auto folderPath = FolderListing::pathOf (workFolder);
    for (const auto& e : FolderListing::of (folderPath).entries)
        if (isOwnNumberedName (e.raw, kExtractFolderName))
            OwnFolder::remove (FolderListing::child (folderPath, e.raw), "The result archive's unpack folder left by an earlier run");
}

ArchiveLimits CloudResultArchive::limits()
{
    ArchiveLimits caps;
    caps.maxArchiveBytes = juce::int64 (256) << 20;
    caps.maxTotalBytes = juce::int64 (256) << 20;
    caps.maxEntryBytes = juce::int64 (64) << 20;
    caps.maxEntries = 1000;
    return caps;
}

bool CloudResultArchive::isAcceptedName (const juce::String& name)
{
    // The raw bytes first: every test below reads decoded characters, and the
    // framework decodes an overlong "t" as a "t", so "tornx.json" spelled
    // with overlong letters would pass them and become a file under its raw
    // bytes, which every later listing of the folder writes past its buffer.
    if (! OutsideText::isStrictUtf8 (name))
        return false;
    if (name.isEmpty() || name.length() > 128 || name.startsWithChar ('.'))
        return false;
    if (! name.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_."))
        return false;
    const auto lower = name.toLowerCase();
    for (auto* kind : { ".json", ".txt", ".tt", ".gra", ".gtd" })
        if (lower.endsWith (kind) && lower.length() > (int) strlen (kind))
            return true;
    return false;
}

CloudResultArchive::Outcome CloudResultArchive::extract (const juce::File& archive, const juce::File& workFolder,
                                                         const juce::StringArray& wanted, juce::StringArray& names,
                                                         const ArchiveLimits& caps)
{
    names.clear();
    if (! archive.existsAsFile())
        return Outcome::unreadable;
    if (archive.getSize() > caps.maxArchiveBytes)
        return Outcome::tooLarge;
    juce::ZipFile zip (OutsideFile::open (archive).release(), true);   // a FIFO is refused, not waited on
    if (zip.getNumEntries() == 0)
        return Outcome::unreadable;
    if (! CloudSetupArchive::withinLimits (zip, caps))
        return Outcome::tooLarge;
    // Every entry is checked; only the wanted ones are taken, each name once.
    juce::StringArray listed;
    juce::Array<int> taken;
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto* entry = zip.getEntry (i);
        // The name before anything compares it (the wanted list and the names
        // seen compare decoded text).
        if (! isAcceptedName (entry->filename) || entry->isSymbolicLink || isExecutableOrSpecial (*entry))
            return Outcome::refused;
        if (const auto earlier = listed.indexOf (entry->filename); earlier >= 0)
        {
            if (! sameBytes (zip, earlier, i))
                return Outcome::refused;   // which of the two would be the result?
        }
        else if (wanted.contains (entry->filename))
            taken.add (i);
        listed.add (entry->filename);
    }
    if (taken.isEmpty())
        return Outcome::extracted;

    removeLeftovers (workFolder);
    if (! workFolder.isDirectory())
        return Outcome::failed;
    const auto temporaryPath = OwnFolder::make (workFolder, kExtractFolderName);
    if (temporaryPath.empty())
        return Outcome::failed;
    const juce::File temporary (juce::String::fromUTF8 (temporaryPath.data(), (int) temporaryPath.size()));
    auto outcome = Outcome::extracted;
    for (int i = 0; i < taken.size() && outcome == Outcome::extracted; ++i)
    {
        const auto name = zip.getEntry (taken[i])->filename;
        if (! OwnFolder::note (temporaryPath, name.toStdString()))
            outcome = Outcome::failed;
        else if (! CloudSetupArchive::writeEntry (zip, taken[i], temporary.getChildFile (name)))
            outcome = Outcome::unreadable;
    }
    // A rename replaces whatever stood at the name (a link included) rather
    // than writing through it.
    for (int i = 0; i < taken.size() && outcome == Outcome::extracted; ++i)
    {
        const auto name = zip.getEntry (taken[i])->filename;
        if (temporary.getChildFile (name).moveFileTo (workFolder.getChildFile (name)))
            names.add (name);
        else
            outcome = Outcome::failed;
    }
    OwnFolder::remove (temporaryPath, "The result archive's unpack folder");
    if (outcome != Outcome::extracted)
    {
        // Nothing of an archive that did not come out whole stays.
        for (const auto& name : names)
            workFolder.getChildFile (name).deleteFile();
        names.clear();
    }
    return outcome;
}
