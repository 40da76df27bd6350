#include "SetupPaths.h"

#include "AtomicFile.h"
#include "NameRules.h"
#include "outside/FolderListing.h"
#include "outside/OutsideFile.h"
#include "outside/OutsideText.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace SetupPaths
{
juce::String cleanPath (const juce::String& path)
{
    const int lastSeparator = path.lastIndexOfChar ('/');
    juce::String folder = lastSeparator >= 0 ? path.substring (0, lastSeparator) : juce::String();
    const juce::String fileName = lastSeparator >= 0 ? path.substring (lastSeparator + 1) : path;

    juce::String drive;
    if (folder.length() >= 2 && folder[1] == ':')
    {
        drive = folder.substring (0, 2);
        folder = folder.substring (2);
    }
    folder = drive + folder.removeCharacters ("\"#@,;:<>*^|?").substring (0, 1024);

    const int dot = fileName.lastIndexOfChar ('.');
    const juce::String base = dot >= 0 ? fileName.substring (0, dot) : fileName;
    const juce::String extension = dot >= 0 ? fileName.substring (dot) : juce::String();
    const juce::String name = base.trim() + extension;

    return folder + (folder.endsWithChar ('/') ? "" : "/") + name;
}

juce::String dataFolderOf (const juce::String& setupPath)
{
    const int lastSeparator = setupPath.lastIndexOfChar ('/');
    const juce::String folder = lastSeparator >= 0 ? setupPath.substring (0, lastSeparator) : juce::String();
    const juce::String fileName = lastSeparator >= 0 ? setupPath.substring (lastSeparator + 1) : setupPath;
    const int dot = fileName.lastIndexOfChar ('.');
    return folder + "/" + "_" + (dot >= 0 ? fileName.substring (0, dot) : fileName);
}

juce::File groupDataFolder (const juce::String& setupPath, const juce::String& groupName)
{
    if (! juce::File::isAbsolutePath (setupPath) || ! isValidName (groupName))
        return {};
    const juce::File base (dataFolderOf (setupPath));
    const auto folder = base.getChildFile (groupName);
    if (! folder.isAChildOf (base) || folder.getParentDirectory() != base || folder.isSymbolicLink())
        return {};
    return folder;
}

namespace
{
bool isFolder (const std::string& path)
{
    struct stat st {};
    return ::stat (path.c_str(), &st) == 0 && S_ISDIR (st.st_mode);
}

// A symbolic link carried as a link: what it names is not copied (a folder
// link followed could lead back into the folder being copied).
bool copyLink (const std::string& from, const std::string& to)
{
    std::vector<char> target (4096);
    const auto n = ::readlink (from.c_str(), target.data(), target.size());
    if (n <= 0 || (size_t) n >= target.size())
        return false;
    ::unlink (to.c_str());
    return ::symlink (std::string (target.data(), (size_t) n).c_str(), to.c_str()) == 0;
}

// `to` exists. Every entry of `from` by its raw name: files (a link to one:
// its content) first, then folders; a failed entry is noted and the rest go on.
bool copyEntries (const std::string& from, const std::string& to, const juce::String& shownFolder,
                  juce::StringArray& notCarried)
{
    const auto listing = FolderListing::of (from);
    if (! listing.opened)
    {
        notCarried.add (shownFolder.isEmpty() ? juce::String ("*") : shownFolder + "*");
        return false;
    }
    bool all = true;
    auto missed = [&] (const FolderListing::Entry& e) {
        notCarried.add (shownFolder + e.shown());
        all = false;
    };
    for (const auto& e : listing.entries)
        if (e.kind != FolderListing::Kind::folder
            && (e.kind != FolderListing::Kind::file
                || ! AtomicFile::copyRaw (FolderListing::child (from, e.raw), FolderListing::child (to, e.raw))))
            missed (e);
    for (const auto& e : listing.entries)
    {
        if (e.kind != FolderListing::Kind::folder)
            continue;
        const auto source = FolderListing::child (from, e.raw);
        const auto target = FolderListing::child (to, e.raw);
        if (e.link)
        {
            if (! copyLink (source, target))
                missed (e);
        }
        else if (::mkdir (target.c_str(), 0777) != 0 && ! (errno == EEXIST && isFolder (target)))
            missed (e);
        else
            all = copyEntries (source, target, shownFolder + e.shown() + "/", notCarried) && all;
    }
    return all;
}
} // namespace

bool duplicateFolder (const juce::File& from, const juce::File& to, juce::StringArray* notCarried)
{
    juce::StringArray missed;
    const auto done = [&] (bool all) {
        if (notCarried != nullptr)
            notCarried->addArray (missed);
        if (! all)
            juce::Logger::writeToLog ("Cannot doublicate " + to.getFullPathName() + " directory"
                                      + (missed.isEmpty() ? juce::String()
                                                          : ": " + OutsideText::forLog (missed.joinIntoString (", "))));
        return all;
    };
    if (! from.isDirectory())
        return true;
    if (to == from || to.isAChildOf (from) || ! to.createDirectory().wasOk())
        return done (false);
    return done (copyEntries (FolderListing::pathOf (from), FolderListing::pathOf (to), {}, missed));
}

juce::Result readRegularFile (const juce::File& file, juce::MemoryBlock& content)
{
    return OutsideFile::read (file, content, kMaxSetupBytes);
}
} // namespace SetupPaths
