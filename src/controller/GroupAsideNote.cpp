#include "GroupAsideNote.h"

#include "DataCopyJournal.h"
#include "outside/DescriptorWrite.h"
#include "outside/FolderListing.h"
#include "outside/OutsideFile.h"
#include "outside/OutsideText.h"

#include <juce_core/juce_core.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// A note holds NUL-ended fields: the kind's word, "folder " and the group's
// folder, "aside " and where it went, "id DEV INO", then "saved" once the
// setup without the group was written. No path holds a NUL.
const std::string kPrefix = "aside-";
const std::string kKind = "group-aside";
const std::string kFolderField = "folder ";
const std::string kAsideField = "aside ";
const std::string kIdField = "id ";
const std::string kSavedField = "saved";
constexpr juce::int64 kMaxNoteBytes = 64 * 1024;

juce::String shown (const std::string& raw) { return OutsideText::replacingMalformed (raw.data(), raw.size()); }
void log (const juce::String& line) { juce::Logger::writeToLog (line); }

std::string parentOf (const std::string& path)
{
    const auto slash = path.rfind ('/');
    return slash == std::string::npos || slash == 0 ? std::string ("/") : path.substr (0, slash);
}

bool recordOf (const std::vector<std::string>& fields, GroupAsideNote::Record& r)
{
    if (fields.size() < 4 || fields.size() > 5 || fields[0] != kKind || fields[1].rfind (kFolderField, 0) != 0
        || fields[2].rfind (kAsideField, 0) != 0 || fields[3].rfind (kIdField, 0) != 0)
        return false;
    r.folder = fields[1].substr (kFolderField.size());
    r.aside = fields[2].substr (kAsideField.size());
    int used = 0;
    const auto id = fields[3].substr (kIdField.size());
    if (std::sscanf (id.c_str(), "%llu %llu%n", &r.dev, &r.ino, &used) != 2 || (size_t) used != id.size())
        return false;
    if (fields.size() == 5 && fields[4] != kSavedField)
        return false;
    r.saved = fields.size() == 5;
    // Both in one folder: a note never leads anywhere else.
    return DataCopyJournal::isPlainPath (r.folder) && DataCopyJournal::isPlainPath (r.aside) && r.folder != r.aside
           && parentOf (r.folder) == parentOf (r.aside);
}
} // namespace

GroupAsideNote::GroupAsideNote (const Record& record) : rec (record)
{
    rec.saved = false;
    const auto folder = DataCopyJournal::folderPath();
    if (folder.empty())
        return;
    // The state folder itself may not be there yet (no log written so far).
    if (! DataCopyJournal::makeFolder (folder))
    {
        log ("\tCannot note the deleted group's data folder set aside in " + shown (folder) + ": "
             + juce::String (std::strerror (errno)));
        return;
    }
    // Written and locked under a name no look takes ("." first), then
    // given its own: a look beside never meets a note half written, nor
    // one whose lock is not yet held.
    juce::Random random;
    std::string writing;
    for (int attempt = 0; attempt < 20 && fd < 0; ++attempt)
    {
        const auto hex = juce::String::toHexString (random.nextInt64()).toStdString();
        writing = FolderListing::child (folder, "." + kPrefix + hex);
        path = FolderListing::child (folder, kPrefix + hex);
        fd = ::open (writing.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    std::string fields;
    for (const auto& field : { kKind, kFolderField + rec.folder, kAsideField + rec.aside,
                               kIdField + std::to_string (rec.dev) + " " + std::to_string (rec.ino) })
    {
        fields += field;
        fields.push_back ('\0');
    }
    // Its lock held before anyone can look: a note whose lock is free is one
    // a start may clear.
    if (fd >= 0 && ::flock (fd, LOCK_EX | LOCK_NB) != 0)
    {
        const int error = errno;
        ::close (fd);
        ::unlink (writing.c_str());
        fd = -1;
        errno = error;
    }
    // On the disk before the folder moves: a power loss included.
    if (! DescriptorWrite::lastingNote (fd, writing, path, folder, fields))
    {
        log ("\tCannot note the deleted group's data folder set aside in " + shown (folder) + ": "
             + juce::String (std::strerror (errno)));
        path.clear();
    }
}

GroupAsideNote::~GroupAsideNote()
{
    if (fd < 0)
        return;
    if (! kept && ::unlink (path.c_str()) != 0 && errno != ENOENT)
        log ("\tCannot remove the note of a deleted group's data folder: " + shown (path) + " ("
             + juce::String (std::strerror (errno)) + ")");
    ::close (fd);
}

void GroupAsideNote::saved()
{
    if (rec.saved)
        return;
    rec.saved = true;
    if (fd < 0)
        return;
    if (! DescriptorWrite::whole (fd, kSavedField + std::string (1, '\0')) || ::fsync (fd) != 0)
        log ("\tCannot note that the setup without a deleted group was written, in " + shown (path) + ": "
             + juce::String (std::strerror (errno)));
}

bool GroupAsideNote::folderStillAside() const
{
    struct stat st {};
    return ::lstat (rec.aside.c_str(), &st) == 0 && S_ISDIR (st.st_mode)
           && (unsigned long long) st.st_dev == rec.dev && (unsigned long long) st.st_ino == rec.ino;
}

std::vector<std::unique_ptr<GroupAsideNote>> GroupAsideNote::unheld (const std::string& dataFolder)
{
    std::vector<std::unique_ptr<GroupAsideNote>> notes;
    const auto folder = DataCopyJournal::folderPath();
    if (folder.empty())
        return notes;
    for (const auto& e : FolderListing::of (folder).entries)
    {
        if (e.kind != FolderListing::Kind::file || e.link || e.raw.rfind (kPrefix, 0) != 0)
            continue;
        std::unique_ptr<GroupAsideNote> note (new GroupAsideNote());
        note->path = FolderListing::child (folder, e.raw);
        note->fd = ::open (note->path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
        if (note->fd < 0)
            continue;
        // This run's Delete, or another run's, still works on it.
        if (::flock (note->fd, LOCK_EX | LOCK_NB) != 0)
        {
            note->keep();
            continue;
        }
        const auto fields = DataCopyJournal::readNoteFields (note->path, kMaxNoteBytes);
        if (! recordOf (fields, note->rec))
        {
            log ("\tA note of a deleted group's data folder that does not read as one is removed; nothing was "
                 "touched: " + shown (note->path));
            continue;   // removed as it goes
        }
        if (! dataFolder.empty() && parentOf (note->rec.folder) != dataFolder)
        {
            note->keep();
            continue;
        }
        notes.push_back (std::move (note));
    }
    return notes;
}
