/*
 * Reads regular files and streams into memory or hands files out as streams, with a size limit on
 * whole reads. Files are opened first and checked on the descriptor, so what is read is the very
 * file that was checked, whatever happens to its path. A whole read then fills a block and closes
 * the descriptor, while the stream forms pass it to an object that closes it when destroyed.
 * Reading text is a whole read followed by a strict UTF-8 check. A failed whole read leaves its
 * output empty.
 */
#include "OutsideFile.h"
#include "OutsideText.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// A negative `size` means the real one is unknown. With a limit of 10, size 12 reads "12 bytes,
// more than 10 allowed" and -1 reads "more than 10 bytes".
juce::Result tooLarge (juce::int64 size, juce::int64 maxBytes)
{
    return juce::Result::fail (size >= 0 ? juce::String (size) + " bytes, more than " + juce::String (maxBytes) + " allowed"
                                         : "more than " + juce::String (maxBytes) + " bytes");
}

// Opens `file` when it is a regular file, without waiting: non-blocking, so
// that opening a FIFO returns at once; it is then refused. The descriptor,
// or -1 with `why` saying what stood in the way.
int openRegular (const char* path, const juce::String& shownName, struct stat& st, juce::Result& why)
{
    const int fd = ::open (path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
    {
        why = juce::Result::fail ("cannot open " + shownName);
        return -1;
    }
    // Asked of the descriptor, not the path, so nothing can be swapped in between check and read.
    // `st` also gives the callers the size they read up to.
    if (::fstat (fd, &st) != 0 || ! S_ISREG (st.st_mode))
    {
        ::close (fd);
        why = juce::Result::fail (shownName + " is no regular file");
        return -1;
    }
    // The caller now owns the descriptor; `why` is left as it was.
    return fd;
}

int openRegular (const juce::File& file, struct stat& st, juce::Result& why)
{
    return openRegular (file.getFullPathName().toRawUTF8(), file.getFileName(), st, why);
}

// A regular file read in parts through the descriptor it was checked on.
class RegularFileStream : public juce::InputStream
{
public:
    // Takes over the descriptor, which must be open; the destructor closes it.
    RegularFileStream (int descriptor, juce::int64 size) : fd (descriptor), length (size) {}
    ~RegularFileStream() override { ::close (fd); }

    juce::int64 getTotalLength() override { return length; }
    bool isExhausted() override { return position >= length; }
    juce::int64 getPosition() override { return position; }

    // Out of range positions are clamped, not refused: with a length of 100, 250 lands on 100 and
    // -5 on 0.
    bool setPosition (juce::int64 newPosition) override
    {
        position = juce::jlimit ((juce::int64) 0, length, newPosition);
        return true;
    }

    int read (void* destination, int maxBytes) override
    {
        // Never past `length`: at position 90 of 100, a request for 64 becomes 10. A negative
        // request becomes 0.
        const auto wanted = (size_t) juce::jmax ((juce::int64) 0, juce::jmin ((juce::int64) maxBytes, length - position));
        size_t done = 0;
        while (done < wanted)
        {
            // pread takes its offset from `position` and leaves the descriptor's own alone. It may
            // return less than asked, hence the loop.
            const ssize_t n = ::pread (fd, static_cast<char*> (destination) + done, wanted - done, (off_t) (position + (juce::int64) done));
            if (n < 0 && errno == EINTR)
                continue;
            // An error or an early end gives the caller the bytes read so far.
            if (n <= 0)
                break;
            done += (size_t) n;
        }
        position += (juce::int64) done;
        return (int) done;
    }

private:
    const int fd;
    const juce::int64 length;   // the size when opened: a file that grows meanwhile is read no further
    // Stays within 0 and `length`: setPosition clamps it and read adds no more than what remains.
    juce::int64 position = 0;
};
} // namespace

juce::Result OutsideFile::read (const juce::File& file, juce::MemoryBlock& content, juce::int64 maxBytes)
{
    content.reset();
    struct stat st {};
    auto result = juce::Result::ok();
    const int fd = openRegular (file, st, result);
    if (fd < 0)
        return result;
    // Checked before any memory is taken. A file of exactly `maxBytes` is accepted.
    if ((juce::int64) st.st_size > maxBytes)
        result = tooLarge ((juce::int64) st.st_size, maxBytes);
    else
    {
        // The size it had when opened; a file that grows meanwhile is read no further.
        content.setSize ((size_t) st.st_size);
        size_t done = 0;
        // An empty file skips the loop and succeeds with an empty block.
        while (result.wasOk() && done < content.getSize())
        {
            const ssize_t n = ::read (fd, static_cast<char*> (content.getData()) + done, content.getSize() - done);
            if (n < 0 && errno == EINTR)
                continue;
            // An end before the full size counts as a failure too: the file has shrunk, and the
            // rest of the block would hold bytes that were never read.
            if (n <= 0)
                result = juce::Result::fail ("cannot read " + file.getFileName());
            else
                done += (size_t) n;
        }
    }
    ::close (fd);
    // Half-read content is never handed out with a failure.
    if (result.failed())
        content.reset();
    return result;
}

// nullptr when the file cannot be opened or is not regular; the reason is dropped.
std::unique_ptr<juce::InputStream> OutsideFile::open (const juce::File& file)
{
    struct stat st {};
    auto why = juce::Result::ok();
    const int fd = openRegular (file, st, why);
    if (fd < 0)
        return nullptr;
    return std::make_unique<RegularFileStream> (fd, (juce::int64) st.st_size);
}

std::unique_ptr<juce::InputStream> OutsideFile::openRaw (const std::string& path)
{
    struct stat st {};
    auto why = juce::Result::ok();
    // No name for the message, since `why` goes no further than this function.
    const int fd = openRegular (path.c_str(), {}, st, why);
    if (fd < 0)
        return nullptr;
    return std::make_unique<RegularFileStream> (fd, (juce::int64) st.st_size);
}

juce::Result OutsideFile::read (juce::InputStream& in, juce::MemoryBlock& content, juce::int64 maxBytes)
{
    content.reset();
    // Counted from the stream's current position. It is negative when the stream does not know its
    // length, and so passes the check below.
    const auto length = in.getNumBytesRemaining();
    if (length > maxBytes)
        return tooLarge (length, maxBytes);
    // One byte beyond the limit shows an overrun without reading the rest: with a limit of 10, a
    // longer stream yields 11 bytes and is refused, one of exactly 10 passes.
    in.readIntoMemoryBlock (content, (ssize_t) juce::jmin (maxBytes + 1, (juce::int64) std::numeric_limits<ssize_t>::max()));
    if ((juce::int64) content.getSize() > maxBytes)
    {
        content.reset();
        return tooLarge (-1, maxBytes);
    }
    return juce::Result::ok();
}

juce::Result OutsideFile::readText (const juce::File& file, juce::String& text, juce::int64 maxBytes)
{
    text = {};
    juce::MemoryBlock content;
    if (auto result = read (file, content, maxBytes); result.failed())
        return result;
    const auto* bytes = static_cast<const char*> (content.getData());
    // Checked before the conversion, so malformed bytes never become a juce::String; `text` then
    // stays empty.
    if (! OutsideText::isStrictUtf8 (bytes, content.getSize()))
        return juce::Result::fail (file.getFileName() + " is not UTF-8 text");
    text = juce::String::fromUTF8 (bytes, (int) content.getSize());
    return juce::Result::ok();
}
