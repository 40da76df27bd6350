#include "MessageLoopFixture.h"
#include "jobs/ControllerTasks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace
{
// What ran, in order, from any thread.
struct Log
{
    std::mutex lock;
    juce::StringArray ran, followed;
    void job (const juce::String& s)
    {
        std::lock_guard<std::mutex> g (lock);
        ran.add (s);
    }
    juce::String jobs()
    {
        std::lock_guard<std::mutex> g (lock);
        return ran.joinIntoString (" ");
    }
};

// Holds the thread in its first job until opened, so that what is posted
// meanwhile is queued.
struct Gate
{
    std::atomic<bool> entered { false }, open { false };
    void pass()
    {
        entered = true;
        while (! open)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    void waitEntered()
    {
        while (! entered)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
};

// A view that may be gone when its follow-up arrives.
struct Page
{
    juce::StringArray followUps;
    JUCE_DECLARE_WEAK_REFERENCEABLE (Page)
};

struct Post
{
    const char* label;
    const char* key;
};

struct Case
{
    const char* name;
    std::vector<Post> queued;   // posted while the first job holds the thread
    bool endWhileQueued;        // the thread is destroyed with these still queued
    const char* jobs;           // what ran, in order, after the gate
    const char* followUps;      // the follow-ups delivered to the page
};

const Case cases[] {
    { "runs in the order posted", { { "a", "" }, { "b", "" }, { "c", "" } }, false, "a b c", "a b c" },
    // Nothing asked after a job runs before it: a keyed job behind other
    // work is queued like any job.
    { "a key behind other work is queued in order",
      { { "a", "level" }, { "b", "" }, { "c", "level" } }, false, "a b c", "a b c" },
    { "a key replaces the job of that key waiting last",
      { { "a", "" }, { "b", "level" }, { "c", "level" } }, false, "a c", "a c" },
    { "different keys are kept apart", { { "a", "x" }, { "b", "y" } }, false, "a b", "a b" },
    { "ending runs what is queued first", { { "a", "" }, { "b", "level" } }, true, "a b", "a b" },
};
} // namespace

TEST (ControllerTasks, Semantics)
{
    ScopedMessageLoop loop;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Log log;
        Gate gate;
        Page page;
        auto tasks = std::make_unique<ControllerTasks> ("TestTasks");
        tasks->post ([&] { gate.pass(); });
        gate.waitEntered();
        for (const auto& p : c.queued)
        {
            const juce::String label (p.label);
            juce::WeakReference<Page> weak (&page);
            tasks->post ([&log, label] { log.job (label); },
                         [weak, label] {
                             if (auto* shown = weak.get())
                                 shown->followUps.add (label);
                         },
                         { p.key });
        }
        EXPECT_TRUE (tasks->busy());
        if (c.endWhileQueued)
        {
            std::thread opener ([&] {
                std::this_thread::sleep_for (std::chrono::milliseconds (30));
                gate.open = true;
            });
            tasks.reset();   // waits for the queue: every job has run when it returns
            opener.join();
            EXPECT_EQ (log.jobs(), c.jobs);
        }
        else
        {
            gate.open = true;
            ASSERT_TRUE (loop.dispatchUntil ([&] { return ! tasks->busy(); }));
            EXPECT_EQ (log.jobs(), c.jobs);
        }
        loop.dispatch (30);
        EXPECT_EQ (page.followUps.joinIntoString (" "), c.followUps);
    }
}

TEST (ControllerTasks, AFollowUpForAPageThatHasGoneIsDropped)
{
    ScopedMessageLoop loop;
    ControllerTasks tasks ("TestTasks");
    std::atomic<bool> ran { false };
    auto page = std::make_unique<Page>();
    juce::WeakReference<Page> weak (page.get());
    tasks.post ([&] { ran = true; },
                [weak] {
                    if (auto* shown = weak.get())
                        shown->followUps.add ("late");
                });
    ASSERT_TRUE (loop.dispatchUntil ([&] { return ran && ! tasks.busy(); }));
    page.reset();     // the page goes before its follow-up is delivered
    loop.dispatch (30);   // the follow-up runs, finds nothing and touches nothing
    EXPECT_TRUE (ran);
}

TEST (ControllerTasks, AJobWithALockRunsHoldingIt)
{
    ScopedMessageLoop loop;
    ControllerTasks tasks ("TestTasks");
    std::mutex controllerLock;
    std::atomic<int> heldDuringJob { -1 }, heldWithout { -1 };
    tasks.post ([&] { heldDuringJob = controllerLock.try_lock() ? 0 : 1; if (heldDuringJob == 0) controllerLock.unlock(); },
                {}, { {}, &controllerLock });
    tasks.post ([&] { heldWithout = controllerLock.try_lock() ? 0 : 1; if (heldWithout == 0) controllerLock.unlock(); });
    ASSERT_TRUE (loop.dispatchUntil ([&] { return heldWithout >= 0; }));
    EXPECT_EQ (heldDuringJob, 1);
    EXPECT_EQ (heldWithout, 0);
    EXPECT_TRUE (controllerLock.try_lock()) << "the lock is let go after the job";
    controllerLock.unlock();
}

// Ending right after the start, before the worker first waits, must not lose
// the wake-up (it used to hang the shutdown now and then).
TEST (ControllerTasks, EndingAtOnceNeverHangs)
{
    for (int i = 0; i < 200; ++i)
        ControllerTasks tasks ("TestTasks");
}

TEST (ControllerTasks, TheSharedThreadLivesUntilItIsEnded)
{
    ScopedMessageLoop loop;
    auto* first = &ControllerTasks::shared();
    EXPECT_EQ (&ControllerTasks::shared(), first);
    std::atomic<bool> ran { false };
    first->post ([&] {
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
        ran = true;
    });
    ControllerTasks::endShared();   // runs what is queued
    EXPECT_TRUE (ran);
    ControllerTasks::shared().post ([] {});   // a later use gets a new thread
    ControllerTasks::endShared();
}
