#include "CloudSetupArchive.h"

#include "controller/AtomicFile.h"
#include "controller/NameRules.h"
#include "outside/FolderListing.h"
#include "outside/OutsideFile.h"
#include "outside/OutsideText.h"
#include "outside/OwnFolder.h"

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

// An entry's file below the folder, each element joined by its bytes: the
// setup entry "~a.kvo" is that name in the folder, never a home folder.
juce::File entryFile (const juce::File& folder, const juce::String& entry)
{
    auto file = folder;
    for (const auto& element : juce::StringArray::fromTokens (entry, "/", ""))
        if (file != juce::File())
            file = FolderListing::childFile (file, element);
    return file;
}

bool standsAt (const std::string& path)
{
    struct stat st {};
    return ::lstat (path.c_str(), &st) == 0;
}

bool renamedRaw (const std::string& from, const std::string& to)
{
    return ::rename (from.c_str(), to.c_str()) == 0;
}

juce::String shownPath (const std::string& path)
{
    return OutsideText::replacingMalformed (path.data(), path.size());
}

// Moves an unpack folder that holds a local setup out of the leftovers'
// names, so that no later unpack removes it; the path it is at afterwards.
juce::String keep (const juce::File& setupFolder, const std::string& path)
{
    const auto kept = setupFolder.getNonexistentChildFile (CloudSetupArchive::kKeptFolderName, "", false);
    return renamedRaw (path, FolderListing::pathOf (kept)) ? kept.getFullPathName() : shownPath (path);
}

// What the marker of a replace says.
struct Marker
{
    juce::String name;
    bool withData = false;                   // the archive brings "_N"
    bool hadFile = false, hadData = false;   // the local "N.kvo" and "_N" were there
};

juce::String markerText (const Marker& m)
{
    return m.name + "\n" + (m.withData ? "data" : "none") + "\n" + (m.hadFile ? "file" : "nofile") + "\n"
           + (m.hadData ? "folder" : "nofolder") + "\n";
}

// Rolls back the replace the unpack folder at `unpacked` began: the
// archive's files that were put in place go back into it, then the local
// files put aside come back to their places. True when nothing of the
// user's stays in the folder; `movedBack` when anything came back.
bool rollBack (const std::string& folderPath, const std::string& unpacked, const Marker& marker, bool& movedBack)
{
    const auto name = marker.name.toStdString();
    const auto setupFile = FolderListing::child (folderPath, name + ".kvo");
    const auto dataFolder = FolderListing::child (folderPath, "_" + name);
    // A rename is whole: the archive's file is either still in the unpack
    // folder or the one in place, never both. The one in place is taken only
    // while the user's is aside (or the user had none): once the user's came
    // back, the one in place is the user's.
    const auto cloudFile = FolderListing::child (unpacked, name + ".kvo");
    const auto cloudData = FolderListing::child (unpacked, "_" + name);
    const auto asideFile = FolderListing::child (unpacked, CloudSetupArchive::kAsideSetupName);
    const auto asideData = FolderListing::child (unpacked, CloudSetupArchive::kAsideDataName);
    if (! standsAt (cloudFile) && standsAt (setupFile) && (! marker.hadFile || standsAt (asideFile))
        && ! renamedRaw (setupFile, cloudFile))
    {
        juce::Logger::writeToLog ("\tCannot take the unpacked " + shownPath (setupFile) + " back");
        return false;
    }
    if (marker.withData && ! standsAt (cloudData) && standsAt (dataFolder) && (! marker.hadData || standsAt (asideData))
        && ! renamedRaw (dataFolder, cloudData))
    {
        juce::Logger::writeToLog ("\tCannot take the unpacked " + shownPath (dataFolder) + " back");
        return false;
    }
    bool back = true;
    const std::pair<std::string, std::string> aside[] { { asideFile, setupFile }, { asideData, dataFolder } };
    for (const auto& [from, place] : aside)
    {
        if (! standsAt (from))
            continue;
        // A rename would replace whatever took the place meanwhile.
        if (standsAt (place) || ! renamedRaw (from, place))
        {
            juce::Logger::writeToLog ("\tCannot put the local " + shownPath (place) + " back from " + shownPath (from));
            back = false;
        }
        else
            movedBack = true;
    }
    return back;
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
                                                      const juce::File& setupFolder, const Limits& limits,
                                                      Leftovers* leftovers, const StepReached& reached)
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
    auto found = recover (setupFolder);
    const auto tell = [&] {
        if (leftovers != nullptr)
            *leftovers = found;
    };
    // Marked as the program's own, with every name it may put there noted
    // before any is written: a later removal takes only those.
    const auto temporaryPath = OwnFolder::make (setupFolder, kUnpackFolderName);
    bool noted = ! temporaryPath.empty();
    const auto setupName = name.toStdString();
    for (const auto& own : { setupName + ".kvo", "_" + setupName, std::string (kAsideSetupName), std::string (kAsideDataName),
                             std::string ("discarded") + kAsideSetupName, std::string ("discarded") + kAsideDataName,
                             std::string (kReplacingName), std::string (kReplacedName) })
        noted = noted && OwnFolder::note (temporaryPath, own);
    if (! noted)
    {
        if (! temporaryPath.empty())
            OwnFolder::remove (temporaryPath, "The unpack folder");
        tell();
        return Outcome::failed;
    }
    const juce::File temporary (juce::String::fromUTF8 (temporaryPath.data(), (int) temporaryPath.size()));

    bool whole = true;
    for (int index : wanted)
    {
        const auto written = entryFile (temporary, zip.getEntry (index)->filename);
        if (! written.isAChildOf (temporary) || ! writeEntry (zip, index, written))
        {
            whole = false;
            break;
        }
    }
    if (whole && reached != nullptr)
        reached (Step::written);

    bool asideStays = false;
    const bool replaced = whole && replaceSetup (temporary, name, setupFolder, asideStays, reached);
    if (asideStays)
    {
        // The user's own setup is in there: out of the leftovers' names, so
        // that no later unpack removes it, and the user is told where.
        const auto kept = keep (setupFolder, FolderListing::pathOf (temporary));
        juce::Logger::writeToLog ("\tThe local setup could not be put back; it stays in " + kept);
        found.kept.add (kept);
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
        if (replaced && reached != nullptr)
            reached (Step::discarded);
        OwnFolder::remove (temporaryPath, "The unpack folder");
    }
    tell();
    if (! whole)
        return Outcome::unreadable;
    return replaced ? Outcome::unpacked : Outcome::failed;
}

CloudSetupArchive::Leftovers CloudSetupArchive::recover (const juce::File& setupFolder)
{
    Leftovers found;
    const auto folderPath = FolderListing::pathOf (setupFolder);
    for (const auto& e : FolderListing::of (folderPath).entries)
    {
        const auto path = FolderListing::child (folderPath, e.raw);
        if (isOwnNumberedName (e.raw, kKeptFolderName))
        {
            found.keptBefore.add (shownPath (path));
            continue;
        }
        if (! isOwnNumberedName (e.raw, kUnpackFolderName))
            continue;

        // Only a folder the program marked as its own is rolled back or
        // removed. One of the same name without the mark (a link, a folder
        // of someone else's, an earlier version's) is left as it stands;
        // a setup under the aside names in it is told as kept there.
        if (! OwnFolder::carriesMark (path))
        {
            if (! e.link && (standsAt (FolderListing::child (path, kAsideSetupName)) || standsAt (FolderListing::child (path, kAsideDataName))))
            {
                juce::Logger::writeToLog ("\tA local setup put aside by an earlier unpack stays in " + shownPath (path));
                found.kept.add (shownPath (path));
            }
            else
                juce::Logger::writeToLog ("\tA folder named like an unpack folder has no mark of the program's; it is left alone: "
                                          + shownPath (path));
            continue;
        }

        // The replace ended: what was put aside is given up with the folder.
        if (standsAt (FolderListing::child (path, kReplacedName)))
        {
            OwnFolder::remove (path, "The unpack folder left by an earlier unpack");
            continue;
        }
        // The replace began and did not end: rolled back.
        juce::String marker;
        const juce::File markerFile (shownPath (FolderListing::child (path, kReplacingName)));
        if (OutsideFile::readText (markerFile, marker, 4096).wasOk())
        {
            const auto lines = juce::StringArray::fromLines (marker);
            const Marker said { lines[0], lines[1] == "data", lines[2] == "file", lines[3] == "folder" };
            if (isSafeName (said.name))
            {
                bool movedBack = false;
                if (rollBack (folderPath, path, said, movedBack))
                {
                    const auto setupFile = shownPath (FolderListing::child (folderPath, said.name.toStdString() + ".kvo"));
                    juce::Logger::writeToLog ("\tAn unpack that did not end was rolled back; the local setup is in its place again: "
                                              + setupFile);
                    if (movedBack)
                        found.restored.add (setupFile);
                    OwnFolder::remove (path, "The unpack folder left by an earlier unpack");
                    continue;
                }
            }
        }
        // Still under the aside names, the local setup is the user's: kept.
        if (standsAt (FolderListing::child (path, kAsideSetupName)) || standsAt (FolderListing::child (path, kAsideDataName)))
        {
            const auto kept = keep (setupFolder, path);
            juce::Logger::writeToLog ("\tA local setup put aside by an earlier unpack stays in " + kept);
            found.kept.add (kept);
            continue;
        }
        OwnFolder::remove (path, "The unpack folder left by an earlier unpack");
    }
    return found;
}

juce::String CloudSetupArchive::Leftovers::text (bool withKeptBefore) const
{
    juce::StringArray parts;
    if (! restored.isEmpty())
        parts.add (TRANS ("An earlier Open from Cloud did not end. Your own setup was put back in its place, and the "
                          "incomplete copy from the Cloud was removed:")
                   + "\n" + restored.joinIntoString ("\n"));
    auto folders = kept;
    if (withKeptBefore)
        folders.addArray (keptBefore);
    if (! folders.isEmpty())
        parts.add (TRANS ("A setup of yours that an Open from Cloud had put aside could not be put back in its place. "
                          "Nothing of it was deleted: its setup file and data folder are kept as #previous-setup "
                          "and #previous-data in this folder:")
                   + "\n" + folders.joinIntoString ("\n"));
    return parts.joinIntoString ("\n\n");
}

bool CloudSetupArchive::replaceSetup (const juce::File& unpacked, const juce::String& name,
                                      const juce::File& setupFolder, bool& asideStays, const StepReached& reached)
{
    const auto step = [&reached] (Step s) {
        if (reached != nullptr)
            reached (s);
    };
    // By the name's bytes: a setup "~a" is "~a.kvo" and "_~a" in its folder.
    const auto setupFile = FolderListing::childFile (setupFolder, name + ".kvo");
    const auto dataFolder = FolderListing::childFile (setupFolder, "_" + name);
    if (setupFile == juce::File() || dataFolder == juce::File())
        return false;

    // The marker first: whatever stops the replace from here on, the next
    // start or unpack knows whose files stand where.
    const auto newFile = FolderListing::childFile (unpacked, name + ".kvo");
    const auto newData = FolderListing::childFile (unpacked, "_" + name);
    const auto marker = unpacked.getChildFile (kReplacingName);
    const bool hadFile = setupFile.exists(), hadData = dataFolder.exists();
    const auto text = markerText ({ name, newData.isDirectory(), hadFile, hadData });
    if (! AtomicFile::write (marker, [&text] (juce::OutputStream& out) { return out.writeText (text, false, false, nullptr); }))
    {
        juce::Logger::writeToLog ("\tCannot write " + marker.getFullPathName());
        return false;
    }
    step (Step::marked);

    // The old files step aside first and come back when the new ones cannot
    // be put in place. Beside the archive's own "N.kvo" and "_N": names of a
    // form neither can take, whatever N is.
    const auto asideFile = unpacked.getChildFile (kAsideSetupName);
    const auto asideData = unpacked.getChildFile (kAsideDataName);
    const bool fileAside = ! hadFile || setupFile.moveFileTo (asideFile);
    if (fileAside)
        step (Step::setupAside);
    if (! fileAside || (hadData && ! dataFolder.moveFileTo (asideData)))
    {
        if (asideFile.exists() && ! asideFile.moveFileTo (setupFile))
            asideStays = true;
        return false;
    }
    step (Step::dataAside);

    bool ok = newFile.moveFileTo (setupFile);
    const bool filePlaced = ok;
    if (ok)
        step (Step::setupPlaced);
    if (ok && newData.isDirectory())
        ok = newData.moveFileTo (dataFolder);
    if (ok)
    {
        step (Step::dataPlaced);
        // The replace has ended. A marker that still said it had not would
        // have the next start take the archive's files for an unfinished
        // replace's while the local ones are given up: then they are kept.
        if (! marker.moveFileTo (unpacked.getChildFile (kReplacedName)) && ! marker.deleteFile())
        {
            juce::Logger::writeToLog ("\tCannot mark the replace as ended in " + unpacked.getFullPathName());
            asideStays = hadFile || hadData;
        }
        step (Step::finished);
    }
    else
    {
        // What of the archive was put in place goes (its data folder never
        // was: what stands at that name is someone else's); the old files
        // come back where their places are free.
        if (filePlaced && ! setupFile.deleteFile())
            juce::Logger::writeToLog ("\tCannot remove the unpacked " + setupFile.getFullPathName());
        if (hadFile && ! asideFile.moveFileTo (setupFile))
            asideStays = true;
        if (hadData && ! asideData.moveFileTo (dataFolder))
            asideStays = true;
        if (! asideStays)
            step (Step::putBack);
        // Put back: the marker no longer says whose files stand where.
        if (! asideStays && ! marker.deleteFile())
            juce::Logger::writeToLog ("\tCannot remove " + marker.getFullPathName());
    }
    return ok;
}
