/*
 * Reads a folder into entries that keep each name's raw bytes, and matches and joins names by
 * bytes too. Listing by path and by open descriptor both hand a descriptor to one routine, which
 * owns it, reads it to the end, asks about each entry relative to that folder and sorts the
 * result. Text is made only from names that pass the strict UTF-8 check, so an empty `name` marks
 * an entry reachable only by `raw`. A filtered listing splits its pattern, tests the bytes and
 * joins what matched to the folder.
 */
#include "FolderListing.h"
#include "OutsideText.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Only the 26 ASCII capitals change. The bytes of a multi-byte UTF-8 character lie outside that
// range and are compared as they are.
char folded (char c, bool ignoreCase)
{
    return ignoreCase && c >= 'A' && c <= 'Z' ? (char) (c - 'A' + 'a') : c;
}

// "*.jpg" against "a.b.jpg": the star first takes nothing, then "a"; "." matches the first dot but
// "j" fails on "b", so the star grows to "a.b" and the rest matches to the end.
bool wildcardMatches (const char* p, const char* pEnd, const char* s, const char* sEnd, bool ignoreCase)
{
    // Greedy with one back-track point: linear in practice, never recursive.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (s < sEnd)
    {
        if (p < pEnd && (*p == '?' || folded (*p, ignoreCase) == folded (*s, ignoreCase)))
        {
            ++p;
            ++s;
        }
        else if (p < pEnd && *p == '*')
        {
            star = p++;
            resume = s;
        }
        else if (star != nullptr)
        {
            // The latest star takes one byte more, and the pattern behind it is tried again from
            // there.
            p = star + 1;
            s = ++resume;
        }
        else
            return false;
    }
    // Stars left at the end match an empty run: "a*" accepts "a".
    while (p < pEnd && *p == '*')
        ++p;
    return p == pEnd;
}

// Fills `link`, `size` and `modifiedMs` besides returning the kind. The first call looks at the
// name itself, the second at what it leads to. When the second fails (a link to nothing, or an
// entry removed since it was read) the entry stays in the listing as `other` with size and time 0.
FolderListing::Kind kindOf (int folderFd, FolderListing::Entry& e)
{
    const char* name = e.raw.c_str();
    struct stat st {};
    e.link = ::fstatat (folderFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK (st.st_mode);
    if (::fstatat (folderFd, name, &st, 0) != 0)
        return FolderListing::Kind::other;
    e.size = (juce::int64) st.st_size;
    // Whole milliseconds, the rest cut off: 12 s and 345678901 ns give 12345.
    e.modifiedMs = (juce::int64) st.st_mtim.tv_sec * 1000 + (juce::int64) st.st_mtim.tv_nsec / 1000000;
    if (S_ISREG (st.st_mode))
        return FolderListing::Kind::file;
    if (S_ISDIR (st.st_mode))
        return FolderListing::Kind::folder;
    return FolderListing::Kind::other;
}
} // namespace

juce::String FolderListing::Entry::shown() const
{
    return named() ? name : OutsideText::replacingMalformed (raw.data(), raw.size());
}

namespace
{
// Lists the folder open at `fd` and closes it.
FolderListing listAndClose (int fd)
{
    // `opened` is still false here, which is how a caller tells a folder that could not be read
    // from an empty one.
    FolderListing listing;
    if (fd < 0)
        return listing;
    // On success the stream owns `fd` and closedir closes it; on failure it is still ours to
    // close.
    DIR* dir = ::fdopendir (fd);
    if (dir == nullptr)
    {
        ::close (fd);
        return listing;
    }
    // A descriptor listed before (a copy of one) starts at its first entry.
    ::rewinddir (dir);
    listing.opened = true;
    while (const dirent* d = ::readdir (dir))
    {
        // Copied at once, because the next readdir may overwrite the record.
        const std::string raw (d->d_name);
        if (raw == "." || raw == "..")
            continue;
        FolderListing::Entry e;
        e.raw = raw;
        if (OutsideText::isStrictUtf8 (raw.data(), raw.size()))
            e.name = juce::String::fromUTF8 (raw.data(), (int) raw.size());
        // Needs `e.raw` set. Going through the open descriptor keeps the answers about this folder
        // even if its path is renamed or replaced meanwhile.
        e.kind = kindOf (::dirfd (dir), e);
        listing.entries.push_back (std::move (e));
    }
    ::closedir (dir);
    // The file system's order is its own: names give one that stays.
    std::sort (listing.entries.begin(), listing.entries.end(),
               [] (const FolderListing::Entry& a, const FolderListing::Entry& b) { return a.raw < b.raw; });
    return listing;
}
} // namespace

// O_DIRECTORY makes the open fail on anything but a folder; the -1 then becomes a listing that is
// not `opened`.
FolderListing FolderListing::of (const std::string& folderPath)
{
    return listAndClose (::open (folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// The copy is closed after the listing, the caller's descriptor is not. Both share one read
// position, so the caller's is moved as well.
FolderListing FolderListing::ofOpened (int folderFd)
{
    return folderFd < 0 ? FolderListing() : listAndClose (::fcntl (folderFd, F_DUPFD_CLOEXEC, 0));
}

FolderListing FolderListing::of (const juce::File& folder)
{
    if (folder == juce::File())
        return {};
    return of (pathOf (folder));
}

// Keeps the listing's byte order and compares case exactly. Entries without a text name are left
// out, since no File is made from them.
juce::Array<juce::File> FolderListing::named (const juce::File& folder, Kind kind, const juce::String& pattern) const
{
    juce::Array<juce::File> files;
    for (const auto& e : entries)
        if (e.named() && e.kind == kind && matches (e.raw, pattern))
            files.add (childFile (folder, e.name));
    return files;
}

bool FolderListing::matches (const std::string& raw, const juce::String& pattern, bool ignoreAsciiCase)
{
    return matchesAny (raw, patternsOf (pattern), ignoreAsciiCase);
}

// Spaces around a pattern are dropped: "*.wav; *.aif" gives "*.wav" and "*.aif". An empty piece,
// as in "*.wav;;*.aif", stays in the list but matches no entry, as it fits only an empty name.
std::vector<std::string> FolderListing::patternsOf (const juce::String& pattern)
{
    std::vector<std::string> patterns;
    for (const auto& p : juce::StringArray::fromTokens (pattern, ";", ""))
        patterns.push_back (p.trim().toStdString());
    return patterns;
}

bool FolderListing::matchesAny (const std::string& raw, const std::vector<std::string>& patterns, bool ignoreAsciiCase)
{
    for (const auto& bytes : patterns)
        if (wildcardMatches (bytes.data(), bytes.data() + bytes.size(), raw.data(), raw.data() + raw.size(), ignoreAsciiCase))
            return true;
    return false;
}

// A folder that ends in "/" gets no second one: "/" and "mnt" give "/mnt".
std::string FolderListing::child (const std::string& folderPath, const std::string& raw)
{
    if (! folderPath.empty() && folderPath.back() == '/')
        return folderPath + raw;
    return folderPath + "/" + raw;
}

juce::File FolderListing::childFile (const juce::File& folder, const juce::String& name)
{
    // Must come before the join: the File below is made without checking its path, so ".." or a
    // "/" in the name would lead out of the folder.
    if (folder == juce::File() || name.isEmpty() || name == "." || name == ".." || name.containsChar ('/'))
        return {};
    // Not the framework's constructor either: it reads a leading "~" too.
    return juce::File::createFileWithoutCheckingPath (child (pathOf (folder), name.toStdString()));
}

std::string FolderListing::pathOf (const juce::File& file)
{
    return file.getFullPathName().toStdString();
}
