#include "app/ShellSignals.h"

#include "HangLimit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <thread>

// SIGTERM lands on whatever thread the kernel picks (the framework's timer
// thread as often as the message thread); its handler's flag is read by the
// message thread's watch. Here the signal is raised on a second thread while
// the first keeps reading, as the watch does: the read that sees the flag
// must not race the handler's write (the race-checked build reports it).
TEST (ShellSignalsTest, ASigtermOnAnotherThreadReachesTheWatchWithoutARace)
{
    ShellSignals::install();
    ASSERT_FALSE (ShellSignals::terminationRequested());

    std::thread elsewhere ([] { ::raise (SIGTERM); });   // raise: to the calling thread
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (kHangLimitMs);
    bool seen = false;
    while (! (seen = ShellSignals::terminationRequested()) && std::chrono::steady_clock::now() < end)
        std::this_thread::yield();
    elsewhere.join();
    EXPECT_TRUE (seen);
}

// A second request to end ends the process at once, by its signal, whatever
// the program waits for: here its first thread waits without end for a
// worker that never ends (a quit that waits for a copy on a disk that no
// longer answers), and the requests come from outside, as a logout's and a
// terminal's do. The first request alone ends nothing.
TEST (ShellSignalsTest, ASecondRequestToEndEndsTheProcessAtOnceWhateverItWaitsFor)
{
    struct Case
    {
        int first, second;
    };
    for (const auto c : { Case { SIGTERM, SIGTERM }, Case { SIGTERM, SIGINT }, Case { SIGINT, SIGINT } })
    {
        SCOPED_TRACE (std::to_string (c.first) + " then " + std::to_string (c.second));
        int ready[2];
        ASSERT_EQ (::pipe (ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE (child, 0);
        if (child == 0)
        {
            ShellSignals::install();
            ShellSignals::answerInterrupts();
            std::mutex m;
            std::condition_variable never;
            std::thread stalled ([&] {
                std::unique_lock<std::mutex> l (m);
                never.wait (l, [] { return false; });
            });
            const char one = 1;
            if (::write (ready[1], &one, 1) != 1)
                std::_Exit (2);
            // The first request is noted and the process goes on.
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (kHangLimitMs);
            while (! ShellSignals::terminationRequested() && std::chrono::steady_clock::now() < end)
                std::this_thread::yield();
            if (::write (ready[1], &one, 1) != 1)
                std::_Exit (2);
            stalled.join();   // never returns
            std::_Exit (3);
        }
        ::close (ready[1]);
        char got = 0;
        ASSERT_EQ (::read (ready[0], &got, 1), 1);
        ::kill (child, c.first);
        ASSERT_EQ (::read (ready[0], &got, 1), 1) << "the first request was not noted";
        int status = 0;
        EXPECT_EQ (::waitpid (child, &status, WNOHANG), 0) << "the first request ended the process";
        ::kill (child, c.second);
        // Only a hang reaches the limit.
        pid_t ended = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (kHangLimitMs);
        while ((ended = ::waitpid (child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        if (ended == 0)
        {
            ::kill (child, SIGKILL);
            ::waitpid (child, &status, 0);
            ADD_FAILURE() << "the second request did not end the process";
        }
        else
            EXPECT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == c.second) << "status " << status;
        ::close (ready[0]);
    }
}
