#include "DataCopyJournal.h"

#include "AtomicFile.h"
#include "DataFolderCopy.h"
#include "jobs/ControllerTasks.h"
#include "outside/DescriptorWrite.h"
#include "outside/FolderListing.h"
#include "outside/OutsideFile.h"
#include "outside/OutsideText.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
// An entry holds NUL-ended fields: the purpose's word, "mark " and the
// copy's mark, the target, then one field per step: "made DEV INO PATH" for
// a folder the copy made, "copied", "followed". No path holds a NUL.
constexpr const char* kEntryPrefix = "copy-";
const std::string kMarkField = "mark ";
const std::string kMadeField = "made ";
const std::string kCopiedField = "copied";
const std::string kFollowedField = "followed";
// A copy of tens of thousands of files makes some hundreds of folders.
constexpr juce::int64 kMaxEntryBytes = 16 << 20;
// Below a target, deeper than any data folder goes: a deeper branch is left.
constexpr int kMaxDepth = 64;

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

// A start's clearing: entries made meanwhile wait for its end. Never
// destroyed: a clearing a quit left on a disk that does not answer may end
// while the process ends.
struct ClearingGate
{
    std::mutex lock;
    std::condition_variable ended;
    bool clearing = false;
    // The quit cut the clearing short: a copy waiting for it gives up.
    bool cut = false;
};

ClearingGate& gate()
{
    static auto* const g = new ClearingGate();
    return *g;
}

// False when the quit cut the clearing short first: one held on a disk that
// does not answer may never end, and the quit does not wait for it.
bool waitForClearing()
{
    auto& g = gate();
    std::unique_lock<std::mutex> l (g.lock);
    g.ended.wait (l, [&g] { return ! g.clearing || g.cut; });
    return ! g.clearing;
}

void endClearing()
{
    auto& g = gate();
    std::lock_guard<std::mutex> l (g.lock);
    g.clearing = false;
    g.ended.notify_all();
}

// Notes for the next start on their way to the disk: read in a signal
// handler, so lock-free and constant-initialized.
static_assert (std::atomic<int>::is_always_lock_free, "the notes' count is read in a signal handler");
std::atomic<int> notesMaking { 0 };

// The requests to quit held back on this thread while one lives (and on
// threads it starts meanwhile, which take its mask).
class QuitRequestsHeld
{
public:
    QuitRequestsHeld()
    {
        sigset_t quit;
        sigemptyset (&quit);
        sigaddset (&quit, SIGTERM);
        sigaddset (&quit, SIGINT);
        ::pthread_sigmask (SIG_BLOCK, &quit, &before);
    }
    ~QuitRequestsHeld() { ::pthread_sigmask (SIG_SETMASK, &before, nullptr); }
    QuitRequestsHeld (const QuitRequestsHeld&) = delete;
    QuitRequestsHeld& operator= (const QuitRequestsHeld&) = delete;

private:
    sigset_t before {};
};

// One note counted on its way while one lives.
struct NoteOnItsWay
{
    NoteOnItsWay() { notesMaking.fetch_add (1); }
    ~NoteOnItsWay() { notesMaking.fetch_sub (1); }
    NoteOnItsWay (const NoteOnItsWay&) = delete;
    NoteOnItsWay& operator= (const NoteOnItsWay&) = delete;
};

// The start's clearing running on this thread (recover), or none.
thread_local const DataCopyJournal::Watch* watching = nullptr;

// A log line: through the clearing's own log while one runs here (which
// writes nothing once a quit has cut it short: the log may be gone).
void logLine (const juce::String& line)
{
    if (watching != nullptr && watching->log != nullptr)
        watching->log (line);
    else
        juce::Logger::writeToLog (line);
}

// True once the clearing running on this thread is to stop: at the next
// safe point, between two removals.
bool stopNow()
{
    return watching != nullptr && watching->stopped != nullptr && watching->stopped();
}

const char* wordOf (DataCopyJournal::Purpose p)
{
    switch (p)
    {
        case DataCopyJournal::Purpose::saveAs: return "save-as";
        case DataCopyJournal::Purpose::duplicate: return "duplicate";
        case DataCopyJournal::Purpose::rename: return "rename";
        case DataCopyJournal::Purpose::conversion: return "conversion";
        case DataCopyJournal::Purpose::quitSave: return "quit-save";
        case DataCopyJournal::Purpose::saveAsNotWritten: return "save-as-not-written";
        case DataCopyJournal::Purpose::notRecorded: return "not-recorded";
    }
    return "";
}

bool purposeOf (const std::string& word, DataCopyJournal::Purpose& p)
{
    for (auto candidate : { DataCopyJournal::Purpose::saveAs, DataCopyJournal::Purpose::duplicate,
                            DataCopyJournal::Purpose::rename, DataCopyJournal::Purpose::conversion,
                            DataCopyJournal::Purpose::quitSave, DataCopyJournal::Purpose::saveAsNotWritten,
                            DataCopyJournal::Purpose::notRecorded })
        if (word == wordOf (candidate))
        {
            p = candidate;
            return true;
        }
    return false;
}

juce::String shown (const std::string& path) { return OutsideText::replacingMalformed (path.data(), path.size()); }

// A note's "why" (DataCopyJournal::Told), after its last NUL-ended field:
// "why " and its word, then, for a write that failed, a line end and the
// reason as the user was told it, bounded.
const std::string kWhyTail = "why ";
constexpr size_t kMaxReasonBytes = 4096;

const char* wordOf (DataCopyJournal::Told::Why why)
{
    switch (why)
    {
        case DataCopyJournal::Told::Why::unsaid: return "";
        case DataCopyJournal::Told::Why::notAnswered: return "not-answered";
        case DataCopyJournal::Told::Why::notWritten: return "not-written";
        case DataCopyJournal::Told::Why::endedFirst: return "ended-first";
    }
    return "";
}

std::string tailOf (const DataCopyJournal::Told& told)
{
    if (told.why == DataCopyJournal::Told::Why::unsaid)
        return {};
    auto tail = kWhyTail + wordOf (told.why);
    // A reason said with the why: the write's failure, or what a question
    // nobody answered was about.
    if ((told.why == DataCopyJournal::Told::Why::notWritten || told.why == DataCopyJournal::Told::Why::notAnswered)
        && ! told.reason.empty())
    {
        // No NUL: the tail is the note's last part, whatever it says.
        auto reason = told.reason.substr (0, kMaxReasonBytes);
        reason.erase (std::remove (reason.begin(), reason.end(), '\0'), reason.end());
        tail += "\n" + reason;
    }
    return tail;
}

// What a note's tail says; one that does not read as a "why" says nothing
// (an older note: its meaning then).
DataCopyJournal::Told toldOf (const std::string& tail)
{
    DataCopyJournal::Told told {};
    if (tail.rfind (kWhyTail, 0) != 0)
        return told;
    const auto end = tail.find ('\n');
    const auto word = tail.substr (kWhyTail.size(), end == std::string::npos ? std::string::npos : end - kWhyTail.size());
    for (auto why : { DataCopyJournal::Told::Why::notAnswered, DataCopyJournal::Told::Why::notWritten,
                      DataCopyJournal::Told::Why::endedFirst })
        if (word == wordOf (why))
            told.why = why;
    if ((told.why == DataCopyJournal::Told::Why::notWritten || told.why == DataCopyJournal::Told::Why::notAnswered)
        && end != std::string::npos)
    {
        const auto reason = tail.substr (end + 1, kMaxReasonBytes);
        told.reason = shown (reason).toStdString();
    }
    return told;
}


bool isWithin (const std::string& path, const std::string& folder)
{
    return path.size() > folder.size() && path.compare (0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

bool isMark (const std::string& mark)
{
    if (mark.size() != 16)
        return false;
    for (const char c : mark)
        if (! ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

void logFailure (const juce::String& what, const std::string& path)
{
    logLine ("\t" + what + ": " + OutsideText::forLog (shown (path)) + " ("
                              + juce::String (std::strerror (errno)) + ")");
}

// Below the folder open at `fd` (its path `path`, for the log; the
// descriptor is closed here): every file or link whose name is of the
// temporary form with `mark` in it removed, never through a symbolic link
// (each folder is opened by its name with O_NOFOLLOW, so one swapped for a
// link meanwhile is not entered). How many.
int clearMarked (int fd, const std::string& path, const std::string& mark, int depth)
{
    DIR* dir = ::fdopendir (fd);
    if (dir == nullptr)
    {
        logFailure ("Cannot list a folder an unfinished copy wrote into", path);
        ::close (fd);
        return 0;
    }
    std::vector<std::string> folders, marked;
    while (const dirent* e = ::readdir (dir))
    {
        const std::string name (e->d_name);
        if (name == "." || name == "..")
            continue;
        struct stat st {};
        if (::fstatat (fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR (st.st_mode))
            folders.push_back (name);
        else if ((S_ISREG (st.st_mode) || S_ISLNK (st.st_mode)) && AtomicFile::carriesMark (name, mark))
            marked.push_back (name);
    }
    int removed = 0;
    for (const auto& name : marked)
    {
        if (stopNow())
            break;
        if (::unlinkat (fd, name.c_str(), 0) == 0)
            ++removed;
        else
            logFailure ("Could not remove what an unfinished copy left", FolderListing::child (path, name));
    }
    for (const auto& name : folders)
    {
        if (stopNow())
            break;
        const auto below = FolderListing::child (path, name);
        if (depth >= kMaxDepth)
        {
            logLine ("\tNot looking deeper for what an unfinished copy left: " + OutsideText::forLog (shown (below)));
            continue;
        }
        const int sub = ::openat (fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub >= 0)
            removed += clearMarked (sub, below, mark, depth + 1);
    }
    ::closedir (dir);
    return removed;
}

// The folder at `path`, opened by each part below `from` (open at `fromFd`)
// with O_NOFOLLOW: never through a symbolic link. -1 when it is not there so.
int openBelow (int fromFd, const std::string& from, const std::string& path)
{
    int fd = ::dup (fromFd);
    size_t start = from.size() + 1;
    while (fd >= 0 && start < path.size())
    {
        auto end = path.find ('/', start);
        if (end == std::string::npos)
            end = path.size();
        const auto part = path.substr (start, end - start);
        const int next = ::openat (fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close (fd);
        fd = next;
        start = end + 1;
    }
    return fd;
}

struct MadeFolder
{
    dev_t dev;
    ino_t ino;
    std::string path;
};

bool madeOf (const std::string& field, MadeFolder& made)
{
    if (field.rfind (kMadeField, 0) != 0)
        return false;
    unsigned long long dev = 0, ino = 0;
    int used = 0;
    const auto rest = field.substr (kMadeField.size());
    if (std::sscanf (rest.c_str(), "%llu %llu %n", &dev, &ino, &used) != 2 || used <= 0)
        return false;
    made = { (dev_t) dev, (ino_t) ino, rest.substr ((size_t) used) };
    return DataCopyJournal::isPlainPath (made.path);
}

// The folder the copy made at `made.path` (the target or inside it) removed
// when it is still that very folder (its device and inode) and empty.
bool removeMade (int targetFd, const std::string& target, const MadeFolder& made)
{
    if (made.path != target && ! isWithin (made.path, target))
        return false;
    const auto slash = made.path.rfind ('/');
    const auto name = made.path.substr (slash + 1);
    const auto parent = slash == 0 ? std::string ("/") : made.path.substr (0, slash);
    // The target's own parent is reached as the user's path goes; inside the
    // target, never through a link.
    const int parentFd = made.path == target ? ::open (parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                             : openBelow (targetFd, target, parent);
    if (parentFd < 0)
        return false;
    struct stat st {};
    bool removed = false;
    if (::fstatat (parentFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR (st.st_mode)
        && st.st_dev == made.dev && st.st_ino == made.ino)
    {
        removed = ::unlinkat (parentFd, name.c_str(), AT_REMOVEDIR) == 0;
        if (! removed && errno != ENOTEMPTY && errno != EEXIST)
            logFailure ("Could not remove a folder an unfinished copy made", made.path);
    }
    ::close (parentFd);
    return removed;
}

enum class EntryCleared
{
    notAnEntry,   // no entry of this program's: nothing was touched
    cleared,
    cutShort      // stopped at a safe point: nothing to tell, the note stays
};

// Clears one entry's copy as the class says.
EntryCleared clearEntry (const std::vector<std::string>& fields, const std::string& tail,
                         DataCopyJournal::Cleared& cleared)
{
    DataCopyJournal::Purpose purpose {};
    if (fields.size() < 3 || ! purposeOf (fields[0], purpose) || fields[1].rfind (kMarkField, 0) != 0
        || ! isMark (fields[1].substr (kMarkField.size())) || ! DataCopyJournal::isPlainPath (fields[2]))
        return EntryCleared::notAnEntry;
    const auto mark = fields[1].substr (kMarkField.size());
    const auto& target = fields[2];
    std::vector<MadeFolder> made;
    auto stage = DataCopyJournal::Stage::stopped;
    for (size_t i = 3; i < fields.size(); ++i)
    {
        MadeFolder m;
        if (fields[i] == kCopiedField && stage == DataCopyJournal::Stage::stopped)
            stage = DataCopyJournal::Stage::copied;
        else if (fields[i] == kFollowedField)
            stage = DataCopyJournal::Stage::followed;
        else if (madeOf (fields[i], m))
            made.push_back (m);
        else
            return EntryCleared::notAnEntry;
    }

    int removed = 0, foldersRemoved = 0;
    if (stage == DataCopyJournal::Stage::stopped && ! DataCopyJournal::isNoteOnly (purpose))
    {
        // A disk that does not answer holds here, beside the message thread.
        DataFolderCopy::disk()->clearing (target);
        // A link standing at the target is not followed.
        const int targetFd = stopNow() ? -1 : ::open (target.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (targetFd >= 0)
        {
            removed = clearMarked (::dup (targetFd), target, mark, 0);
            // The deepest first: the last made is the deepest of its branch.
            for (auto m = made.rbegin(); m != made.rend() && ! stopNow(); ++m)
                foldersRemoved += removeMade (targetFd, target, *m) ? 1 : 0;
            ::close (targetFd);
        }
        // Each removal is whole by itself: what is left is cleared at the
        // next start, which finds the note again.
        if (stopNow())
            return EntryCleared::cutShort;
    }
    if (purpose == DataCopyJournal::Purpose::notRecorded)
        logLine ("\tA setup written as the program ended was not surely recorded as the last used: "
                 + OutsideText::forLog (shown (target)));
    else if (purpose == DataCopyJournal::Purpose::saveAsNotWritten)
        logLine ("\tA Save As a quit waited for was not written (" + juce::String (wordOf (toldOf (tail).why))
                 + "): " + OutsideText::forLog (shown (target)));
    else if (purpose == DataCopyJournal::Purpose::quitSave)
        logLine ("\tThe setup's save at a quit did not end (" + juce::String (wordOf (toldOf (tail).why))
                 + "): " + OutsideText::forLog (shown (target)));
    else
        logLine ("\tA data folder's copy did not end (" + juce::String (wordOf (purpose)) + ", "
                              + (stage == DataCopyJournal::Stage::stopped ? "stopped while copying"
                                 : stage == DataCopyJournal::Stage::copied ? "stopped after the copy"
                                                                           : "stopped after its follow-up")
                              + "): removed " + juce::String (removed) + " files under its temporary names and "
                              + juce::String (foldersRemoved) + " empty folders it made, in "
                              + OutsideText::forLog (shown (target)));
    const auto told = toldOf (tail);
    cleared.copies.push_back ({ purpose, shown (target), stage, told });
    return EntryCleared::cleared;
}
} // namespace

void DataCopyJournal::drop (const std::string& target, const std::vector<Made>& placed, const std::vector<Made>& folders)
{
    // A link standing at the target is not followed.
    const int targetFd = ::open (target.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (targetFd < 0)
    {
        if (errno != ENOENT)
            logFailure ("Cannot open the folder of a copy not carried out; what it made is left", target);
        return;
    }
    for (const auto& p : placed)
    {
        if (! isWithin (p.path, target))
            continue;
        const auto slash = p.path.rfind ('/');
        const auto name = p.path.substr (slash + 1);
        const int parentFd = openBelow (targetFd, target, p.path.substr (0, slash));
        struct stat st {};
        if (parentFd < 0 || ::fstatat (parentFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        {
            if (errno != ENOENT)
                logFailure ("Cannot look at a file of a copy not carried out; it is left", p.path);
        }
        else if (S_ISDIR (st.st_mode) || (unsigned long long) st.st_dev != p.dev || (unsigned long long) st.st_ino != p.ino)
            juce::Logger::writeToLog ("\tNot the file a copy not carried out placed there; it is left: "
                                      + OutsideText::forLog (shown (p.path)));
        else if (::unlinkat (parentFd, name.c_str(), 0) != 0)
            logFailure ("Could not remove a file of a copy not carried out", p.path);
        if (parentFd >= 0)
            ::close (parentFd);
    }
    // The deepest first: the last made is the deepest of its branch.
    for (auto f = folders.rbegin(); f != folders.rend(); ++f)
    {
        if (removeMade (targetFd, target, { (dev_t) f->dev, (ino_t) f->ino, f->path }))
            continue;
        struct stat st {};
        if ((f->path == target || isWithin (f->path, target)) && ::lstat (f->path.c_str(), &st) == 0)
            juce::Logger::writeToLog ("\tA folder a copy not carried out made holds what it did not write, or is no "
                                      "longer that folder; it is left: "
                                      + OutsideText::forLog (shown (f->path)));
    }
    ::close (targetFd);
}

juce::String DataCopyJournal::folderShown() { return shown (currentFolder()); }

void DataCopyJournal::install (const juce::File& folder)
{
    std::lock_guard<std::mutex> g (folderLock);
    journalFolder() = folder == juce::File() ? std::string() : FolderListing::pathOf (folder);
}

std::string DataCopyJournal::folderPath() { return currentFolder(); }

bool DataCopyJournal::makeFolder (const std::string& folder)
{
    // A make that fails because another made a folder of the path meanwhile
    // finds it there at the next try: each such failure is one level the
    // other has made, so a try for each level bounds it.
    const auto levels = 1 + std::count (folder.begin(), folder.end(), '/');
    for (std::ptrdiff_t attempt = 0; attempt < levels; ++attempt)
    {
        if (juce::File (shown (folder)).createDirectory().wasOk())
            return true;
        const int error = errno;
        struct stat st {};
        if (::stat (folder.c_str(), &st) == 0 && S_ISDIR (st.st_mode))
            return true;
        errno = error;
    }
    return false;
}

int DataCopyJournal::notesOnTheirWay() { return notesMaking.load(); }

DataCopyJournal::Entry::Entry (const std::string& target, Purpose purpose, const Told& told)
{
    // Counted until written (held back first: the handler that waits for
    // the count never runs here).
    const QuitRequestsHeld held;
    const NoteOnItsWay counted;
    juce::Random random;
    char digits[17];
    std::snprintf (digits, sizeof (digits), "%016llx", (unsigned long long) random.nextInt64());
    copyMark = digits;
    // No copy writes where a stopped one is being cleared. One the quit
    // stopped waiting still writes its note, which nothing else names: the
    // next start tells that what it was for was not done.
    // The quit's save writes nothing a clearing removes, and the quit has cut
    // the clearing short: it does not wait.
    gaveUp = ! isNoteOnly (purpose) && ! waitForClearing();
    const auto folder = currentFolder();
    if (folder.empty())
        return;
    // The state folder itself may not be there yet (no log written so far).
    if (! makeFolder (folder))
    {
        juce::Logger::writeToLog ("\tCannot note the data folder's copy in " + shown (folder) + ": "
                                  + juce::String (std::strerror (errno)));
        return;
    }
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
    fields += kMarkField + copyMark;
    fields.push_back ('\0');
    fields += target;
    fields.push_back ('\0');
    fields += tailOf (told);
    toldWhy = told.why != Told::Why::unsaid;
    // On the disk before the copy writes anything: a power loss included.
    if (! DescriptorWrite::lastingNote (fd, path, path, folder, fields))
    {
        juce::Logger::writeToLog ("\tCannot note the data folder's copy in " + shown (folder) + ": "
                                  + juce::String (std::strerror (errno)));
        path.clear();
    }
}

DataCopyJournal::Entry::~Entry()
{
    if (fd < 0)
        return;
    ::close (fd);
    // Kept for the next start, which tells it.
    if (gaveUp || kept)
        return;
    if (::unlink (path.c_str()) != 0)
        juce::Logger::writeToLog ("\tCannot remove the note of an ended copy: " + shown (path) + " ("
                                  + juce::String (std::strerror (errno)) + ")");
}

void DataCopyJournal::Entry::add (const std::string& field, bool sync)
{
    // A copy given up copied nothing: its note tells only that. A note that
    // says why is whole as made.
    if (fd < 0 || gaveUp || toldWhy || field.find ('\0') != std::string::npos)
        return;
    if (! DescriptorWrite::whole (fd, field + std::string (1, '\0')) || (sync && ::fsync (fd) != 0))
        juce::Logger::writeToLog ("\tCannot note a step of the data folder's copy (" + OutsideText::forLog (shown (field))
                                  + ") in " + shown (path) + ": " + juce::String (std::strerror (errno)));
}

void DataCopyJournal::Entry::made (const std::string& folder)
{
    // The folder's own identity: a folder of the same name put there later
    // (by the user) is not the one the copy made.
    struct stat st {};
    if (::lstat (folder.c_str(), &st) != 0 || ! S_ISDIR (st.st_mode))
        return;
    // Not synced: a folder the copy made holds only what it wrote after,
    // which a power loss takes with the folder's own name alike.
    add (kMadeField + std::to_string ((unsigned long long) st.st_dev) + " " + std::to_string ((unsigned long long) st.st_ino)
             + " " + folder,
         false);
}

// Synced: the copy's files were synced before their names were taken, and
// what the copy made must not be cleared after a power loss.
void DataCopyJournal::Entry::copied() { add (kCopiedField, true); }

void DataCopyJournal::Entry::followed() { add (kFollowedField, true); }

bool DataCopyJournal::isNoteOnly (Purpose purpose)
{
    return purpose == Purpose::quitSave || purpose == Purpose::saveAsNotWritten || purpose == Purpose::notRecorded;
}

void DataCopyJournal::followedInTurn (std::shared_ptr<Entry> entry)
{
    if (entry == nullptr)
        return;
    // After what the caller queued: the note never says followed before the
    // write it records has run. The entry goes with the job, on that thread:
    // moved in, so no copy here can be the last one (its end removes the
    // note from the disk) once the job has run.
    ControllerTasks::shared().post ([entry = std::move (entry)]() mutable {
        entry->followed();
        entry.reset();
    });
}

DataCopyJournal::EntryBeside::EntryBeside (const std::string& target, Purpose purpose, const Told& told)
{
    auto made = std::make_shared<std::promise<std::shared_ptr<Entry>>>();
    entry = made->get_future().share();
    // Counted from now: a second request to quit before the thread has
    // begun the entry waits for it too. The thread starts with the requests
    // held back, and holds them until the entry is made.
    auto counted = std::make_shared<NoteOnItsWay>();
    const QuitRequestsHeld held;
    // Detached: a disk that does not answer holds only this thread; the
    // entry it makes is kept by the future until the last waiter lets go.
    std::thread ([made, target, purpose, told, counted = std::move (counted)]() mutable {
        auto written = std::make_shared<Entry> (target, purpose, told);
        counted.reset();
        made->set_value (std::move (written));
    }).detach();
}

void DataCopyJournal::EntryBeside::wait() const
{
    if (entry.valid())
        entry.wait();
}

namespace
{
// The notes let go whose thread has not yet ended.
struct LettingGo
{
    std::mutex lock;
    std::condition_variable ended;
    int running = 0;
};
LettingGo& lettingGo()
{
    static auto* state = new LettingGo();   // never destroyed: a detached thread may outlive the statics
    return *state;
}
} // namespace

void DataCopyJournal::EntryBeside::letGo (std::shared_ptr<EntryBeside> note, bool keep, std::shared_ptr<EntryBeside> after)
{
    if (note == nullptr)
        return;
    auto& state = lettingGo();
    {
        std::lock_guard<std::mutex> g (state.lock);
        ++state.running;
    }
    // Detached, as the entry's making: the last holder removes it here.
    std::thread ([note = std::move (note), keep, after = std::move (after), &state]() mutable {
        if (after != nullptr)
            after->wait();
        after.reset();
        if (note->entry.valid())
            if (auto made = note->entry.get(); made != nullptr && keep)
                made->keep();
        note.reset();
        std::lock_guard<std::mutex> g (state.lock);
        --state.running;
        state.ended.notify_all();
    }).detach();
}

bool DataCopyJournal::EntryBeside::settle (int boundMs)
{
    auto& state = lettingGo();
    std::unique_lock<std::mutex> g (state.lock);
    return state.ended.wait_for (g, std::chrono::milliseconds (boundMs), [&state] { return state.running == 0; });
}

void DataCopyJournal::clearingBegins()
{
    auto& g = gate();
    std::lock_guard<std::mutex> l (g.lock);
    g.clearing = true;
    g.cut = false;
}

void DataCopyJournal::clearingCut()
{
    auto& g = gate();
    std::lock_guard<std::mutex> l (g.lock);
    g.cut = true;
    g.ended.notify_all();
}

DataCopyJournal::Cleared DataCopyJournal::recover (const Watch& watch)
{
    watching = &watch;
    Cleared cleared;
    const auto folder = currentFolder();
    for (const auto& e : folder.empty() ? std::vector<FolderListing::Entry>() : FolderListing::of (folder).entries)
    {
        if (stopNow())
        {
            cleared.cutShort = true;
            break;
        }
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
        std::string tail;
        const auto fields = readNoteFields (path, kMaxEntryBytes, &tail);
        const auto outcome = clearEntry (fields, tail, cleared);
        if (outcome == EntryCleared::cutShort)
        {
            ::close (held);
            cleared.cutShort = true;
            break;
        }
        if (outcome == EntryCleared::cleared)
            // It goes once the user has been told (forget): a quit before
            // that leaves it for the next start, which tells it then.
            cleared.notes.push_back (path);
        else
        {
            logLine ("\tA note of a data folder's copy that does not read as one is removed; nothing was cleared: "
                     + shown (path));
            if (::unlink (path.c_str()) != 0)
                logLine ("\tCannot remove the note of a data folder's copy: " + shown (path));
        }
        ::close (held);
    }
    watching = nullptr;
    endClearing();
    return cleared;
}

void DataCopyJournal::forget (const std::vector<std::string>& notes)
{
    for (const auto& path : notes)
        if (::unlink (path.c_str()) != 0 && errno != ENOENT)
            juce::Logger::writeToLog ("\tCannot remove the note of a data folder's copy: " + shown (path) + " ("
                                      + juce::String (std::strerror (errno)) + ")");
}

juce::String DataCopyJournal::Cleared::title() const
{
    bool onlySaves = true, onlyRecords = true;
    for (const auto& c : copies)
    {
        onlySaves = onlySaves && (c.purpose == Purpose::quitSave || c.purpose == Purpose::saveAsNotWritten);
        onlyRecords = onlyRecords && c.purpose == Purpose::notRecorded;
    }
    if (onlyRecords && ! copies.empty())
        return TRANS ("Setup saved, not recorded");
    if (onlySaves && ! copies.empty())
        return TRANS ("Setup not saved");
    for (const auto& c : copies)
        if (c.stage != Stage::followed && ! isNoteOnly (c.purpose))
            return TRANS ("Copy not finished");
    return TRANS ("Copy finished");
}

juce::String DataCopyJournal::Cleared::text() const
{
    const auto linesOf = [this] (Stage stage) {
        juce::StringArray lines;
        for (const auto& c : copies)
        {
            if (c.stage != stage || isNoteOnly (c.purpose))
                continue;
            juce::String what;
            switch (c.purpose)
            {
                case Purpose::saveAs: what = TRANS ("Save As..."); break;
                case Purpose::duplicate: what = TRANS ("Duplicate"); break;
                case Purpose::rename: what = TRANS ("Rename Group"); break;
                case Purpose::conversion: what = TRANS ("Opening a setup"); break;
                case Purpose::quitSave:
                case Purpose::saveAsNotWritten:
                case Purpose::notRecorded: break;
            }
            lines.add (what + " " + c.target);
        }
        return lines;
    };
    juce::StringArray parts;
    juce::StringArray notRecorded;
    for (const auto& c : copies)
        if (c.purpose == Purpose::notRecorded)
            notRecorded.add (c.target);
    if (! notRecorded.isEmpty())
        parts.add (TRANS ("The setup was saved as the program ended, but it could not be recorded as the setup to "
                          "open next or in the recent list (the settings' folder or the program's own folder did not "
                          "answer or could not be written), so this start may show an older setup. Open it with "
                          "File > Open. Saved:")
                   + "\n" + notRecorded.joinIntoString ("\n"));
    // The notes of the setup's saves, by what they say: each paragraph its
    // files, each with what the user was told of a write that failed.
    const auto notesOf = [this] (Purpose purpose, std::initializer_list<Told::Why> whys) {
        juce::StringArray lines;
        for (const auto& c : copies)
            if (c.purpose == purpose && std::find (whys.begin(), whys.end(), c.told.why) != whys.end())
                lines.addIfNotAlreadyThere (c.told.reason.empty()
                                                ? c.target
                                                : c.target + "\n" + juce::String::fromUTF8 (c.told.reason.c_str()));
        return lines;
    };
    const auto add = [&parts] (const juce::String& text, const juce::StringArray& lines) {
        if (! lines.isEmpty())
            parts.add (text + "\n" + lines.joinIntoString ("\n"));
    };
    add (TRANS ("The program was asked to end while a Save As waited for an answer, and nobody was there to give "
                "it, so the Save As was not carried out and the setup's last changes were not saved. The file it was "
                "saved away from was left as it was. Not saved under:"),
         notesOf (Purpose::saveAsNotWritten, { Told::Why::notAnswered }));
    add (TRANS ("The program was ended while it waited for a Save As, before the Save As had been written, so the "
                "setup's last changes were not saved. The file it was saved away from was left as it was. Not "
                "written:"),
         notesOf (Purpose::saveAsNotWritten, { Told::Why::endedFirst }));
    add (TRANS ("The program was asked to end while a Save As was on its way, and the Save As could not be "
                "written, so the setup's last changes were not saved. The file it was saved away from was "
                "left as it was. Not written:"),
         notesOf (Purpose::saveAsNotWritten, { Told::Why::notWritten, Told::Why::unsaid }));
    add (TRANS ("The setup could not be saved when the program ended, so its last changes were lost: its file "
                "holds what was saved before."),
         notesOf (Purpose::quitSave, { Told::Why::notWritten, Told::Why::notAnswered }));
    add (TRANS ("The program was ended while it saved the setup, so the setup may not have been saved: its "
                "file may hold only what was saved before."),
         notesOf (Purpose::quitSave, { Told::Why::unsaid, Told::Why::endedFirst }));
    if (const auto lines = linesOf (Stage::stopped); ! lines.isEmpty())
        parts.add (TRANS ("The program was stopped while it copied a data folder, so what the copy was for did not end and "
                          "was not saved. What the copy had left under temporary names has been removed; your own files "
                          "were not changed:")
                   + "\n" + lines.joinIntoString ("\n"));
    if (const auto lines = linesOf (Stage::copied); ! lines.isEmpty())
        parts.add (TRANS ("The program was stopped after it had copied a data folder, while what the copy was for was "
                          "being written: it may not have been saved. The copied files were kept; nothing was removed:")
                   + "\n" + lines.joinIntoString ("\n"));
    if (const auto lines = linesOf (Stage::followed); ! lines.isEmpty())
        parts.add (TRANS ("The program was stopped just after a data folder had been copied and what the copy was for "
                          "had been saved; only the copy's note was left. Nothing was lost and nothing was removed:")
                   + "\n" + lines.joinIntoString ("\n"));
    return parts.joinIntoString ("\n\n");
}

std::vector<std::string> DataCopyJournal::readNoteFields (const std::string& path, juce::int64 maxBytes, std::string* tail)
{
    juce::MemoryBlock bytes;
    std::vector<std::string> fields;
    if (! OutsideFile::read (juce::File (shown (path)), bytes, maxBytes).wasOk())
        return fields;
    const auto* data = static_cast<const char*> (bytes.getData());
    size_t start = 0;
    for (size_t i = 0; i < bytes.getSize(); ++i)
        if (data[i] == '\0')
        {
            fields.emplace_back (data + start, i - start);
            start = i + 1;
        }
    if (tail != nullptr && bytes.getSize() > start)
        tail->assign (data + start, bytes.getSize() - start);
    return fields;
}

bool DataCopyJournal::isPlainPath (const std::string& path)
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
