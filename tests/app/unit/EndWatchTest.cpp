// The shutdown's watch: a step that outlasts the whole bound ends the
// program, naming the step it waited in; a shutdown that ends in time is
// never cut.
#include "app/EndWatch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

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
