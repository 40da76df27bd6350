#include "PosixProcessRunner.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

extern char** environ;

namespace
{
juce::Result failed (const juce::String& what, int error)
{
    return juce::Result::fail (what + ": " + juce::String (std::strerror (error)));
}

// True while a process of the group is left that has not ended. An ended
// member whose new parent has not collected it yet (a zombie) does not count:
// it runs nothing and would keep the group's id alive until then.
bool groupAlive (pid_t group)
{
    if (::kill (-group, 0) != 0 && errno != EPERM)
        return false;
    auto* proc = ::opendir ("/proc");
    if (proc == nullptr)
        return true;
    bool alive = false;
    while (auto* entry = ::readdir (proc))
    {
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9')
            continue;
        char path[sizeof (entry->d_name) + 16], line[512];
        std::snprintf (path, sizeof (path), "/proc/%s/stat", entry->d_name);
        auto* f = std::fopen (path, "r");
        if (f == nullptr)
            continue;
        const auto n = std::fread (line, 1, sizeof (line) - 1, f);
        std::fclose (f);
        line[n] = 0;
        // "pid (name) state ppid pgrp ...": the name may hold blanks and parentheses.
        const char* close = std::strrchr (line, ')');
        char state = 0;
        int parent = 0, pgrp = 0;
        if (close != nullptr && std::sscanf (close + 1, " %c %d %d", &state, &parent, &pgrp) == 3 && pgrp == group
            && state != 'Z' && state != 'X')
        {
            alive = true;
            break;
        }
    }
    ::closedir (proc);
    return alive;
}
} // namespace

PosixProcessRunner::~PosixProcessRunner()
{
    stop (2000);
    closePipe();
}

juce::Result PosixProcessRunner::start (const Request& request)
{
    if (child != 0)
        return juce::Result::fail ("A child process is still running");
    closePipe();
    status = -1;

    const auto path = request.program.getFullPathName();
    if (! request.program.existsAsFile())
        return juce::Result::fail ("No program at " + path);
    if (::access (path.toRawUTF8(), X_OK) != 0)
        return failed ("Cannot run " + path, errno);
    if (! request.workingFolder.isDirectory())
        return juce::Result::fail ("No folder at " + request.workingFolder.getFullPathName());

    // Everything the child needs is prepared before it exists.
    std::vector<std::string> words;
    words.push_back ((request.programName.isNotEmpty() ? request.programName : request.program.getFileName()).toStdString());
    for (const auto& a : request.arguments)
        words.push_back (a.toStdString());
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back (w.data());
    argv.push_back (nullptr);
    const auto folder = request.workingFolder.getFullPathName().toStdString();

    int fds[2];
    if (::pipe2 (fds, O_CLOEXEC) != 0)
        return failed ("Cannot make a pipe", errno);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init (&actions);
    posix_spawnattr_init (&attributes);
    posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2 (&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2 (&actions, fds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclosefrom_np (&actions, 3);
    posix_spawn_file_actions_addchdir_np (&actions, folder.c_str());
    posix_spawnattr_setpgroup (&attributes, 0);
    // The child starts with the default signal handling and nothing blocked,
    // whatever this process has set up.
    sigset_t all, none;
    sigfillset (&all);
    sigemptyset (&none);
    posix_spawnattr_setsigdefault (&attributes, &all);
    posix_spawnattr_setsigmask (&attributes, &none);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t pid = 0;
    const int error = ::posix_spawn (&pid, path.toRawUTF8(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    posix_spawnattr_destroy (&attributes);
    ::close (fds[1]);
    if (error != 0)
    {
        ::close (fds[0]);
        return failed ("Cannot start " + path, error);
    }

    child = pid;
    outputFd = fds[0];
    ::fcntl (outputFd, F_SETFL, ::fcntl (outputFd, F_GETFL) | O_NONBLOCK);
    return juce::Result::ok();
}

bool PosixProcessRunner::reap (bool block)
{
    if (child == 0)
        return true;
    int s = 0;
    pid_t r;
    do
        r = ::waitpid (child, &s, block ? 0 : WNOHANG);
    while (r < 0 && errno == EINTR);
    if (r == 0)
        return false;
    status = r == child ? s : -1;
    child = 0;
    return true;
}

bool PosixProcessRunner::isRunning()
{
    return ! reap (false);
}

void PosixProcessRunner::drainOutput()
{
    if (outputFd < 0)
        return;
    char buffer[4096];
    // A bounded amount per call, so a child that never stops writing cannot
    // hold the caller here.
    for (int i = 0; i < 256; ++i)
    {
        const auto n = ::read (outputFd, buffer, sizeof (buffer));
        if (n > 0)
            continue;
        if (n == 0 || (errno != EINTR))
            return;   // end of output, or nothing waiting (EAGAIN)
    }
}

void PosixProcessRunner::stop (int graceMs)
{
    if (child == 0)
        return;
    const pid_t group = child;
    ::kill (-group, SIGTERM);

    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds (juce::jmax (0, graceMs));
    for (;;)
    {
        drainOutput();
        // The group is done when its leader has ended and nothing else of it is left.
        if (reap (false) && ! groupAlive (group))
            break;
        if (clock::now() >= deadline)
        {
            ::kill (-group, SIGKILL);
            reap (true);
            // A kill takes effect when each member is next scheduled: wait
            // (briefly) until none of them runs any more.
            for (int i = 0; i < 200 && groupAlive (group); ++i)
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            break;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    closePipe();
}

void PosixProcessRunner::closePipe()
{
    if (outputFd >= 0)
        ::close (outputFd);
    outputFd = -1;
}
