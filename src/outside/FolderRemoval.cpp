#include "FolderRemoval.h"
#include "FolderListing.h"
#include "OutsideText.h"

#include <cerrno>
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

// The entry `name` of the folder open at `parentFd` (`path` for a person),
// removed as it stands: a file or a link unlinked, a folder opened through
// its parent without following a link, emptied the same way and removed.
// True when nothing stands at the name afterwards.
bool removeInto (int parentFd, const std::string& name, const std::string& path, FolderRemoval::Outcome& outcome)
{
    const auto unlinked = [&] {
        if (::unlinkat (parentFd, name.c_str(), 0) == 0 || errno == ENOENT)
            return true;
        stays (outcome, path);
        return false;
    };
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
    bool insideStayed = false;
    for (const auto& e : FolderListing::ofOpened (fd).entries)
        if (! removeInto (fd, e.raw, FolderListing::child (path, e.raw), outcome))
            insideStayed = true;
    ::close (fd);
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
    juce::Logger::writeToLog ("\t" + what + " could not be removed entirely; these stay: "
                              + OutsideText::forLog (stayedText().replace ("\n", "; "), 2000));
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

FolderRemoval::Outcome FolderRemoval::remove (const std::string& path)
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
    removeInto (parentFd, name, path, outcome);
    ::close (parentFd);
    return outcome;
}

FolderRemoval::Outcome FolderRemoval::removeIn (int folderFd, const std::string& name, const std::string& path)
{
    Outcome outcome;
    if (folderFd < 0 || name.empty() || name == "." || name == ".." || name.find ('/') != std::string::npos)
        stays (outcome, path);
    else
        removeInto (folderFd, name, path, outcome);
    return outcome;
}

FolderRemoval::Outcome FolderRemoval::remove (const juce::File& fileOrFolder)
{
    if (fileOrFolder == juce::File())
        return remove (std::string());
    return remove (FolderListing::pathOf (fileOrFolder));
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
