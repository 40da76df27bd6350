#include "app/ShellSignals.h"

#include "HangLimit.h"

#include <gtest/gtest.h>

#include <chrono>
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
