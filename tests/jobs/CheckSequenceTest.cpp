/*
 * Checks how a CheckSequence moves between the task thread, a worker and the message thread, first
 * with queues pumped by hand, then with real threads. In the first test each table row builds a
 * sequence whose steps write into one trace string; start runs any leading questions and queues
 * the first hop, and runAll drives the rest until the queue is empty. The second test records
 * thread ids instead, then destroys the page while a step is held, to show that nothing further
 * runs.
 */
#include "MessageLoopFixture.h"
#include "jobs/CheckSequence.h"
#include "jobs/ControllerTasks.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <thread>

namespace
{
// Three places as queues the test runs by hand, one job at a time in the
// order they were posted, so that the trace shows each hop and which place
// ran each step: "message: a > task: b c > message: done(1)".
struct HandPlaces
{
    std::deque<std::pair<juce::String, CheckSequence::Job>> queue;
    // Begins with the place name because start is called directly, not through a queue: leading
    // questions land right behind it, as in "message: microphone noise start".
    juce::String trace = "message:";

    CheckSequence::Places places()
    {
        // Each place holds a pointer to this object, so it must not move and must outlive the jobs
        // posted through it.
        auto at = [this] (const char* where) { return [this, where] (CheckSequence::Job job) { queue.push_back ({ where, std::move (job) }); }; };
        return { at ("task"), at ("worker"), at ("message") };
    }
    void runAll()
    {
        // A running job posts the next hop from inside, so the queue is tested again after each
        // one.
        while (! queue.empty())
        {
            auto next = std::move (queue.front());
            queue.pop_front();
            // Written before the job runs, so a hop without a step still shows: store on the task
            // thread, then cloud on the worker, gives "> task: store > message: > worker: cloud".
            trace << " > " << next.first << ":";
            next.second();
        }
    }
};

struct Step
{
    const char* name;
    char where;    // 't' task thread, 'w' worker, 'm' message thread (a question)
    bool passes;
};

struct Row
{
    const char* name;
    std::vector<Step> steps;
    const char* goneAfter;   // the page goes once this step has run; nullptr: never
    const char* trace;
};
} // namespace

TEST (CheckSequence, RunsEachStepInItsPlaceStopsAtTheFirstFailureAndComesBackOnce)
{
    const Row rows[] {
        { "all pass: steps in a row share a hop, the outcome comes back once",
          { { "pairs", 't', true }, { "hardware", 't', true }, { "noise", 'm', true }, { "choice", 'm', true }, { "cloud", 'w', true } },
          nullptr,
          "message: > task: pairs hardware > message: noise choice > worker: cloud > message: done(1)" },
        { "a failing step ends it: nothing after it runs",
          { { "pairs", 't', true }, { "hardware", 't', false }, { "noise", 'm', true }, { "cloud", 'w', true } },
          nullptr,
          "message: > task: pairs hardware > message: done(0)" },
        { "the first step fails", { { "pairs", 't', false }, { "hardware", 't', true } }, nullptr, "message: > task: pairs > message: done(0)" },
        { "a question answered no stops on the message thread, without another hop",
          { { "hardware", 't', true }, { "noise", 'm', false }, { "cloud", 'w', true } },
          nullptr,
          "message: > task: hardware > message: noise done(0)" },
        { "from the task thread to the worker through the message thread",
          { { "store", 't', true }, { "cloud", 'w', false } },
          nullptr,
          "message: > task: store > message: > worker: cloud > message: done(0)" },
        { "leading questions run at once; only questions: the outcome too",
          { { "microphone", 'm', true }, { "noise", 'm', true }, { "start", 'm', true } },
          nullptr,
          "message: microphone noise start done(1)" },
        { "a worker step last", { { "cloud", 'w', true } }, nullptr, "message: > worker: cloud > message: done(1)" },
        { "no steps", {}, nullptr, "message: done(1)" },
        { "the page gone during the task thread's step: no step on the message thread, no outcome",
          { { "hardware", 't', true }, { "noise", 'm', true }, { "cloud", 'w', true } },
          "hardware",
          "message: > task: hardware > message:" },
        { "the page gone during the worker's step: no outcome",
          { { "cloud", 'w', false } },
          "cloud",
          "message: > worker: cloud > message:" },
        { "the page gone during a question: nothing after it",
          { { "noise", 'm', true }, { "start", 'm', true } },
          "noise",
          "message: noise" },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        HandPlaces hand;
        bool alive = true;
        CheckSequence sequence (hand.places());
        for (const auto& s : r.steps)
        {
            // The step is copied because the loop moves on before it runs; the trace, the flag and
            // the row are referenced and stay alive until runAll returns.
            auto step = [&hand, &alive, &r, s] {
                hand.trace << " " << s.name;
                if (r.goneAfter != nullptr && juce::String (r.goneAfter) == s.name)
                    alive = false;
                // The step keeps its own answer after the page goes: hardware still returns true
                // in its row, so only the alive check can stop noise and cloud.
                return s.passes;
            };
            if (s.where == 't')
                sequence.onTaskThread (s.name, step);
            else if (s.where == 'w')
                sequence.onWorker (s.name, step);
            else
                sequence.ask (s.name, step);
        }
        int outcomes = 0;
        sequence.start ([&alive] { return alive; },
                        [&] (bool passed) {
                            ++outcomes;
                            hand.trace << " done(" << (passed ? 1 : 0) << ")";
                        });
        hand.runAll();
        EXPECT_EQ (hand.trace, juce::String (r.trace));
        // Rows where the page goes end with 0 outcomes, the others with 1; the trace above tells
        // which was due.
        EXPECT_LE (outcomes, 1);
    }
}

// A page that may be gone when the sequence comes back.
struct CheckingPage
{
    juce::StringArray seen;
    JUCE_DECLARE_WEAK_REFERENCEABLE (CheckingPage)
};

TEST (CheckSequence, OnTheRealThreadsEachStepRunsWhereItSaysAndTheOutcomeOnTheMessageThread)
{
    ScopedMessageLoop loop;
    juce::Thread::ThreadID task = nullptr, worker = nullptr, asked = nullptr, outcome = nullptr;
    // One pool thread stands for the worker. The places refer to the pool, so it is declared
    // before them and outlives them.
    juce::ThreadPool pool (1);
    auto places = CheckSequence::standard ([&pool] (CheckSequence::Job job) { pool.addJob (std::move (job)); });
    auto page = std::make_unique<CheckingPage>();
    juce::WeakReference<CheckingPage> weak (page.get());
    bool done = false, passed = false;
    // This temporary is destroyed at the end of the statement, before the loop dispatches
    // anything, so the running check must not depend on it.
    CheckSequence (places)
        .onTaskThread ("hardware", [&task] { task = juce::Thread::getCurrentThreadId(); return true; })
        .ask ("noise", [&asked] { asked = juce::Thread::getCurrentThreadId(); return true; })
        .onWorker ("cloud", [&worker] { worker = juce::Thread::getCurrentThreadId(); return true; })
        .start ([weak] { return weak != nullptr; },
                [&, weak] (bool ok) {
                    outcome = juce::Thread::getCurrentThreadId();
                    // Used without a null check: the function given first to start has to answer
                    // true before the outcome is called.
                    weak->seen.add ("done");
                    passed = ok;
                    // Set last, since the wait below ends on it. Plain bools are enough because
                    // the outcome runs on the thread that reads them.
                    done = true;
                });
    ASSERT_TRUE (loop.dispatchUntil ([&] { return done; }, 20000));
    const auto message = juce::Thread::getCurrentThreadId();
    EXPECT_TRUE (passed);
    EXPECT_EQ (asked, message);
    EXPECT_EQ (outcome, message);
    EXPECT_NE (task, message);
    EXPECT_NE (worker, message);
    EXPECT_NE (task, worker);
    EXPECT_EQ (page->seen.joinIntoString (" "), "done");

    // The page goes while the task thread checks: nothing comes back to it.
    std::atomic<bool> open { false }, ran { false };
    // Atomic because the step that sets it would run on the pool's thread, while the test reads it
    // here.
    std::atomic<bool> cloudAsked { false };
    bool reported = false;
    CheckSequence (places)
        .onTaskThread ("hardware",
                       [&] {
                           // Holds the step until the page has been destroyed, so the page goes
                           // during the step on every run, whatever the timing.
                           while (! open)
                               std::this_thread::sleep_for (std::chrono::milliseconds (1));
                           ran = true;
                           return true;
                       })
        .onWorker ("cloud", [&cloudAsked] { cloudAsked = true; return true; })
        .start ([weak] { return weak != nullptr; }, [&reported] (bool) { reported = true; });
    page.reset();
    open = true;
    // ran turns true before the step has returned, so the task thread must also be idle before the
    // wait ends.
    ASSERT_TRUE (loop.dispatchUntil ([&] { return ran && ! ControllerTasks::shared().busy(); }, 20000));
    // Gives the hop back to the message thread time to arrive. Without it the two checks below
    // could pass merely because nothing had been delivered yet.
    loop.dispatch (50);
    EXPECT_FALSE (cloudAsked);
    EXPECT_FALSE (reported);
    // Ends the shared thread while the message loop still exists, so a later test starts with a
    // new one.
    ControllerTasks::endShared();
}
