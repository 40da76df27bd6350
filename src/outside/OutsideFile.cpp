#include "OutsideFile.h"
#include "OutsideText.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
juce::Result tooLarge (juce::int64 size, juce::int64 maxBytes)
{
    return juce::Result::fail (size >= 0 ? juce::String (size) + " bytes, more than " + juce::String (maxBytes) + " allowed"
                                         : "more than " + juce::String (maxBytes) + " bytes");
}
} // namespace

juce::Result OutsideFile::read (const juce::File& file, juce::MemoryBlock& content, juce::int64 maxBytes)
{
    content.reset();
    // Non-blocking, so that opening a FIFO returns at once; it is then refused.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return juce::Result::fail ("cannot open " + file.getFileName());
    auto result = juce::Result::ok();
    struct stat st {};
    if (::fstat (fd, &st) != 0 || ! S_ISREG (st.st_mode))
        result = juce::Result::fail (file.getFileName() + " is no regular file");
    else if ((juce::int64) st.st_size > maxBytes)
        result = tooLarge ((juce::int64) st.st_size, maxBytes);
    else
    {
        // The size it had when opened; a file that grows meanwhile is read no further.
        content.setSize ((size_t) st.st_size);
        size_t done = 0;
        while (result.wasOk() && done < content.getSize())
        {
            const ssize_t n = ::read (fd, static_cast<char*> (content.getData()) + done, content.getSize() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                result = juce::Result::fail ("cannot read " + file.getFileName());
            else
                done += (size_t) n;
        }
    }
    ::close (fd);
    if (result.failed())
        content.reset();
    return result;
}

juce::Result OutsideFile::read (juce::InputStream& in, juce::MemoryBlock& content, juce::int64 maxBytes)
{
    content.reset();
    const auto length = in.getNumBytesRemaining();
    if (length > maxBytes)
        return tooLarge (length, maxBytes);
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
    if (! OutsideText::isStrictUtf8 (bytes, content.getSize()))
        return juce::Result::fail (file.getFileName() + " is not UTF-8 text");
    text = juce::String::fromUTF8 (bytes, (int) content.getSize());
    return juce::Result::ok();
}
