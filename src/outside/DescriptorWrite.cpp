/*
 * Writes bytes in full to a descriptor, and builds on that to make a note file lasting under its
 * final name.
 */
#include "DescriptorWrite.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

bool DescriptorWrite::whole (int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size())
    {
        const auto n = ::write (fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        // A write may take only part: if 4 of 10 bytes go, the next starts at offset 4 with 6
        // left.
        done += (size_t) n;
    }
    return true;
}

bool DescriptorWrite::lastingNote (int& fd, const std::string& written, const std::string& path, const std::string& folder,
                                   const std::string& bytes)
{
    if (fd < 0)
        return false;
    // The order matters: the bytes are synced before the rename, so the final name never shows
    // unfinished content.
    if (whole (fd, bytes) && ::fsync (fd) == 0
        && (path == written || ::renameat2 (AT_FDCWD, written.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0))
    {
        const int dirFd = ::open (folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd >= 0)
        {
            ::fsync (dirFd);
            ::close (dirFd);
        }
        return true;
    }
    // Kept because closing and unlinking can overwrite errno.
    const int error = errno;
    ::close (fd);
    ::unlink (written.c_str());
    fd = -1;
    errno = error;
    return false;
}
