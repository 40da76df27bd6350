#include "OwnFolder.h"

#include "outside/DescriptorWrite.h"
#include "outside/FolderListing.h"
#include "outside/FolderRemoval.h"
#include "outside/OutsideText.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr const char* kFirstLine = "rnx4 own working folder";
constexpr size_t kTokenDigits = 32;
constexpr size_t kMaxMarkBytes = size_t (16) << 20;   // far more names than any working folder holds

juce::String shown (const std::string& path)
{
    return OutsideText::replacingMalformed (path.data(), path.size());
}

std::string hexOf (const std::string& raw)
{
    static const char* digits = "0123456789abcdef";
    std::string hex;
    hex.reserve (raw.size() * 2);
    for (char c : raw)
    {
        const auto byte = static_cast<unsigned char> (c);
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}

int digitOf (char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The names the mark of the folder open at `dirFd` notes; false when there
// is no mark of the program's there (none, a link, not a regular file, not
// of its form).
bool readMark (int dirFd, std::set<std::string>& names)
{
    const int fd = ::openat (dirFd, OwnFolder::kMarkName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    std::string bytes;
    bool ok = ::fstat (fd, &st) == 0 && S_ISREG (st.st_mode) && (size_t) st.st_size <= kMaxMarkBytes;
    if (ok)
    {
        char buffer[65536];
        for (;;)
        {
            const auto n = ::read (fd, buffer, sizeof (buffer));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                ok = false;
            if (n <= 0)
                break;
            bytes.append (buffer, (size_t) n);
            if (bytes.size() > kMaxMarkBytes)
            {
                ok = false;
                break;
            }
        }
    }
    ::close (fd);
    if (! ok)
        return false;

    // "first line\n" token "\n" then one hex name a line, each line ended.
    const std::string first = std::string (kFirstLine) + "\n";
    if (bytes.compare (0, first.size(), first) != 0)
        return false;
    size_t at = first.size();
    const auto tokenEnd = bytes.find ('\n', at);
    if (tokenEnd == std::string::npos || tokenEnd - at != kTokenDigits)
        return false;
    for (size_t i = at; i < tokenEnd; ++i)
        if (digitOf (bytes[i]) < 0)
            return false;
    at = tokenEnd + 1;
    while (at < bytes.size())
    {
        const auto end = bytes.find ('\n', at);
        if (end == std::string::npos || (end - at) % 2 != 0 || end == at)
            return false;
        std::string raw;
        for (size_t i = at; i < end; i += 2)
        {
            const int high = digitOf (bytes[i]), low = digitOf (bytes[i + 1]);
            if (high < 0 || low < 0)
                return false;
            raw += static_cast<char> (high * 16 + low);
        }
        names.insert (raw);
        at = end + 1;
    }
    return true;
}

std::string newToken()
{
    std::random_device device;
    std::string token;
    static const char* digits = "0123456789abcdef";
    while (token.size() < kTokenDigits)
    {
        auto word = device();
        for (int i = 0; i < 8 && token.size() < kTokenDigits; ++i, word >>= 4)
            token += digits[word & 15];
    }
    return token;
}
} // namespace

std::string OwnFolder::make (const juce::File& parent, const char* baseName)
{
    const auto parentPath = FolderListing::pathOf (parent);
    std::string path;
    for (int n = 1; n < 10000 && path.empty(); ++n)
    {
        // The numbered names the framework's getNonexistentChildFile gives.
        const auto candidate = FolderListing::child (parentPath, n == 1 ? std::string (baseName)
                                                                         : std::string (baseName) + std::to_string (n));
        if (::mkdir (candidate.c_str(), 0777) == 0)
            path = candidate;
        else if (errno != EEXIST)
        {
            juce::Logger::writeToLog ("\tCannot create the folder " + shown (candidate) + ": " + juce::String (std::strerror (errno)));
            return {};
        }
    }
    if (path.empty())
        return {};
    // The folder is new and empty: the mark is the first thing in it.
    const auto markPath = FolderListing::child (path, kMarkName);
    const int fd = ::open (markPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    const bool written = fd >= 0 && DescriptorWrite::whole (fd, std::string (kFirstLine) + "\n" + newToken() + "\n") && ::fsync (fd) == 0;
    if (fd >= 0)
        ::close (fd);
    if (! written)
    {
        juce::Logger::writeToLog ("\tCannot mark the folder " + shown (path) + " as the program's own");
        ::unlink (markPath.c_str());
        ::rmdir (path.c_str());
        return {};
    }
    return path;
}

bool OwnFolder::note (const std::string& folder, const std::string& name)
{
    // A name of someone else's that is the mark's own (a group folder's file
    // mirrored into a results folder) would write over the mark.
    if (name == kMarkName || name.empty() || name == "." || name == "..")
    {
        juce::Logger::writeToLog ("\tThe name " + shown (name) + " cannot be put into the program's folder " + shown (folder));
        return false;
    }
    const auto markPath = FolderListing::child (folder, kMarkName);
    const int fd = ::open (markPath.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    const bool written = fd >= 0 && DescriptorWrite::whole (fd, hexOf (name) + "\n") && ::fsync (fd) == 0;
    if (fd >= 0)
        ::close (fd);
    if (! written)
        juce::Logger::writeToLog ("\tCannot note a name in the mark of " + shown (folder));
    return written;
}

bool OwnFolder::carriesMark (const std::string& folder)
{
    const int fd = ::open (folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::set<std::string> names;
    const bool marked = readMark (fd, names);
    ::close (fd);
    return marked;
}

bool OwnFolder::dropMark (const std::string& folder)
{
    return ::unlink (FolderListing::child (folder, kMarkName).c_str()) == 0 || errno == ENOENT;
}

OwnFolder::Removal OwnFolder::remove (const std::string& folder, const juce::String& what)
{
    Removal removal;
    // Reached through the folder above it, without following a link.
    std::string name;
    const int parentFd = FolderRemoval::openParent (folder, name);
    const int fd = parentFd < 0 ? -1 : ::openat (parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    std::set<std::string> names;
    removal.marked = fd >= 0 && readMark (fd, names);
    if (! removal.marked)
    {
        if (fd >= 0)
            ::close (fd);
        if (parentFd >= 0)
            ::close (parentFd);
        juce::Logger::writeToLog ("\t" + what + " has no mark of the program's; it is left alone: " + shown (folder));
        return removal;
    }
    // Everything below goes through the folder opened above (each folder by
    // its parent's descriptor, FolderRemoval::removeIn): a folder swapped for
    // a link meanwhile is not followed, and nothing needs /proc.
    FolderRemoval::Outcome stayed;
    const auto listing = FolderListing::ofOpened (fd);
    for (const auto& e : listing.entries)
    {
        if (e.raw == kMarkName)
            continue;
        if (names.count (e.raw) == 0)
        {
            removal.kept.push_back (e.raw);
            continue;
        }
        const auto outcome = FolderRemoval::removeIn (fd, e.raw, FolderListing::child (folder, e.raw));
        for (const auto& path : outcome.stayed)
            if (stayed.stayed.size() < FolderRemoval::Outcome::kListed)
                stayed.stayed.push_back (path);
        stayed.stayedCount += outcome.stayedCount;
    }
    const bool whole = stayed.logged (what);
    // The mark stays while any name it notes is still there (a folder that
    // could not be listed, a name that could not be removed): the next
    // clean-up still knows the folder for the program's.
    bool notedLeft = ! listing.opened;
    for (auto n = names.begin(); n != names.end() && ! notedLeft; ++n)
    {
        struct stat st {};
        notedLeft = ::fstatat (fd, n->c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
    }
    if (removal.kept.empty() && whole && ! notedLeft)
    {
        ::unlinkat (fd, kMarkName, 0);
        // The folder itself through the folder above it: still the one
        // opened (a folder of the same name put there meanwhile holds
        // something, and stays).
        struct stat opened {}, now {};
        if (::fstat (fd, &opened) == 0 && ::fstatat (parentFd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0
            && opened.st_dev == now.st_dev && opened.st_ino == now.st_ino)
            removal.removed = ::unlinkat (parentFd, name.c_str(), AT_REMOVEDIR) == 0;
    }
    ::close (fd);
    ::close (parentFd);
    if (! removal.kept.empty())
    {
        juce::StringArray kept;
        for (const auto& raw : removal.kept)
            kept.add (shown (FolderListing::child (folder, raw)));
        juce::Logger::writeToLog ("\t" + what + " holds what the program did not put there; it stays with them: "
                                  + shown (folder) + "\n\t\t" + kept.joinIntoString ("\n\t\t"));
    }
    else if (whole && ! removal.removed)
        juce::Logger::writeToLog ("\t" + what + " could not be removed: " + shown (folder));
    return removal;
}
