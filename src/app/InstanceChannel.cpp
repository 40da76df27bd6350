/*
 * Lets one copy of the program per folder hold a lock, and lets a later copy ask the holder to
 * resume over a local socket beside that lock. claim() must have returned first before
 * startListening() works; a thread then waits in listen() for either a client or a byte in the
 * wake pipe. A copy that was told another one runs uses askRunningCopyToResume(), which sends the
 * fixed message and waits for a one-byte answer. The lock outlives the socket, so whoever holds it
 * may remove the socket file.
 */
#include "InstanceChannel.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace
{
juce::File lockFile (const juce::File& folder)   { return folder.getChildFile ("rnx4.lock"); }
juce::File socketFile (const juce::File& folder) { return folder.getChildFile ("rnx4.sock"); }

bool socketAddress (const juce::File& file, sockaddr_un& addr)
{
    std::memset (&addr, 0, sizeof (addr));
    addr.sun_family = AF_UNIX;
    const auto path = file.getFullPathName().toStdString();
    // The path and its terminating zero must both fit; on Linux sun_path has 108 bytes, so 107 is
    // the longest path. The zero comes from the memset above.
    if (path.size() >= sizeof (addr.sun_path))
        return false;
    std::memcpy (addr.sun_path, path.c_str(), path.size());
    return true;
}

void closeFd (int& fd)
{
    if (fd >= 0)
        ::close (fd);
    // Marks the descriptor as closed, so a second call does nothing instead of closing a number
    // that has been reused.
    fd = -1;
}
} // namespace

InstanceChannel::InstanceChannel (const juce::File& f) : folder (f) {}

InstanceChannel::~InstanceChannel()
{
    // Must come before the lock is released: otherwise a new first copy could bind its socket and
    // this one would then unlink it.
    stopListening();
    closeFd (lockFd); // releases the lock
}

void InstanceChannel::stopListening()
{
    // The byte wakes poll(), and the pipe is closed only after the join because the thread still
    // waits on it. Calling this from onResume would make the thread join itself.
    if (thread != nullptr)
    {
        const char stop = 'x';
        [[maybe_unused]] auto n = ::write (wakePipe[1], &stop, 1);
        thread->join();
        thread.reset();
    }
    closeFd (wakePipe[0]);
    closeFd (wakePipe[1]);
    // Only a copy that listened removes the socket file; one that found another running leaves
    // that copy's socket alone.
    if (listenFd >= 0)
    {
        closeFd (listenFd);
        ::unlink (socketFile (folder).getFullPathName().toRawUTF8());
    }
}

juce::File InstanceChannel::defaultFolder()
{
    const auto runtime = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});
    // A relative or empty value is ignored. The fallback carries the user id, so user 1000 gets a
    // folder ending in "-1000" and users do not share one.
    if (runtime.startsWithChar ('/'))
        return juce::File (runtime).getChildFile ("Varkelo");
    return juce::File ("/tmp").getChildFile ("Varkelo-" + juce::String ((int) ::getuid()));
}

bool InstanceChannel::makePrivateFolder (const juce::File& dir)
{
    const auto path = dir.getFullPathName();
    // An existing entry is no failure yet; the checks below decide whether it can be used.
    if (::mkdir (path.toRawUTF8(), 0700) != 0 && errno != EEXIST)
        return false;

    struct stat st {};
    // lstat() does not follow a symbolic link, so a link to a directory is refused just like a
    // folder of another user.
    if (::lstat (path.toRawUTF8(), &st) != 0 || ! S_ISDIR (st.st_mode) || st.st_uid != ::getuid())
        return false;

    if ((st.st_mode & 0777) != 0700 && ::chmod (path.toRawUTF8(), 0700) != 0)
        return false;

    return true;
}

InstanceChannel::Claim InstanceChannel::claim()
{
    if (! makePrivateFolder (folder))
        return Claim::unguarded;

    lockFd = ::open (lockFile (folder).getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd < 0)
        return Claim::unguarded;

    // The kernel drops this lock when the process ends, even by a crash, so a leftover lock file
    // does not block the next start. LOCK_NB makes a held lock an immediate answer instead of a
    // wait.
    if (::flock (lockFd, LOCK_EX | LOCK_NB) != 0)
    {
        // Saved first, since closing the descriptor may overwrite errno.
        const auto error = errno;
        closeFd (lockFd);
        return error == EWOULDBLOCK ? Claim::another : Claim::unguarded;
    }
    return Claim::first;
}

bool InstanceChannel::startListening (std::function<void()> onResumeRequest)
{
    if (lockFd < 0 || thread != nullptr)
        return false;

    // The lock is ours: a socket left behind by a copy that crashed is stale.
    const auto sock = socketFile (folder);
    ::unlink (sock.getFullPathName().toRawUTF8());

    sockaddr_un addr;
    if (! socketAddress (sock, addr))
        return false;

    listenFd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd < 0
        || ::bind (listenFd, reinterpret_cast<sockaddr*> (&addr), sizeof (addr)) != 0
        || ::listen (listenFd, 4) != 0
        || ::pipe2 (wakePipe, O_CLOEXEC) != 0)
    {
        closeFd (listenFd);
        closeFd (wakePipe[0]);
        closeFd (wakePipe[1]);
        return false;
    }

    // Set before the thread starts, because listen() reads it without a lock.
    onResume = std::move (onResumeRequest);
    thread = std::make_unique<std::thread> ([this] { listen(); });
    return true;
}

void InstanceChannel::listen()
{
    const auto expected = std::strlen (message);

    for (;;)
    {
        pollfd fds[2] { { listenFd, POLLIN, 0 }, { wakePipe[0], POLLIN, 0 } };
        if (::poll (fds, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            return;
        }
        // Checked before the socket, so a stop wins over clients still waiting.
        if (fds[1].revents != 0)
            return;
        if ((fds[0].revents & POLLIN) == 0)
            continue;

        int client = ::accept4 (listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;

        // Only a process of this same user may ask.
        ucred cred {};
        socklen_t len = sizeof (cred);
        const bool sameUser = ::getsockopt (client, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0
                              && cred.uid == ::getuid();

        char buffer[32] {};
        size_t got = 0;
        if (sameUser)
        {
            // A silent client would otherwise hold up the loop and the join in stopListening();
            // each read waits at most one second.
            timeval tv { 1, 0 };
            ::setsockopt (client, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof (tv));
            // A stream may deliver the message in pieces. It must fit the 32 bytes of buffer, as
            // only its own length bounds the reads.
            while (got < expected)
            {
                const auto n = ::read (client, buffer + got, expected - got);
                if (n <= 0)
                    break;
                got += (size_t) n;
            }
        }

        const bool accepted = sameUser && got == expected && std::memcmp (buffer, message, expected) == 0;
        if (accepted)
        {
            // A client that has already gone must not end this process.
            const char ok = '1';
            [[maybe_unused]] auto n = ::send (client, &ok, 1, MSG_NOSIGNAL);
        }
        ::close (client);

        // Runs on this thread, after the answer has gone out, so the asking copy does not wait for
        // the callback.
        if (accepted && onResume)
            onResume();
    }
}

bool InstanceChannel::askRunningCopyToResume (const juce::File& dir, int timeoutMs)
{
    sockaddr_un addr;
    if (! socketAddress (socketFile (dir), addr))
        return false;

    // Limits the connection attempts only: the wait for an answer below can add two seconds. With
    // 0 there is still one attempt.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    for (;;)
    {
        // Each attempt takes a new socket, as one whose connect failed is not reliably usable
        // again.
        int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;

        if (::connect (fd, reinterpret_cast<sockaddr*> (&addr), sizeof (addr)) == 0)
        {
            timeval tv { 2, 0 };
            ::setsockopt (fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof (tv));
            const auto len = std::strlen (message);
            char answer = 0;
            const bool ok = ::send (fd, message, len, MSG_NOSIGNAL) == (ssize_t) len && ::read (fd, &answer, 1) == 1 && answer == '1';
            ::close (fd);
            // Once connected, the answer is final: a refusal or a timeout is not tried again.
            return ok;
        }
        ::close (fd);

        if (juce::Time::getMillisecondCounter() >= end)
            return false;
        // The running copy may hold the lock but not listen yet, so a failed connect is tried
        // again after a short pause.
        juce::Thread::sleep (50);
    }
}
