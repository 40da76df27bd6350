/*
 * Turns a copy's durability steps into system calls and keeps no state between them. Both syncs
 * open the folder for just that call, and a step that fails leaves its own errno for the caller to
 * read.
 */
#include "DataCopyDisk.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace
{
int openFolder (const std::string& folder) { return ::open (folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

class SystemDisk : public DataCopyDisk
{
public:
    bool syncData (const std::string& folder) override
    {
        const int fd = openFolder (folder);
        if (fd < 0)
            return false;
#if defined(__linux__)
        // One flush of the file system for thousands of small files: an fsync
        // of each costs a journal commit apiece (milliseconds a file).
        const bool ok = ::syncfs (fd) == 0;
#else
        ::sync();
        // sync() returns nothing, so here only a folder that cannot be opened gives false.
        const bool ok = true;
#endif
        // close() may overwrite errno, which must still hold the flush's reason.
        const int error = errno;
        ::close (fd);
        errno = error;
        return ok;
    }

    bool rename (const std::string& from, const std::string& to) override
    {
        return std::rename (from.c_str(), to.c_str()) == 0;
    }

    bool syncFolder (const std::string& folder) override
    {
        const int fd = openFolder (folder);
        if (fd < 0)
            return false;
        const bool ok = ::fsync (fd) == 0;
        const int error = errno;
        const bool closed = ::close (fd) == 0;
        // A failed close fails the step too, with its own errno unless fsync failed first: then
        // fsync's reason wins.
        if (! ok)
            errno = error;
        return closed && ok;
    }
};
} // namespace

DataCopyDisk& DataCopyDisk::system()
{
    static SystemDisk disk;
    return disk;
}
