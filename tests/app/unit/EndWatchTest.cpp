// The shutdown's watch: a step that outlasts the whole bound ends the
// program, naming the step it waited in; a shutdown that ends in time is
// never cut, nor held by the watch.
#include "HangLimit.h"
#include "app/EndWatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

TEST (EndWatch, AStepThatOutlastsTheBoundEndsTheProgramNamingItAndOneInTimeIsNeverCut)
{
    {
        std::promise<std::string> ended;
        auto endedStep = ended.get_future();
        EndWatch watch (20, [&ended] (const char* step) { ended.set_value (step); });
        watch.step ("the task thread's queued work");
        // The step never ends here, as one held on a disk that does not answer.
        ASSERT_EQ (endedStep.wait_for (std::chrono::seconds (30)), std::future_status::ready)
            << "the watch never ended the program";
        EXPECT_EQ (endedStep.get(), "the task thread's queued work");
    }
    {
        int ends = 0;
        {
            EndWatch watch (60000, [&ends] (const char*) { ++ends; });
            watch.step ("the settings' writes");
        }
        // The watch's thread has ended with it: no end can come later.
        EXPECT_EQ (ends, 0);
    }
}

// The end of a shutdown that finished in time, once the watch's thread
// waits: the watch lets go at once, never after its bound (the program's is
// a minute, which would leave a process nobody sees). The bound here is
// longer than the test waits for the watch to go.
TEST (EndWatch, AnEndInTimeIsNotHeldByTheWaitingWatch)
{
    struct Run
    {
        std::promise<void> waiting, gone;
        std::atomic<int> ends { 0 };
        std::unique_ptr<EndWatch> watch;
    };
    // Shared with the thread that ends the watch: should the watch hold it,
    // it outlives the test.
    auto run = std::make_shared<Run>();
    auto watching = run->waiting.get_future();
    auto gone = run->gone.get_future();
    run->watch = std::make_unique<EndWatch> (
        3 * kHangLimitMs, [r = run.get()] (const char*) { ++r->ends; }, [r = run.get()] { r->waiting.set_value(); });
    run->watch->step ("the settings' writes");
    ASSERT_EQ (watching.wait_for (std::chrono::milliseconds (kHangLimitMs)), std::future_status::ready)
        << "the watch's thread never began to watch";

    // The last step has ended: the watch goes with the application object.
    std::thread ending ([run] {
        run->watch.reset();
        run->gone.set_value();
    });
    const bool letGo = gone.wait_for (std::chrono::milliseconds (kHangLimitMs)) == std::future_status::ready;
    EXPECT_TRUE (letGo) << "the end waited for the watch's bound";
    if (letGo)
        ending.join();
    else
        ending.detach();
    EXPECT_EQ (run->ends.load(), 0);
}
