#include "AtomicFile.h"
#include "ReplacedFile.h"

#include "outside/FolderListing.h"
#include "outside/OutsideFile.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>
#include <thread>

namespace
{
// A buffered stream over a file descriptor that remembers the first failure.
class DescriptorStream : public juce::OutputStream
{
public:
    explicit DescriptorStream (int descriptor) : fd (descriptor) {}
    ~DescriptorStream() override { flush(); }

    bool failed() const { return failure; }
    // The system's reason for the first failed write; 0 when it gave none.
    int error() const { return failedWith; }

    void flush() override
    {
        size_t done = 0;
        while (! failure && done < used)
        {
            const ssize_t n = ::write (fd, buffer.get() + done, used - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
            {
                failure = true;
                failedWith = n < 0 ? errno : EIO;
            }
            else
                done += (size_t) n;
        }
        written += (juce::int64) done;
        used = 0;
        startWriteback();
    }

    bool setPosition (juce::int64) override { return false; }
    juce::int64 getPosition() override { return position; }

    bool write (const void* data, size_t size) override
    {
        if (failure)
            return false;
        auto* bytes = static_cast<const char*> (data);
        position += (juce::int64) size;
        while (size > 0)
        {
            if (used == kBufferSize)
                flush();
            if (failure)
                return false;
            const size_t n = std::min (size, kBufferSize - used);
            std::memcpy (buffer.get() + used, bytes, n);
            used += n;
            bytes += n;
            size -= n;
        }
        return true;
    }

private:
    // The disk starts on what is written while the rest is still being
    // made, so that the final sync waits for the last part only. A hint:
    // its failure changes nothing, the sync reports the disk's errors.
    void startWriteback()
    {
#if defined(__linux__)
        constexpr juce::int64 kStep = 1 << 20;
        if (written - startedUpTo >= kStep)
        {
            ::sync_file_range (fd, startedUpTo, written - startedUpTo, SYNC_FILE_RANGE_WRITE);
            startedUpTo = written;
        }
#endif
    }

    int fd;
    // Large: every write to the file is a call into the system, and a setup
    // file is megabytes.
    static constexpr size_t kBufferSize = 256 * 1024;
    std::unique_ptr<char[]> buffer { new char[kBufferSize] };
    size_t used = 0;
    juce::int64 position = 0;
    juce::int64 written = 0;       // bytes the file has been given
    juce::int64 startedUpTo = 0;   // bytes whose writeback has been started
    bool failure = false;
    int failedWith = 0;
};

void syncFolder (const std::string& folder)
{
    const int dirFd = ::open (folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0)
    {
        ::fsync (dirFd);
        ::close (dirFd);
    }
}

// Replacing a large file frees its blocks and cached pages inside the rename,
// which the caller would wait for (milliseconds for a setup of a few MB).
// Holding the file that is about to be replaced open keeps it alive through
// the rename; the last close, which frees it, then happens beside the caller.
// Only a regular file worth it is held; -1 otherwise.
int holdReplacedFile (const std::string& path)
{
    constexpr off_t kWorthHolding = 256 * 1024;
    struct stat st {};
    if (::lstat (path.c_str(), &st) != 0 || ! S_ISREG (st.st_mode) || st.st_size < kWorthHolding)
        return -1;
    const int fd = ::open (path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd >= 0 && (::fstat (fd, &st) != 0 || ! S_ISREG (st.st_mode)))
    {
        ::close (fd);
        return -1;
    }
    return fd;
}

void releaseBeside (int fd)
{
    if (fd < 0)
        return;
    try
    {
        std::thread ([fd] { ::close (fd); }).detach();
    }
    catch (const std::system_error&)
    {
        ::close (fd);   // no thread to be had: the caller waits instead
    }
}

// The file a chain of symbolic links names.
juce::File followLinks (const juce::File& file)
{
    auto f = file;
    for (int hops = 0; hops < 40 && f.isSymbolicLink(); ++hops)
        f = f.getLinkedTarget();
    return f;
}
} // namespace

namespace
{
bool isFolder (const std::string& path)
{
    struct stat st {};
    return ::stat (path.c_str(), &st) == 0 && S_ISDIR (st.st_mode);
}

// The write itself, at a path of raw bytes whose links (if any are to be
// followed) have been followed: the rename replaces whatever stands there.
// The target's folder; empty when the target cannot be written (no name,
// a folder at its name, no folder to hold it).
std::string folderOf (const std::string& target)
{
    const auto slash = target.rfind ('/');
    if (target.empty() || slash == std::string::npos || slash + 1 == target.size() || isFolder (target))
        return {};
    std::string folder = slash == 0 ? std::string ("/") : target.substr (0, slash);
    return isFolder (folder) ? folder : std::string();
}

// The body's content in a new temporary file beside the target (its path in
// `temp`), synced when asked. Nothing is left behind when it fails; `error`
// is the system's reason when the disk refused (0 when the body failed).
bool writeTemporary (const std::string& target, const std::string& folder,
                     const std::function<bool (juce::OutputStream&)>& body, int mode, bool sync, std::string& temp,
                     int& error, const std::string& mark = {}, const ReplacedFile* replaced = nullptr)
{
    // A name of our own in the same folder, so that the rename stays on one file system.
    // A generator of this call's own: the framework's shared one has no lock,
    // and files are written from several threads at once.
    juce::Random random;
    int fd = -1;
    for (int attempt = 0; attempt < 20 && fd < 0; ++attempt)
    {
        temp = FolderListing::child (folder, AtomicFile::temporaryName (target.substr (target.rfind ('/') + 1), random, mark));
        fd = ::open (temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, (mode_t) mode);
        if (fd < 0 && errno != EEXIST)
        {
            error = errno;
            return false;
        }
    }
    if (fd < 0)
    {
        error = EEXIST;
        return false;
    }

    bool ok = false;
    {
        DescriptorStream stream (fd);
        ok = body (stream);
        stream.flush();
        if (stream.failed())
            error = stream.error();
        ok = ok && ! stream.failed();
    }
    // A file written private (no permission for others, such as the
    // settings, which may hold a login) stays private whatever it had.
    if (ok && replaced != nullptr)
        replaced->keepOn (fd, (mode & 077) == 0 ? (mode_t) 0700 : (mode_t) 0777);
    if (ok && sync && ::fsync (fd) != 0)
    {
        error = errno;
        ok = false;
    }
    if (::close (fd) != 0 && ok)
    {
        error = errno;
        ok = false;
    }
    if (! ok)
        ::unlink (temp.c_str());
    return ok;
}

// `keep`: a file the write replaces keeps the user's rules (ReplacedFile):
// one they may not write is refused, a replaced one keeps its mode, group
// and owner. A copy instead takes the mode of what it copies.
bool writeAt (const std::string& target, const std::function<bool (juce::OutputStream&)>& body, int mode,
              int& error, bool keep = false)
{
    const auto folder = folderOf (target);
    if (folder.empty())
        return false;
    const ReplacedFile existing (keep ? target : std::string());
    if (existing.refusal() != 0)
    {
        error = existing.refusal();
        return false;
    }
    std::string temp;
    if (! writeTemporary (target, folder, body, mode, true, temp, error, {}, &existing))
        return false;
    const int replaced = holdReplacedFile (target);
    if (std::rename (temp.c_str(), target.c_str()) != 0)
    {
        error = errno;
        ::unlink (temp.c_str());
        if (replaced >= 0)
            ::close (replaced);   // still the target's own file: nothing to free
        return false;
    }
    syncFolder (folder);
    releaseBeside (replaced);
    return true;
}

int modeOf (const std::string& from)
{
    struct stat st {};
    return ::stat (from.c_str(), &st) == 0 ? (int) (st.st_mode & 0777) : 0644;
}

std::function<bool (juce::OutputStream&)> wholeStream (juce::InputStream& in)
{
    return [&in] (juce::OutputStream& out) {
        const juce::int64 expected = in.getTotalLength();
        return out.writeFromInputStream (in, -1) == expected;
    };
}

bool copyStream (juce::InputStream& in, const std::string& from, const std::string& to, DiskFailure* failure)
{
    int error = 0;
    const bool ok = writeAt (to, wholeStream (in), modeOf (from), error);
    if (! ok && error != 0 && failure != nullptr)
        *failure = { error, to };
    return ok;
}
} // namespace

namespace AtomicFile
{
std::string temporaryName (const std::string& targetName, juce::Random& random, const std::string& mark)
{
    // "." + the name + ".tmp" + eight hex digits, within the 255 bytes a name
    // may have: a longer name is cut (at a character's start where it is
    // UTF-8) so that every target has a temporary name. Opened with O_EXCL,
    // it never takes or replaces a name that exists.
    const size_t kMaxKept = 200 - (mark.empty() ? 0 : mark.size() + 1);
    size_t kept = std::min (targetName.size(), kMaxKept);
    for (int back = 0; back < 3 && kept < targetName.size() && (((unsigned char) targetName[kept]) & 0xC0) == 0x80;
         ++back)
        --kept;
    char digits[9];
    std::snprintf (digits, sizeof (digits), "%08x", (unsigned) random.nextInt());
    return "." + targetName.substr (0, kept) + (mark.empty() ? std::string() : "." + mark) + ".tmp" + digits;
}

bool write (const juce::File& requested, const std::function<bool (juce::OutputStream&)>& body, int mode, Links links,
            DiskFailure* failure)
{
    // The rename replaces a link itself; to write through it, the file it names is the target.
    const juce::File target = links == Links::follow ? followLinks (requested) : requested;
    if (target.getFullPathName().isEmpty())
        return false;
    int error = 0;
    const auto path = FolderListing::pathOf (target);
    const bool ok = writeAt (path, body, mode, error, true);
    if (! ok && error != 0 && failure != nullptr)
        *failure = { error, path };
    return ok;
}

bool copy (const juce::File& from, const juce::File& to, Links links)
{
    if (! from.existsAsFile())
        return false;
    if (from == to)
        return true;
    // Only a regular file is copied: a FIFO at the source is refused rather than waited on.
    const auto in = OutsideFile::open (from);
    if (in == nullptr)
        return false;
    const juce::File target = links == Links::follow ? followLinks (to) : to;
    if (target.getFullPathName().isEmpty())
        return false;
    return copyStream (*in, FolderListing::pathOf (from), FolderListing::pathOf (target), nullptr);
}

bool copyRaw (const std::string& from, const std::string& to, DiskFailure* failure)
{
    if (from == to)
        return true;
    const auto in = OutsideFile::openRaw (from);
    return in != nullptr && copyStream (*in, from, to, failure);
}

bool copyToTemporary (const std::string& from, const std::string& to, std::string& temporary, DiskFailure* failure,
                      const std::string& mark)
{
    temporary.clear();
    const auto folder = folderOf (to);
    if (folder.empty() || from == to)
        return false;
    const auto in = OutsideFile::openRaw (from);
    if (in == nullptr)
        return false;
    int error = 0;
    if (writeTemporary (to, folder, wholeStream (*in), modeOf (from), false, temporary, error, mark))
        return true;
    if (error != 0 && failure != nullptr)
        *failure = { error, to };
    temporary.clear();
    return false;
}

bool isTemporaryName (const std::string& name)
{
    // "." + at least one byte of the target's name (at most the 200 kept) +
    // ".tmp" + eight lowercase hex digits, and nothing else.
    constexpr size_t kTail = 4 + 8;
    if (name.size() < 1 + 1 + kTail || name.size() > 1 + 200 + kTail || name[0] != '.')
        return false;
    const auto tail = name.size() - kTail;
    if (name.compare (tail, 4, ".tmp") != 0)
        return false;
    for (size_t i = tail + 4; i < name.size(); ++i)
        if (! ((name[i] >= '0' && name[i] <= '9') || (name[i] >= 'a' && name[i] <= 'f')))
            return false;
    return true;
}

bool carriesMark (const std::string& name, const std::string& mark)
{
    // "." + at least one byte of the target's name + "." + the mark + the tail.
    constexpr size_t kTail = 4 + 8;
    if (mark.empty() || ! isTemporaryName (name) || name.size() < 1 + 1 + 1 + mark.size() + kTail)
        return false;
    const auto at = name.size() - kTail - mark.size() - 1;
    return name[at] == '.' && name.compare (at + 1, mark.size(), mark) == 0;
}
} // namespace AtomicFile
