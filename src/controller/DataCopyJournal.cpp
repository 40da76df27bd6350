#include "DataCopyJournal.h"

#include "AtomicFile.h"
#include "outside/FolderListing.h"
#include "outside/OutsideFile.h"
#include "outside/OutsideText.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// An entry holds NUL-ended fields: the purpose's word, the target, then one
// field per folder the copy made. No path holds a NUL.
constexpr const char* kEntryPrefix = "copy-";
// A copy of tens of thousands of files makes some hundreds of folders.
constexpr juce::int64 kMaxEntryBytes = 16 << 20;

std::mutex folderLock;
std::string& journalFolder()
{
    static std::string folder;
    return folder;
}

std::string currentFolder()
{
    std::lock_guard<std::mutex> g (folderLock);
    return journalFolder();
}

const char* wordOf (DataCopyJournal::Purpose p)
{
    switch (p)
    {
        case DataCopyJournal::Purpose::saveAs: return "save-as";
        case DataCopyJournal::Purpose::duplicate: return "duplicate";
        case DataCopyJournal::Purpose::rename: return "rename";
        case DataCopyJournal::Purpose::conversion: return "conversion";
    }
    return "";
}

bool purposeOf (const std::string& word, DataCopyJournal::Purpose& p)
{
    for (auto candidate : { DataCopyJournal::Purpose::saveAs, DataCopyJournal::Purpose::duplicate,
                            DataCopyJournal::Purpose::rename, DataCopyJournal::Purpose::conversion })
        if (word == wordOf (candidate))
        {
            p = candidate;
            return true;
        }
    return false;
}

bool writeAll (int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size())
    {
        const auto n = ::write (fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += (size_t) n;
    }
    return true;
}

juce::String shown (const std::string& path) { return OutsideText::replacingMalformed (path.data(), path.size()); }

// An absolute path without empty, "." or ".." parts: what an entry may name.
bool isPlainPath (const std::string& path)
{
    if (path.size() < 2 || path[0] != '/' || path.back() == '/')
        return false;
    size_t start = 1;
    while (start <= path.size())
    {
        auto end = path.find ('/', start);
        if (end == std::string::npos)
            end = path.size();
        const auto part = path.substr (start, end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        start = end + 1;
    }
    return true;
}

bool isWithin (const std::string& path, const std::string& folder)
{
    return path.size() > folder.size() && path.compare (0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

// Below `folder` (never through a symbolic link): every file or link of the
// temporary form removed; how many.
int clearTemporaries (const std::string& folder)
{
    int removed = 0;
    for (const auto& e : FolderListing::of (folder).entries)
    {
        const auto path = FolderListing::child (folder, e.raw);
        if (e.kind == FolderListing::Kind::folder && ! e.link)
            removed += clearTemporaries (path);
        else if (AtomicFile::isTemporaryName (e.raw))
        {
            if (::unlink (path.c_str()) == 0)
                ++removed;
            else
                juce::Logger::writeToLog ("\tCould not remove what an unfinished copy left: " + OutsideText::forLog (shown (path))
                                          + " (" + juce::String (std::strerror (errno)) + ")");
        }
    }
    return removed;
}

bool isRealFolder (const std::string& path)
{
    struct stat st {};
    return ::lstat (path.c_str(), &st) == 0 && S_ISDIR (st.st_mode);
}
} // namespace

void DataCopyJournal::install (const juce::File& folder)
{
    std::lock_guard<std::mutex> g (folderLock);
    journalFolder() = folder == juce::File() ? std::string() : FolderListing::pathOf (folder);
}

DataCopyJournal::Entry::Entry (const std::string& target, Purpose purpose)
{
    const auto folder = currentFolder();
    if (folder.empty())
        return;
    // The state folder itself may not be there yet (no log written so far).
    if (! juce::File (shown (folder)).createDirectory().wasOk())
    {
        juce::Logger::writeToLog ("\tCannot note the data folder's copy in " + shown (folder) + ": "
                                  + juce::String (std::strerror (errno)));
        return;
    }
    juce::Random random;
    for (int attempt = 0; attempt < 20 && fd < 0; ++attempt)
    {
        path = FolderListing::child (folder, kEntryPrefix + juce::String::toHexString (random.nextInt64()).toStdString());
        fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    // Held while the copy runs, and let go by the system when the process
    // ends however it ends: a start beside a copy that still runs (another
    // copy of the program where the single-instance lock could not be had)
    // leaves its entry alone.
    if (fd >= 0 && ::flock (fd, LOCK_EX | LOCK_NB) != 0)
        juce::Logger::writeToLog ("\tCannot lock the note of the data folder's copy: " + shown (path));
    std::string fields (wordOf (purpose));
    fields.push_back ('\0');
    fields += target;
    fields.push_back ('\0');
    // On the disk before the copy writes anything: a power loss included.
    if (fd < 0 || ! writeAll (fd, fields) || ::fsync (fd) != 0)
    {
        juce::Logger::writeToLog ("\tCannot note the data folder's copy in " + shown (folder) + ": "
                                  + juce::String (std::strerror (errno)));
        if (fd >= 0)
        {
            ::close (fd);
            ::unlink (path.c_str());
        }
        fd = -1;
        path.clear();
        return;
    }
    const int dirFd = ::open (folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0)
    {
        ::fsync (dirFd);
        ::close (dirFd);
    }
}

DataCopyJournal::Entry::~Entry()
{
    if (fd < 0)
        return;
    ::close (fd);
    if (::unlink (path.c_str()) != 0)
        juce::Logger::writeToLog ("\tCannot remove the note of an ended copy: " + shown (path));
}

void DataCopyJournal::Entry::made (const std::string& folder)
{
    if (fd < 0 || folder.find ('\0') != std::string::npos)
        return;
    // Not synced: a folder the copy made holds only what it wrote after,
    // which a power loss takes with the folder's own name alike.
    if (! writeAll (fd, folder + std::string (1, '\0')))
        juce::Logger::writeToLog ("\tCannot note a folder the data folder's copy made: " + shown (folder));
}

DataCopyJournal::Cleared DataCopyJournal::recover()
{
    Cleared cleared;
    const auto folder = currentFolder();
    if (folder.empty())
        return cleared;
    for (const auto& e : FolderListing::of (folder).entries)
    {
        if (e.kind != FolderListing::Kind::file || e.link || e.raw.rfind (kEntryPrefix, 0) != 0)
            continue;
        const auto path = FolderListing::child (folder, e.raw);
        // A copy that still runs holds its entry.
        const int held = ::open (path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (held < 0)
            continue;
        if (::flock (held, LOCK_EX | LOCK_NB) != 0)
        {
            ::close (held);
            continue;
        }
        juce::MemoryBlock bytes;
        std::vector<std::string> fields;
        if (OutsideFile::read (juce::File (shown (path)), bytes, kMaxEntryBytes).wasOk())
        {
            const auto* data = static_cast<const char*> (bytes.getData());
            size_t start = 0;
            for (size_t i = 0; i < bytes.getSize(); ++i)
                if (data[i] == '\0')
                {
                    fields.emplace_back (data + start, i - start);
                    start = i + 1;
                }
        }
        Purpose purpose {};
        if (fields.size() >= 2 && purposeOf (fields[0], purpose) && isPlainPath (fields[1]))
        {
            const auto& target = fields[1];
            const int removed = isRealFolder (target) ? clearTemporaries (target) : 0;
            // The deepest first: the last made is the deepest of its branch.
            int foldersRemoved = 0;
            for (size_t i = fields.size(); i-- > 2;)
            {
                const auto& made = fields[i];
                const bool ours = isPlainPath (made) && (made == target || isWithin (made, target) || isWithin (target, made));
                if (ours && isRealFolder (made) && ::rmdir (made.c_str()) == 0)
                    ++foldersRemoved;
            }
            juce::Logger::writeToLog ("\tA data folder's copy did not end (" + juce::String (wordOf (purpose))
                                      + "): removed " + juce::String (removed) + " files under temporary names and "
                                      + juce::String (foldersRemoved) + " folders it made, in "
                                      + OutsideText::forLog (shown (target)));
            cleared.copies.emplace_back (purpose, shown (target));
        }
        else
            juce::Logger::writeToLog ("\tAn unreadable note of a data folder's copy is removed: " + shown (path));
        if (::unlink (path.c_str()) != 0)
            juce::Logger::writeToLog ("\tCannot remove the note of a data folder's copy: " + shown (path));
        ::close (held);
    }
    return cleared;
}

juce::String DataCopyJournal::Cleared::text() const
{
    juce::StringArray lines;
    for (const auto& [purpose, target] : copies)
    {
        juce::String what;
        switch (purpose)
        {
            case Purpose::saveAs: what = TRANS ("Save As..."); break;
            case Purpose::duplicate: what = TRANS ("Duplicate"); break;
            case Purpose::rename: what = TRANS ("Rename Group"); break;
            case Purpose::conversion: what = TRANS ("Opening a setup"); break;
        }
        lines.add (what + " " + target);
    }
    return TRANS ("The program was stopped while it copied a data folder, so what the copy was for did not end and "
                  "was not saved. What the copy had left under temporary names has been removed; your own files "
                  "were not changed:")
           + "\n" + lines.joinIntoString ("\n");
}
