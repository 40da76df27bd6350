#pragma once

#include <juce_core/juce_core.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

// A file system of a few kilobytes at a folder, for a test of a full disk
// with the real system's errors: a child process mounts a tmpfs there in a
// mount namespace of its own (as root, or in a user namespace of its own
// where the kernel allows one), runs `body` and ends with its result. The
// mount is private to the child and goes with it; the parent sees only what
// the body wrote elsewhere. kCannotMount when no namespace could be had: the
// test then skips, saying so.
namespace sim
{
constexpr int kCannotMount = 77;

inline bool writeProcFile (const char* path, const std::string& text)
{
    const int fd = ::open (path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::write (fd, text.data(), text.size()) == (ssize_t) text.size();
    ::close (fd);
    return ok;
}

// The child's exit code (or kCannotMount); -1 when it did not end normally.
inline int inChildWithSmallDisk (const juce::File& mountPoint, int kilobytes, const std::function<int()>& body)
{
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0)
    {
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        bool own = ::unshare (CLONE_NEWNS) == 0;
        if (! own && ::unshare (CLONE_NEWUSER | CLONE_NEWNS) == 0)
            own = writeProcFile ("/proc/self/setgroups", "deny")
                  && writeProcFile ("/proc/self/uid_map", std::to_string (uid) + " " + std::to_string (uid) + " 1")
                  && writeProcFile ("/proc/self/gid_map", std::to_string (gid) + " " + std::to_string (gid) + " 1");
        const auto options = "size=" + std::to_string (kilobytes) + "k";
        if (! own || ::mount (nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount ("small", mountPoint.getFullPathName().toRawUTF8(), "tmpfs", 0, options.c_str()) != 0)
            std::_Exit (kCannotMount);
        std::_Exit (body());
    }
    int status = 0;
    if (::waitpid (child, &status, 0) != child || ! WIFEXITED (status))
        return -1;
    return WEXITSTATUS (status);
}
} // namespace sim
