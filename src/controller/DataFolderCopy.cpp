#include "DataFolderCopy.h"

#include "AtomicFile.h"
#include "outside/FolderListing.h"
#include "outside/OutsideText.h"

#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
std::shared_mutex diskChange;
DataCopyDisk* installedDisk = nullptr;
// Every step any copy has taken (a folder made, a file written, synced or
// named): a wait for the copies tells a copy that moves from one that hangs.
std::atomic<unsigned long> steps { 0 };
void stepped() { steps.fetch_add (1, std::memory_order_relaxed); }

DataFolderCopy::DiskInUse disk() { return {}; }

bool isFolder (const std::string& path)
{
    struct stat st {};
    return ::stat (path.c_str(), &st) == 0 && S_ISDIR (st.st_mode);
}

bool isLink (const std::string& path)
{
    struct stat st {};
    return ::lstat (path.c_str(), &st) == 0 && S_ISLNK (st.st_mode);
}

juce::String shownPath (const std::string& path) { return OutsideText::replacingMalformed (path.data(), path.size()); }

std::string parentOf (const std::string& path)
{
    const auto slash = path.rfind ('/');
    return slash == std::string::npos || slash == 0 ? std::string ("/") : path.substr (0, slash);
}

// One step of the copy, in the order the source is listed: a folder's files
// (a link to a file: its content) and links to folders first, then its
// subfolders, each followed by its own entries.
struct Item
{
    enum class What { file, link, folder } what;
    std::string source, target;
    juce::String shown;   // below `from`, for a person
};

// `within` is the copy's own target when it lies inside the source: it is
// no part of what is copied (a Save As into the setup's own data folder).
// A temporary file a killed write left is no file of the user's: never carried.
void plan (const std::string& from, const std::string& to, const juce::String& shown, const std::string& within,
           std::vector<Item>& items, juce::StringArray& notCarried)
{
    const auto listing = FolderListing::of (from);
    if (! listing.opened)
    {
        notCarried.add (shown.isEmpty() ? juce::String ("*") : shown + "*");
        return;
    }
    for (const auto& e : listing.entries)
    {
        if (FolderListing::child (from, e.raw) == within)
            continue;
        if (! (e.kind == FolderListing::Kind::folder && ! e.link) && AtomicFile::isTemporaryName (e.raw))
        {
            juce::Logger::writeToLog ("\tNot copying a temporary file an interrupted write left: "
                                      + OutsideText::forLog (shownPath (FolderListing::child (from, e.raw))));
            continue;
        }
        if (e.kind == FolderListing::Kind::file)
            items.push_back ({ Item::What::file, FolderListing::child (from, e.raw), FolderListing::child (to, e.raw),
                               shown + e.shown() });
        else if (e.kind != FolderListing::Kind::folder)
            notCarried.add (shown + e.shown());
    }
    for (const auto& e : listing.entries)
    {
        if (e.kind != FolderListing::Kind::folder)
            continue;
        const auto source = FolderListing::child (from, e.raw);
        if (source == within || (e.link && AtomicFile::isTemporaryName (e.raw)))
            continue;
        const auto target = FolderListing::child (to, e.raw);
        // A link to a folder is carried as a link: followed, it could lead
        // back into the folder being copied.
        items.push_back ({ e.link ? Item::What::link : Item::What::folder, source, target, shown + e.shown() });
        if (! e.link)
            plan (source, target, shown + e.shown() + "/", within, items, notCarried);
    }
}

// A link of the same target beside `to` under a temporary name with `mark`.
bool linkToTemporary (const std::string& from, const std::string& to, std::string& temporary, const std::string& mark)
{
    std::vector<char> target (4096);
    const auto n = ::readlink (from.c_str(), target.data(), target.size());
    if (n <= 0 || (size_t) n >= target.size() || ! isFolder (parentOf (to)))
        return false;
    const std::string linked (target.data(), (size_t) n);
    juce::Random random;
    for (int attempt = 0; attempt < 20; ++attempt)
    {
        temporary = FolderListing::child (parentOf (to), AtomicFile::temporaryName (to.substr (to.rfind ('/') + 1), random, mark));
        if (::symlink (linked.c_str(), temporary.c_str()) == 0)
            return true;
        if (errno != EEXIST)
            break;
    }
    temporary.clear();
    return false;
}

class Copy
{
public:
    // Every temporary name carries the mark of the copy's note: the next
    // start removes those of a copy stopped midway, and nothing else.
    Copy (JobProgress* p, DataCopyJournal::Entry* j) : progress (p), journal (j)
    {
        if (journal != nullptr)
            mark = journal->mark();
    }

    DataFolderCopy::Outcome run (const std::string& from, const std::string& to)
    {
        // The whole source is listed before anything is written: what the
        // copy writes (into the source itself, perhaps) is never copied.
        std::vector<Item> items;
        plan (from, to, {}, to, items, outcome.notCarried);
        outcome.all = outcome.notCarried.isEmpty();
        size_t total = 0;
        for (const auto& item : items)
            total += item.what != Item::What::folder ? 1 : 0;

        if (! makeTop (to))
        {
            missed ("*");
            return outcome;
        }
        folders.push_back ({ to, {} });

        // Every file under a temporary name. A folder that cannot be made
        // is noted and what lies in it is left out.
        std::string skipped;
        size_t written = 0;
        for (const auto& item : items)
        {
            if (! skipped.empty() && item.target.compare (0, skipped.size(), skipped) == 0)
                continue;
            if (stopAsked())
                return cancelled();
            if (item.what == Item::What::folder)
            {
                // A folder that cannot be made is named with all it holds;
                // nothing in it is tried.
                if (::mkdir (item.target.c_str(), 0777) == 0)
                    madeHere (item.target);
                else if (! enterable (item.target, errno))
                {
                    missed (item.shown + "/*");
                    skipped = item.target + "/";
                    continue;
                }
                folders.push_back ({ item.target, item.shown + "/" });
                stepped();
                continue;
            }
            std::string temporary;
            DiskFailure failure;
            const bool ok = item.what == Item::What::file
                                ? AtomicFile::copyToTemporary (item.source, item.target, temporary, &failure, mark)
                                : linkToTemporary (item.source, item.target, temporary, mark);
            if (! ok && failure.known())
                because (failure);
            if (ok)
            {
                pending.push_back ({ temporary, item.target, item.shown });
                disk()->written (item.target);
            }
            else
                missed (item.shown);
            stepped();
            if (progress != nullptr && total > 0)
                progress->setProgress (0.95 * (double) ++written / (double) total);
        }

        // Their content on the disk in one sync, before any name is taken.
        if (! pending.empty() && ! disk()->syncData (to))
        {
            because ({ errno, to });
            for (const auto& p : pending)
            {
                ::unlink (p.temporary.c_str());
                missed (p.shown);
            }
            pending.clear();
        }
        stepped();
        // From here on the copy is kept: a Cancel is refused.
        if (progress != nullptr && ! progress->handOver())
            return cancelled();

        for (const auto& p : pending)
        {
            // The file keeps its identity under its name: what the copy
            // placed, known from whatever is put at that name later.
            struct stat st {};
            const bool known = ::lstat (p.temporary.c_str(), &st) == 0;
            if (! disk()->rename (p.temporary, p.target))
            {
                because ({ errno, p.target });
                ::unlink (p.temporary.c_str());
                missed (p.shown);
            }
            else if (known)
                outcome.placed.push_back ({ (unsigned long long) st.st_dev, (unsigned long long) st.st_ino, p.target });
            stepped();
        }
        // Each folder's names at its end, the deepest first; the folders the
        // copy made above `to` in their parents.
        for (auto f = folders.rbegin(); f != folders.rend(); ++f)
            if (! disk()->syncFolder (f->path))
            {
                because ({ errno, f->path });
                missed (f->shown + "*");
            }
        for (auto m = madeAbove.rbegin(); m != madeAbove.rend(); ++m)
            if (! disk()->syncFolder (parentOf (*m)))
            {
                because ({ errno, parentOf (*m) });
                missed ("*");
            }
        if (progress != nullptr)
            progress->setProgress (1.0);
        return outcome;
    }

private:
    struct Pending
    {
        std::string temporary, target;
        juce::String shown;
    };
    struct Folder
    {
        std::string path;
        juce::String shown;
    };

    // `to` and the folders above it that are missing. A link standing at
    // `to` is not followed: nothing is written where it points.
    bool makeTop (const std::string& to)
    {
        if (isLink (to))
            return enterable (to, EEXIST);
        std::vector<std::string> missing;
        for (auto f = to; ! isFolder (f); f = parentOf (f))
        {
            if (f == "/" || f.empty())
                return false;
            missing.push_back (f);
        }
        for (auto m = missing.rbegin(); m != missing.rend(); ++m)
        {
            if (::mkdir (m->c_str(), 0777) != 0)
            {
                if (! enterable (*m, errno))
                    return false;
                continue;
            }
            madeHere (*m);
            madeAbove.push_back (*m);
        }
        return true;
    }

    // Whether the copy may write into the folder at `path` after its mkdir
    // failed with `error`: only a folder of its own there, never one a
    // symbolic link leads to (which could be anywhere). Otherwise the
    // reason is noted.
    bool enterable (const std::string& path, int error)
    {
        if (error == EEXIST && isLink (path))
        {
            because (TRANS ("A symbolic link stands at this name in the new data folder; nothing was written where it points:")
                     + "\n" + shownPath (path));
            return false;
        }
        if (error == EEXIST && isFolder (path))
            return true;
        if (error == EEXIST)
            because (TRANS ("A file stands at the name of a folder in the new data folder:") + "\n" + shownPath (path));
        else
            because ({ error, path });
        return false;
    }

    void madeHere (const std::string& folder)
    {
        made.push_back (folder);
        struct stat st {};
        if (::lstat (folder.c_str(), &st) == 0 && S_ISDIR (st.st_mode))
            outcome.made.push_back ({ (unsigned long long) st.st_dev, (unsigned long long) st.st_ino, folder });
        if (journal != nullptr)
            journal->made (folder);
    }

    // The first reason the copy left something out, told with what was.
    void because (const DiskFailure& failure)
    {
        if (! failure.known())
            return;
        juce::Logger::writeToLog ("\tThe data folder's copy failed: "
                                  + OutsideText::forLog (failure.text().replaceCharacter ('\n', ' ')));
        because (failure.text());
    }

    void because (const juce::String& reason)
    {
        if (outcome.reason.isEmpty())
            outcome.reason = reason;
    }

    bool stopAsked() const { return progress != nullptr && progress->stopRequested(); }

    // Every failure names something: an outcome that is not whole always
    // says what the new folder lacks ("*": all of it).
    void missed (const juce::String& shown)
    {
        outcome.notCarried.add (shown);
        outcome.all = false;
    }

    // Nothing of the copy stays: its temporary files and the folders it made
    // (empty once those are gone). No name in `to` was taken yet.
    DataFolderCopy::Outcome cancelled()
    {
        for (const auto& p : pending)
            ::unlink (p.temporary.c_str());
        for (auto m = made.rbegin(); m != made.rend(); ++m)
            ::rmdir (m->c_str());
        DataFolderCopy::Outcome stopped;
        stopped.all = false;
        stopped.cancelled = true;
        return stopped;
    }

    JobProgress* progress;
    DataCopyJournal::Entry* journal;
    std::string mark;
    DataFolderCopy::Outcome outcome;
    std::vector<Pending> pending;
    std::vector<Folder> folders;          // every folder that takes names, `to` first
    std::vector<std::string> made;        // folders made, parents first
    std::vector<std::string> madeAbove;   // `to` and the missing folders above it
};

// Counts entries below `folder` into `entries` and the bytes of its files into
// `bytes`; stops as soon as either passes its bound.
bool withinBounds (const std::string& folder, int& entries, juce::int64& bytes, int maxEntries, juce::int64 maxBytes)
{
    DIR* dir = ::opendir (folder.c_str());
    if (dir == nullptr)
        return true;   // the copy notes it; nothing to spend time on
    bool within = true;
    while (within)
    {
        const dirent* e = ::readdir (dir);
        if (e == nullptr)
            break;
        const std::string name (e->d_name);
        if (name == "." || name == "..")
            continue;
        const auto path = FolderListing::child (folder, name);
        struct stat st {};
        within = ++entries <= maxEntries;
        if (! within || ::lstat (path.c_str(), &st) != 0)
            continue;
        if (S_ISDIR (st.st_mode))
            within = withinBounds (path, entries, bytes, maxEntries, maxBytes);
        else if (S_ISREG (st.st_mode) || (S_ISLNK (st.st_mode) && ::stat (path.c_str(), &st) == 0 && S_ISREG (st.st_mode)))
            within = (bytes += (juce::int64) st.st_size) <= maxBytes;
    }
    ::closedir (dir);
    return within;
}
} // namespace

DataFolderCopy::Outcome DataFolderCopy::run (const juce::File& from, const juce::File& to, JobProgress* progress,
                                             DataCopyJournal::Entry* journal)
{
    // A quit came while the copy waited to note itself: it writes nothing,
    // and its note tells the next start that what it was for was not done.
    if (journal != nullptr && journal->givenUp())
    {
        Outcome nothing;
        nothing.all = false;
        nothing.cancelled = true;
        // For a follow-up that has no Cancel (a duplicate, a conversion).
        nothing.notCarried.add ("*");
        return nothing;
    }
    // A folder copied onto itself is carried whole already.
    Outcome outcome;
    if (from.isDirectory() && to != from)
        outcome = Copy (progress, journal).run (FolderListing::pathOf (from), FolderListing::pathOf (to));
    // Ended, whole or not (nothing copied, a link standing at the target):
    // what it made is the user's data from here on, and what it was for is
    // written next whatever it carried, so a stop from here on is told as
    // one after the copy.
    if (journal != nullptr && ! outcome.cancelled)
        journal->copied();
    return outcome;
}

bool DataFolderCopy::mayTakeLong (const juce::File& from)
{
    // A few dozen small files are copied and synced in milliseconds.
    constexpr int kQuickEntries = 64;
    constexpr juce::int64 kQuickBytes = 4 << 20;
    ::disk()->looking (FolderListing::pathOf (from));
    int entries = 0;
    juce::int64 bytes = 0;
    return ! withinBounds (FolderListing::pathOf (from), entries, bytes, kQuickEntries, kQuickBytes);
}

DataFolderCopy::Folders DataFolderCopy::look (const juce::File& from, const juce::File& to)
{
    ::disk()->looking (FolderListing::pathOf (from));
    Folders found;
    found.sourceIsFolder = from.isDirectory();
    found.targetExisted = to.exists();
    return found;
}

unsigned long DataFolderCopy::stepsTaken() { return steps.load (std::memory_order_relaxed); }

void DataFolderCopy::install (DataCopyDisk* d)
{
    std::unique_lock<std::shared_mutex> change (diskChange);
    installedDisk = d;
}

DataFolderCopy::DiskInUse::DiskInUse()
    : use (diskChange), in (installedDisk != nullptr ? installedDisk : &DataCopyDisk::system())
{
}

DataFolderCopy::DiskInUse DataFolderCopy::disk() { return {}; }
