#include "jobs/JobControl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
long long millisSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start).count();
}
} // namespace

TEST (JobControl, AStopEndsAWaitAtOnceAndEveryLaterWait)
{
    JobControl job;
    EXPECT_TRUE (job.wait (5));
    std::atomic<bool> waitResult { true };
    std::atomic<long long> waited { 0 };
    std::thread worker ([&] {
        const auto start = std::chrono::steady_clock::now();
        waitResult = job.wait (60000);
        waited = millisSince (start);
    });
    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    job.requestStop();
    worker.join();
    EXPECT_FALSE (waitResult);
    EXPECT_LT (waited, 10000) << "the wait did not end when the stop was asked";
    EXPECT_TRUE (job.stopRequested());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE (job.wait (60000));
    EXPECT_LT (millisSince (start), 10000);
}

TEST (JobControl, StopHooksRunOnceWhenTheStopIsAskedOrAtOnceWhenItWas)
{
    JobControl job;
    int before = 0, after = 0;
    job.onStop ([&] { ++before; });
    EXPECT_EQ (before, 0);
    job.requestStop();
    job.requestStop();
    EXPECT_EQ (before, 1);
    job.onStop ([&] { ++after; });
    EXPECT_EQ (after, 1);
}

TEST (JobControl, TheWindowReadsWhatTheJobReports)
{
    JobControl job;
    EXPECT_EQ (job.fraction(), -1.0);   // busy until the job says how far it is
    job.setStatusMessage ("Writing flash (uC)...");
    job.setProgress (0.35);
    EXPECT_EQ (job.status(), "Writing flash (uC)...");
    EXPECT_EQ (job.fraction(), 0.35);
}

// Cancel and the job's hand-over of its result decide once between them:
// a Cancel taken first is honoured (the hand-over fails), a hand-over first
// refuses every later Cancel without running a stop hook; the shutdown's stop
// is never refused.
TEST (JobControl, ACancelIsTakenOnlyBeforeTheJobHandsOverItsResult)
{
    JobControl cancelledFirst;
    EXPECT_TRUE (cancelledFirst.requestCancel());
    EXPECT_FALSE (cancelledFirst.handOver());
    EXPECT_FALSE (cancelledFirst.handedOver());

    JobControl handedFirst;
    int hooks = 0;
    handedFirst.onStop ([&] { ++hooks; });
    EXPECT_TRUE (handedFirst.handOver());
    EXPECT_FALSE (handedFirst.requestCancel());
    EXPECT_FALSE (handedFirst.stopRequested());
    EXPECT_EQ (hooks, 0) << "a refused Cancel stops no exchange";
    handedFirst.requestStop();
    EXPECT_TRUE (handedFirst.stopRequested());
    EXPECT_EQ (hooks, 1);
}

// A Cancel taken shows its own status until the job ends: what the job (or a
// progress reader beside it) reports afterwards changes neither the text nor
// the bar. A refused Cancel leaves the job's reports as they come; the
// shutdown's stop changes no text.
TEST (JobControl, ATakenCancelKeepsItsStatusAndBarUntilTheJobEnds)
{
    JobControl cancelled;
    cancelled.setStatusMessage ("Step 1/5 : Fitting");
    cancelled.setProgress (0.4);
    ASSERT_TRUE (cancelled.requestCancel ("Cancelling..."));
    cancelled.setStatusMessage ("Step 2/5 : Fitting");
    cancelled.setProgress (0.6);
    EXPECT_EQ (cancelled.status(), "Cancelling...");
    EXPECT_EQ (cancelled.fraction(), 0.4);

    JobControl handed;
    ASSERT_TRUE (handed.handOver());
    EXPECT_FALSE (handed.requestCancel ("Cancelling..."));
    handed.setStatusMessage ("Extracting files...");
    EXPECT_EQ (handed.status(), "Extracting files...");

    JobControl quitting;
    quitting.setStatusMessage ("Uploading");
    quitting.requestStop();
    EXPECT_EQ (quitting.status(), "Uploading");
}
