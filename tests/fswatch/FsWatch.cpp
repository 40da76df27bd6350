// A watch preloaded into the window tests and the copies of the program they
// start: every libc call that names a path under one of the watched folders
// (the user's setups, their data folders, what the user chose, and the
// program's own: the data folder copies' journal, the settings', the log's,
// "System", "DSP", the template's, see tests/app/gui/WatchedFolders.h), and
// every sync of a file open there, made on the message thread is written,
// with the call, the path and the thread's stack, to standard error and to
// the file named by RNX_FSWATCH_REPORT. A disk under those folders may be a
// network mount that stops answering, and the message thread must never wait
// for it.
//
// No framework here: the library is loaded before everything else (and before
// the race checker's runtime's interceptors are reached through it), so it
// uses only libc and raw system calls for its own writes.
//
// The message thread is the process's main thread (the framework runs its
// loop there on Linux, in the program and in the window tests alike).
//
// Watched: in a copy of the program, from its start, the folders in
// RNX_FSWATCH_ROOTS (one a line). In the test binary itself the fixtures say
// which folders and when (only while the test hands the message loop its
// turn, so the fixtures' own files are not counted): rnx_fswatch_set_roots,
// rnx_fswatch_arm, found by dlsym so that the tests run without the watch.
//
// It also stands in for a disk that does not answer: with RNX_FSWATCH_HOLD_WHILE
// naming a file, every call under RNX_FSWATCH_HOLD_UNDER waits while that
// file exists (the end-to-end tests of the start on a silent disk).

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>
#include <utime.h>

namespace
{
constexpr int kMaxRoots = 32;
constexpr int kMaxPath = 4096;

pthread_mutex_t rootsMutex = PTHREAD_MUTEX_INITIALIZER;
char roots[kMaxRoots][kMaxPath];
int rootCount = 0;
std::atomic<int> armed { 0 };
std::atomic<int> found { 0 };
// A disk that does not answer: every call under RNX_FSWATCH_HOLD_UNDER, on
// any thread, waits while the file RNX_FSWATCH_HOLD_WHILE exists.
char holdWhile[kMaxPath];
char holdUnder[kMaxPath];

__thread int onMainThread = -1;   // -1: not yet known for this thread
__thread bool busy = false;       // the watch's own calls (the stack's symbols load a library)

void resetThreadAfterFork() { onMainThread = -1; }

bool isMessageThread()
{
    if (onMainThread < 0)
        onMainThread = syscall (SYS_gettid) == syscall (SYS_getpid) ? 1 : 0;
    return onMainThread == 1;
}

void setRootsFrom (const char* text)
{
    pthread_mutex_lock (&rootsMutex);
    rootCount = 0;
    while (text != nullptr && *text != '\0' && rootCount < kMaxRoots)
    {
        const char* end = std::strchr (text, '\n');
        size_t length = end != nullptr ? (size_t) (end - text) : std::strlen (text);
        while (length > 1 && text[length - 1] == '/')
            --length;
        if (length > 0 && length < kMaxPath && text[0] == '/')
        {
            std::memcpy (roots[rootCount], text, length);
            roots[rootCount][length] = '\0';
            ++rootCount;
        }
        text = end != nullptr ? end + 1 : nullptr;
    }
    pthread_mutex_unlock (&rootsMutex);
}

// A slow disk (the benchmark that times the real program on one): with
// RNX_FSWATCH_DELAY_MS, every call under RNX_FSWATCH_HOLD_UNDER, on any
// thread, first waits that long, with or without a hold; what the watch
// finds is only reported, as always.
long delayMs = 0;

void readDelay (const char* under)
{
    const char* delay = std::getenv ("RNX_FSWATCH_DELAY_MS");
    if (delay == nullptr || under == nullptr || std::strlen (under) >= (size_t) kMaxPath)
        return;
    delayMs = std::clamp (std::strtol (delay, nullptr, 10), 0L, 600000L);
    std::memcpy (holdUnder, under, std::strlen (under) + 1);
}

void waitTheDelay()
{
    const struct timespec pause { delayMs / 1000, (delayMs % 1000) * 1000 * 1000 };
    syscall (SYS_nanosleep, &pause, nullptr);
}

__attribute__ ((constructor)) void startWatch()
{
    pthread_atfork (nullptr, nullptr, resetThreadAfterFork);
    const char* hold = std::getenv ("RNX_FSWATCH_HOLD_WHILE");
    const char* under = std::getenv ("RNX_FSWATCH_HOLD_UNDER");
    if (hold != nullptr && under != nullptr && std::strlen (hold) < (size_t) kMaxPath && std::strlen (under) < (size_t) kMaxPath)
    {
        std::memcpy (holdWhile, hold, std::strlen (hold) + 1);
        std::memcpy (holdUnder, under, std::strlen (under) + 1);
    }
    readDelay (under);
    if (const char* fromEnvironment = std::getenv ("RNX_FSWATCH_ROOTS"); fromEnvironment != nullptr)
    {
        setRootsFrom (fromEnvironment);
        armed = 1;
    }
}

bool under (const char* path, const char* root)
{
    const size_t n = std::strlen (root);
    return std::strncmp (path, root, n) == 0 && (path[n] == '\0' || path[n] == '/');
}

bool underRoot (const char* path)
{
    bool hit = false;
    pthread_mutex_lock (&rootsMutex);
    for (int i = 0; i < rootCount && ! hit; ++i)
        hit = under (path, roots[i]);
    pthread_mutex_unlock (&rootsMutex);
    return hit;
}

void writeAll (int fd, const char* text, size_t length)
{
    while (length > 0)
    {
        const auto n = syscall (SYS_write, fd, text, length);
        if (n <= 0)
            return;
        text += n;
        length -= (size_t) n;
    }
}

void report (const char* call, const char* path)
{
    char line[kMaxPath + 256];
    const int n = std::snprintf (line, sizeof line, "fswatch: %s(\"%s\") on the message thread; its stack:\n", call, path);
    const size_t length = n > 0 ? std::min ((size_t) n, sizeof line - 1) : 0;
    void* frames[64];
    const int depth = backtrace (frames, 64);
    writeAll (2, line, length);
    backtrace_symbols_fd (frames, depth, 2);
    if (const char* file = std::getenv ("RNX_FSWATCH_REPORT"); file != nullptr && *file != '\0')
    {
        const int fd = (int) syscall (SYS_openat, AT_FDCWD, file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd >= 0)
        {
            writeAll (fd, line, length);
            backtrace_symbols_fd (frames, depth, fd);
            syscall (SYS_close, fd);
        }
    }
    found.fetch_add (1);
}

// The path a call names, made absolute: relative to the working folder or to
// the folder a descriptor is open on.
bool absolutePath (int dirfd, const char* path, char* out)
{
    if (path == nullptr)
        return false;
    if (path[0] == '/')
    {
        const size_t length = std::strlen (path);
        if (length >= (size_t) kMaxPath)
            return false;
        std::memcpy (out, path, length + 1);
        return true;
    }
    char base[kMaxPath];
    long n = 0;
    if (dirfd == AT_FDCWD)
        n = syscall (SYS_getcwd, base, sizeof base) > 0 ? (long) std::strlen (base) : -1;
    else
    {
        char link[64];
        std::snprintf (link, sizeof link, "/proc/self/fd/%d", dirfd);
        n = syscall (SYS_readlinkat, AT_FDCWD, link, base, sizeof base - 1);
        if (n >= 0)
            base[n] = '\0';
    }
    if (n <= 0)
        return false;
    const size_t baseLength = std::strlen (base), pathLength = std::strlen (path);
    if (baseLength + 1 + pathLength >= (size_t) kMaxPath)
        return false;
    std::memcpy (out, base, baseLength);
    out[baseLength] = '/';
    std::memcpy (out + baseLength + 1, path, pathLength + 1);
    return true;
}

void holdWhileTheFileExists()
{
    struct stat s;
    const struct timespec pause { 0, 10 * 1000 * 1000 };
    while (syscall (SYS_newfstatat, AT_FDCWD, holdWhile, &s, 0) == 0)
        syscall (SYS_nanosleep, &pause, nullptr);
}

void check (const char* call, int dirfd, const char* path)
{
    const bool holding = holdWhile[0] != '\0' || delayMs > 0;
    if (busy || (! holding && (armed.load (std::memory_order_relaxed) == 0 || ! isMessageThread())))
        return;
    busy = true;
    const int savedErrno = errno;
    char full[kMaxPath];
    if (absolutePath (dirfd, path, full))
    {
        if (armed.load() != 0 && isMessageThread() && underRoot (full))
            report (call, full);
        if (holding && under (full, holdUnder))
        {
            if (delayMs > 0)
                waitTheDelay();
            if (holdWhile[0] != '\0')
                holdWhileTheFileExists();
        }
    }
    errno = savedErrno;
    busy = false;
}

// A call on a descriptor (a file's sync): the path it is open on.
void checkDescriptor (const char* call, int fd)
{
    if (busy || armed.load (std::memory_order_relaxed) == 0 || ! isMessageThread())
        return;
    busy = true;
    const int savedErrno = errno;
    char link[64];
    std::snprintf (link, sizeof link, "/proc/self/fd/%d", fd);
    char full[kMaxPath];
    const long n = syscall (SYS_readlinkat, AT_FDCWD, link, full, sizeof full - 1);
    if (n > 0)
    {
        full[n] = '\0';
        if (full[0] == '/' && underRoot (full))
            report (call, full);
    }
    errno = savedErrno;
    busy = false;
}

template <typename F>
F next (const char* name)
{
    return reinterpret_cast<F> (dlsym (RTLD_NEXT, name));
}
} // namespace

extern "C"
{
// The test binary's side (found by dlsym).
__attribute__ ((visibility ("default"))) void rnx_fswatch_set_roots (const char* lines) { setRootsFrom (lines); }
__attribute__ ((visibility ("default"))) void rnx_fswatch_arm (int on) { armed.fetch_add (on != 0 ? 1 : -1); }
__attribute__ ((visibility ("default"))) int rnx_fswatch_found() { return found.load(); }

// Each watched call is defined under a name of its own and given the libc
// name as its symbol, so the headers' declarations (with their exception
// specifications and checked forms) stay untouched.
#define RNX_WATCH_PATH(ret, name, params, args, path)                                   \
    ret rnx_watch_##name params __asm__ (#name) __attribute__ ((visibility ("default"))); \
    ret rnx_watch_##name params                                                         \
    {                                                                                   \
        static auto real = next<ret (*) params> (#name);                                 \
        check (#name, AT_FDCWD, path);                                                  \
        return real args;                                                               \
    }
#define RNX_WATCH_AT(ret, name, params, args, dirfd, path)                              \
    ret rnx_watch_##name params __asm__ (#name) __attribute__ ((visibility ("default"))); \
    ret rnx_watch_##name params                                                         \
    {                                                                                   \
        static auto real = next<ret (*) params> (#name);                                 \
        check (#name, dirfd, path);                                                     \
        return real args;                                                               \
    }
#define RNX_WATCH_TWO(ret, name, params, args, fromfd, from, tofd, to)                  \
    ret rnx_watch_##name params __asm__ (#name) __attribute__ ((visibility ("default"))); \
    ret rnx_watch_##name params                                                         \
    {                                                                                   \
        static auto real = next<ret (*) params> (#name);                                 \
        check (#name, fromfd, from);                                                    \
        check (#name, tofd, to);                                                        \
        return real args;                                                               \
    }
#define RNX_WATCH_FD(ret, name, params, args, fd)                                       \
    ret rnx_watch_##name params __asm__ (#name) __attribute__ ((visibility ("default"))); \
    ret rnx_watch_##name params                                                         \
    {                                                                                   \
        static auto real = next<ret (*) params> (#name);                                 \
        checkDescriptor (#name, fd);                                                    \
        return real args;                                                               \
    }
#define RNX_WATCH_OPEN(name, params, args, dirfd, path)                                 \
    int rnx_watch_##name params __asm__ (#name) __attribute__ ((visibility ("default"))); \
    int rnx_watch_##name params                                                         \
    {                                                                                   \
        mode_t mode = 0;                                                                \
        if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE)                 \
        {                                                                               \
            va_list list;                                                               \
            va_start (list, flags);                                                     \
            mode = (mode_t) va_arg (list, int);                                         \
            va_end (list);                                                              \
        }                                                                               \
        static auto real = next<int (*) (RNX_OPEN_REAL_PARAMS)> (#name);                \
        check (#name, dirfd, path);                                                     \
        return real args;                                                               \
    }

#define RNX_OPEN_REAL_PARAMS const char*, int, ...
RNX_WATCH_OPEN (open, (const char* path, int flags, ...), (path, flags, mode), AT_FDCWD, path)
RNX_WATCH_OPEN (open64, (const char* path, int flags, ...), (path, flags, mode), AT_FDCWD, path)
#undef RNX_OPEN_REAL_PARAMS
#define RNX_OPEN_REAL_PARAMS int, const char*, int, ...
RNX_WATCH_OPEN (openat, (int dirfd, const char* path, int flags, ...), (dirfd, path, flags, mode), dirfd, path)
RNX_WATCH_OPEN (openat64, (int dirfd, const char* path, int flags, ...), (dirfd, path, flags, mode), dirfd, path)
#undef RNX_OPEN_REAL_PARAMS

RNX_WATCH_PATH (int, __open_2, (const char* path, int flags), (path, flags), path)
RNX_WATCH_PATH (int, __open64_2, (const char* path, int flags), (path, flags), path)
RNX_WATCH_AT (int, __openat_2, (int dirfd, const char* path, int flags), (dirfd, path, flags), dirfd, path)
RNX_WATCH_AT (int, __openat64_2, (int dirfd, const char* path, int flags), (dirfd, path, flags), dirfd, path)
RNX_WATCH_PATH (int, creat, (const char* path, mode_t mode), (path, mode), path)
RNX_WATCH_PATH (int, creat64, (const char* path, mode_t mode), (path, mode), path)
RNX_WATCH_PATH (FILE*, fopen, (const char* path, const char* mode), (path, mode), path)
RNX_WATCH_PATH (FILE*, fopen64, (const char* path, const char* mode), (path, mode), path)

RNX_WATCH_PATH (int, stat, (const char* path, struct stat* s), (path, s), path)
RNX_WATCH_PATH (int, stat64, (const char* path, struct stat64* s), (path, s), path)
RNX_WATCH_PATH (int, lstat, (const char* path, struct stat* s), (path, s), path)
RNX_WATCH_PATH (int, lstat64, (const char* path, struct stat64* s), (path, s), path)
RNX_WATCH_AT (int, fstatat, (int dirfd, const char* path, struct stat* s, int flags), (dirfd, path, s, flags), dirfd, path)
RNX_WATCH_AT (int, fstatat64, (int dirfd, const char* path, struct stat64* s, int flags), (dirfd, path, s, flags), dirfd, path)
RNX_WATCH_PATH (int, __xstat, (int v, const char* path, struct stat* s), (v, path, s), path)
RNX_WATCH_PATH (int, __xstat64, (int v, const char* path, struct stat64* s), (v, path, s), path)
RNX_WATCH_PATH (int, __lxstat, (int v, const char* path, struct stat* s), (v, path, s), path)
RNX_WATCH_PATH (int, __lxstat64, (int v, const char* path, struct stat64* s), (v, path, s), path)
RNX_WATCH_AT (int, statx, (int dirfd, const char* path, int flags, unsigned mask, struct statx* s),
              (dirfd, path, flags, mask, s), dirfd, path)
RNX_WATCH_PATH (int, statfs, (const char* path, struct statfs* s), (path, s), path)
RNX_WATCH_PATH (int, statfs64, (const char* path, struct statfs64* s), (path, s), path)
RNX_WATCH_PATH (int, statvfs, (const char* path, struct statvfs* s), (path, s), path)
RNX_WATCH_PATH (int, statvfs64, (const char* path, struct statvfs64* s), (path, s), path)

RNX_WATCH_PATH (int, access, (const char* path, int mode), (path, mode), path)
RNX_WATCH_PATH (int, euidaccess, (const char* path, int mode), (path, mode), path)
RNX_WATCH_PATH (int, eaccess, (const char* path, int mode), (path, mode), path)
RNX_WATCH_AT (int, faccessat, (int dirfd, const char* path, int mode, int flags), (dirfd, path, mode, flags), dirfd, path)
RNX_WATCH_PATH (ssize_t, readlink, (const char* path, char* buffer, size_t size), (path, buffer, size), path)
RNX_WATCH_AT (ssize_t, readlinkat, (int dirfd, const char* path, char* buffer, size_t size),
              (dirfd, path, buffer, size), dirfd, path)
RNX_WATCH_PATH (char*, realpath, (const char* path, char* resolved), (path, resolved), path)
RNX_WATCH_PATH (DIR*, opendir, (const char* path), (path), path)

RNX_WATCH_PATH (int, mkdir, (const char* path, mode_t mode), (path, mode), path)
RNX_WATCH_AT (int, mkdirat, (int dirfd, const char* path, mode_t mode), (dirfd, path, mode), dirfd, path)
RNX_WATCH_PATH (int, rmdir, (const char* path), (path), path)
RNX_WATCH_PATH (int, unlink, (const char* path), (path), path)
RNX_WATCH_AT (int, unlinkat, (int dirfd, const char* path, int flags), (dirfd, path, flags), dirfd, path)
RNX_WATCH_PATH (int, remove, (const char* path), (path), path)
RNX_WATCH_TWO (int, rename, (const char* from, const char* to), (from, to), AT_FDCWD, from, AT_FDCWD, to)
RNX_WATCH_TWO (int, renameat, (int fromfd, const char* from, int tofd, const char* to), (fromfd, from, tofd, to),
               fromfd, from, tofd, to)
RNX_WATCH_TWO (int, renameat2, (int fromfd, const char* from, int tofd, const char* to, unsigned flags),
               (fromfd, from, tofd, to, flags), fromfd, from, tofd, to)
RNX_WATCH_PATH (int, link, (const char* from, const char* to), (from, to), to)
RNX_WATCH_PATH (int, symlink, (const char* target, const char* path), (target, path), path)
RNX_WATCH_PATH (int, truncate, (const char* path, off_t length), (path, length), path)
RNX_WATCH_PATH (int, truncate64, (const char* path, off64_t length), (path, length), path)
RNX_WATCH_PATH (int, chmod, (const char* path, mode_t mode), (path, mode), path)
RNX_WATCH_PATH (int, chown, (const char* path, uid_t owner, gid_t group), (path, owner, group), path)
RNX_WATCH_PATH (int, utime, (const char* path, const struct utimbuf* times), (path, times), path)
RNX_WATCH_PATH (int, utimes, (const char* path, const struct timeval times[2]), (path, times), path)
RNX_WATCH_AT (int, utimensat, (int dirfd, const char* path, const struct timespec times[2], int flags),
              (dirfd, path, times, flags), dirfd, path)
RNX_WATCH_PATH (int, chdir, (const char* path), (path), path)

// A file's sync waits for the disk as much as its open: a note written
// through a descriptor opened beside is found here.
RNX_WATCH_FD (int, fsync, (int fd), (fd), fd)
RNX_WATCH_FD (int, fdatasync, (int fd), (fd), fd)
}
