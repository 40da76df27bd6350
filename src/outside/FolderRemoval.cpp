#include "FolderRemoval.h"
#include "FolderListing.h"
#include "OutsideText.h"

#include <cerrno>
#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
std::function<void (const std::string&)>& openingHook()
{
    static std::function<void (const std::string&)> hook;
    return hook;
}

void stays (FolderRemoval::Outcome& outcome, const std::string& path)
{
    if (outcome.stayed.size() < FolderRemoval::Outcome::kListed)
        outcome.stayed.push_back (path);
    ++outcome.stayedCount;
}

// The names in the folder open at `fd` (left open) as the file system holds
// them, each with whether it was a folder when listed (DT_UNKNOWN: looked up
// at its removal). No stat and no text per name: a removal needs neither, and
// a folder of thousands of files must not cost several calls each. Read
// whole before anything is removed (removing while reading may skip names).
struct Name
{
    std::string raw;
    bool folder;   // or unknown
};

bool listNames (int fd, std::vector<Name>& names)
{
    const int own = ::fcntl (fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0)
        return false;
    DIR* dir = ::fdopendir (own);
    if (dir == nullptr)
    {
        ::close (own);
        return false;
    }
    ::rewinddir (dir);
    while (const dirent* d = ::readdir (dir))
    {
        const char* n = d->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
            continue;
        names.push_back ({ n, d->d_type == DT_DIR || d->d_type == DT_UNKNOWN });
    }
    ::closedir (dir);
    // In byte order, as a listing shows them: what stayed is told by its
    // first paths, the same on every file system.
    std::sort (names.begin(), names.end(), [] (const Name& a, const Name& b) { return a.raw < b.raw; });
    return true;
}

// The entry `name` of the folder open at `parentFd` (`path` for a person),
// removed as it stands: a file or a link unlinked, a folder opened through
// its parent without following a link, emptied the same way and removed.
// `maybeFolder` false: listed as no folder, so it is unlinked first (one call,
// as most names are files); a folder that took its place meanwhile refuses
// that (EISDIR) and is emptied as any. True when nothing stands at the name
// afterwards; a removal stopped (`stop`) leaves the rest where it stands.
bool removeInto (int parentFd, const std::string& name, bool maybeFolder, const std::string& path,
                 FolderRemoval::Outcome& outcome, const std::function<bool()>& stop)
{
    const auto unlinked = [&] {
        if (::unlinkat (parentFd, name.c_str(), 0) == 0 || errno == ENOENT)
            return true;
        stays (outcome, path);
        return false;
    };
    if (! maybeFolder)
    {
        if (::unlinkat (parentFd, name.c_str(), 0) == 0 || errno == ENOENT)
            return true;
        if (errno != EISDIR && errno != EPERM)
        {
            stays (outcome, path);
            return false;
        }
    }
    struct stat st {};
    if (::fstatat (parentFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    {
        if (errno == ENOENT)
            return true;
        stays (outcome, path);
        return false;
    }
    if (! S_ISDIR (st.st_mode))
        return unlinked();

    if (openingHook())
        openingHook() (path);
    const int fd = ::openat (parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
    {
        // Replaced by a link or a file since it was looked at: that goes, as
        // it stands, never what a link leads to.
        if (errno == ELOOP || errno == ENOTDIR)
            return unlinked();
        if (errno == ENOENT)
            return true;
        stays (outcome, path);
        return false;
    }
    std::vector<Name> names;
    if (! listNames (fd, names))
    {
        ::close (fd);
        stays (outcome, path);
        return false;
    }
    bool insideStayed = false;
    for (const auto& e : names)
    {
        if (stop && stop())
        {
            outcome.stopped = true;
            insideStayed = true;
            break;
        }
        if (! removeInto (fd, e.raw, e.folder, FolderListing::child (path, e.raw), outcome, stop))
            insideStayed = true;
    }
    ::close (fd);
    if (outcome.stopped)
        return false;
    if (::unlinkat (parentFd, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT)
        return true;
    // A folder that stays only because something inside it did is told by
    // what stayed inside; one that could not be listed or removed, by itself.
    if (! insideStayed)
        stays (outcome, path);
    return false;
}
} // namespace

juce::String FolderRemoval::Outcome::stayedText() const
{
    juce::StringArray lines;
    for (const auto& path : stayed)
        lines.add (OutsideText::replacingMalformed (path.data(), path.size()));
    if (stayedCount > stayed.size())
        lines.add (TRANS ("... and %d more").replace ("%d", juce::String ((juce::int64) (stayedCount - stayed.size()))));
    return lines.joinIntoString ("\n");
}

bool FolderRemoval::Outcome::logged (const juce::String& what) const
{
    if (removed())
        return true;
    // A removal stopped before it met anything it could not remove has
    // listed nothing: the folder stays as the removal left it.
    const auto stays = stayedText();
    juce::Logger::writeToLog ("\t" + what + " could not be removed entirely"
                              + (stopped ? juce::String (" (the removal was stopped)") : juce::String())
                              + (stays.isEmpty() ? juce::String ("; what it had not reached stays")
                                                 : "; these stay: " + OutsideText::forLog (stays.replace ("\n", "; "), 2000)));
    return false;
}

int FolderRemoval::openParent (const std::string& path, std::string& name)
{
    auto end = path.size();
    while (end > 1 && path[end - 1] == '/')
        --end;
    const auto slash = path.rfind ('/', end - 1);
    name = path.substr (slash == std::string::npos ? 0 : slash + 1, slash == std::string::npos ? end : end - slash - 1);
    if (name.empty() || name == "." || name == ".." || name == "/")
    {
        errno = EINVAL;
        return -1;
    }
    const auto parent = slash == std::string::npos ? std::string (".") : slash == 0 ? std::string ("/") : path.substr (0, slash);
    return ::open (parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

FolderRemoval::Outcome FolderRemoval::remove (const std::string& path, const std::function<bool()>& stop)
{
    Outcome outcome;
    std::string name;
    const int parentFd = path.empty() ? -1 : openParent (path, name);
    if (parentFd < 0)
    {
        // Nothing stands where the folder above it is missing.
        if (path.empty() || errno != ENOENT)
            stays (outcome, path);
        return outcome;
    }
    removeInto (parentFd, name, true, path, outcome, stop);
    ::close (parentFd);
    return outcome;
}

FolderRemoval::Outcome FolderRemoval::removeIn (int folderFd, const std::string& name, const std::string& path)
{
    Outcome outcome;
    if (folderFd < 0 || name.empty() || name == "." || name == ".." || name.find ('/') != std::string::npos)
        stays (outcome, path);
    else
        removeInto (folderFd, name, true, path, outcome, {});
    return outcome;
}

FolderRemoval::Outcome FolderRemoval::remove (const juce::File& fileOrFolder, const std::function<bool()>& stop)
{
    if (fileOrFolder == juce::File())
        return remove (std::string(), stop);
    return remove (FolderListing::pathOf (fileOrFolder), stop);
}

bool FolderRemoval::removeAll (const std::string& path)
{
    return remove (path).removed();
}

bool FolderRemoval::removeAll (const juce::File& fileOrFolder)
{
    return remove (fileOrFolder).removed();
}

void FolderRemoval::onOpening (std::function<void (const std::string& path)> hook) { openingHook() = std::move (hook); }
