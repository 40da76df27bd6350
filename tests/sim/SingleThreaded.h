#pragma once

#include <dirent.h>

#include <cstddef>

// A child forked while another thread of the test still runs (one that is
// ending, say) may not start threads of its own under the race checker, which
// ends it. A test that forks such a child waits first until only the main
// thread runs, and the race checker's own, which it makes with the first
// other thread and keeps to the end. Without the checker a fork is fine with
// other threads about.
inline size_t threadsOfThisProcess()
{
    size_t n = 0;
    if (DIR* tasks = ::opendir ("/proc/self/task"))
    {
        while (const dirent* e = ::readdir (tasks))
            n += e->d_name[0] != '.' ? 1 : 0;
        ::closedir (tasks);
    }
    return n;
}

inline bool readyToForkAChildThatMakesThreads()
{
#if defined(__SANITIZE_THREAD__)
    return threadsOfThisProcess() <= 2;
#else
    return true;
#endif
}
