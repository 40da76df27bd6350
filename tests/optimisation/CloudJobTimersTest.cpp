#include "optimisation/CloudJobTimers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

// Stopping one of a cloud job's two repeating tasks while the other runs back
// to back: its run takes longer than its own period (a slow server, a loaded
// machine), so the timer thread is never idle between runs.
TEST (CloudJobTimersTest, StoppingATaskEndsWhileTheOtherRunsBackToBack)
{
    CloudJobTimers timers;
    std::atomic<bool> slow { true };
    std::atomic<int> otherRuns { 0 }, ownRuns { 0 };
    timers.start (2, 1, [&] {
        ++otherRuns;
        if (slow)   // longer than its period
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
    });
    timers.start (1, 1, [&] { ++ownRuns; });
    for (int i = 0; i < 3000 && (otherRuns < 3 || ownRuns < 1); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    ASSERT_GE (otherRuns, 3);

    auto stopping = std::async (std::launch::async, [&] { timers.stop (1); });
    const bool ended = stopping.wait_for (std::chrono::seconds (30)) == std::future_status::ready;
    slow = false;   // a stop that hung ends now, so the test itself ends
    stopping.wait();
    EXPECT_TRUE (ended) << "stop waited for the other task's runs";
    EXPECT_FALSE (timers.isRunning (1));
    EXPECT_TRUE (timers.isRunning (2));

    const int runsAfterStop = ownRuns;
    timers.stopAll();
    EXPECT_EQ (ownRuns, runsAfterStop) << "a stopped task does not run again";
}
