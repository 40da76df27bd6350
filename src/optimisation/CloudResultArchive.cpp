#include "CloudResultArchive.h"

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
} // namespace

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
                                                         juce::StringArray& names, const ArchiveLimits& caps)
{
    names.clear();
    if (! archive.existsAsFile())
        return Outcome::unreadable;
    if (archive.getSize() > caps.maxArchiveBytes)
        return Outcome::tooLarge;
    juce::ZipFile zip (archive);
    if (zip.getNumEntries() == 0)
        return Outcome::unreadable;
    if (! CloudSetupArchive::withinLimits (zip, caps))
        return Outcome::tooLarge;
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto* entry = zip.getEntry (i);
        if (entry->isSymbolicLink || isExecutableOrSpecial (*entry) || ! isAcceptedName (entry->filename)
            || names.contains (entry->filename))
        {
            names.clear();
            return Outcome::refused;
        }
        names.add (entry->filename);
    }

    const auto temporary = workFolder.getNonexistentChildFile (".cloud-result", "", false);
    if (! workFolder.isDirectory() || ! temporary.createDirectory())
    {
        names.clear();
        return Outcome::failed;
    }
    auto outcome = Outcome::extracted;
    for (int i = 0; i < zip.getNumEntries() && outcome == Outcome::extracted; ++i)
        if (! CloudSetupArchive::writeEntry (zip, i, temporary.getChildFile (zip.getEntry (i)->filename)))
            outcome = Outcome::unreadable;
    // A rename replaces whatever stood at the name (a link included) rather
    // than writing through it.
    for (int i = 0; i < names.size() && outcome == Outcome::extracted; ++i)
        if (! temporary.getChildFile (names[i]).moveFileTo (workFolder.getChildFile (names[i])))
            outcome = Outcome::failed;
    temporary.deleteRecursively();
    if (outcome != Outcome::extracted)
        names.clear();
    return outcome;
}
