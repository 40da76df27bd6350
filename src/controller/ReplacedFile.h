#pragma once

#include <string>
#include <sys/types.h>

// What a write that replaces a file keeps of the file it replaces: the
// user's rules for it. A file the user may not write is not replaced (the
// folder's permission would let the rename through, the file's own says
// no); a replaced file keeps its permission bits, its group where the user
// may set it, and its owner only where the system lets us give it (running
// as its owner, or privileged). Special bits (set-user-ID, set-group-ID,
// sticky) are never carried onto a file we wrote. Nothing standing at the
// path, or what stands there not a regular file: a new file, with the
// writer's own mode.
class ReplacedFile
{
public:
    // Looks at what stands at `path` (raw bytes; links already followed by
    // the caller, a link at the path is not a file kept).
    explicit ReplacedFile (const std::string& path);

    bool exists() const { return regular; }

    // 0 when the file may be replaced; else the system's reason (EACCES:
    // the user has no permission to write it), said of the file itself.
    int refusal() const { return refused; }

    // Gives the new file open at `fd` what it keeps of the replaced one:
    // owner and group where the system lets us, then the permission bits
    // (after the owner, whose change clears special bits). Nothing when no
    // file was replaced. A refusal of the owner or group leaves ours: the
    // file stays the user's to read and write, as the process made it.
    // `most`: the bits the new file may have at most (a private file, one
    // that may hold a login, never becomes readable by others).
    void keepOn (int fd, mode_t most = 0777) const;

private:
    bool regular = false;
    int refused = 0;
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
};
