#include "ReplacedFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

ReplacedFile::ReplacedFile (const std::string& path)
{
    struct stat st {};
    if (path.empty() || ::lstat (path.c_str(), &st) != 0 || ! S_ISREG (st.st_mode))
        return;
    regular = true;
    mode = st.st_mode & 0777;
    owner = st.st_uid;
    group = st.st_gid;
    // As the process's own identity and powers see it (AT_EACCESS): the
    // file's permission bits, its access list, a read-only mount.
    if (::faccessat (AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0
        && (errno == EACCES || errno == EPERM || errno == EROFS))
        refused = errno;
}

void ReplacedFile::keepOn (int fd, mode_t most) const
{
    if (! regular || fd < 0)
        return;
    // Owner and group together where we may (our own file, or privileged);
    // else the group alone (one the user is a member of); else ours.
    const bool ownerKept = ::fchown (fd, owner, group) == 0;
    const bool groupKept = ownerKept || ::fchown (fd, (uid_t) -1, group) == 0;
    // A mode the system refuses leaves the one the writer asked for.
    const bool modeKept = ::fchmod (fd, mode & most) == 0;
    (void) groupKept;
    (void) modeKept;
}
