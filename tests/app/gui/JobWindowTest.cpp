#include "GuiFixture.h"

#include "ui/JobWindow.h"

#include <chrono>
#include <thread>

namespace
{
// Spins without running the message loop: the window's timer, which passes
// a result on, cannot come in between.
bool spinUntil (const std::function<bool()>& condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (kHangLimitMs);
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return true;
}
} // namespace

// A Cancel taken is one the job honours; once the job has returned its result
// (before the window's timer has passed it on) a Cancel is refused, never
// shown as "Cancelling..." while the result goes on as completed.
struct JobWindowTest : GuiFixture
{
};

TEST_F (JobWindowTest, ACancelIsTakenOnlyBeforeTheJobHasReturned)
{
    struct Case
    {
        const char* what;
        bool whileRunning;
        bool taken;
        const char* result;
    };
    const Case cases[] {
        { "Cancel while the job runs", true, true, "stopped" },
        { "Cancel after the job returned", false, false, "measured" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::atomic<bool> started { false };
        auto result = std::make_shared<juce::String> ("(not done)");
        auto* window = JobWindow::launch ({ "Measuring", JobWindow::Bar::determinate, true, "Preparing..." },
                                          [&started, wait = c.whileRunning] (JobControl& job) {
                                              started = true;
                                              if (wait)
                                                  job.wait (kHangLimitMs);
                                              return juce::String (job.stopRequested() ? "stopped" : "measured");
                                          },
                                          [result] (const juce::String& r) { *result = r; });
        ASSERT_NE (window, nullptr);
        ASSERT_TRUE (spinUntil ([&] { return c.whileRunning ? started.load() : ! window->cancelOffered(); }))
            << "the job's result was never handed over";
        window->cancel();   // what the Cancel button does
        EXPECT_EQ (window->stopRequested(), c.taken);
        EXPECT_EQ (window->statusText() == "Cancelling...", c.taken);
        EXPECT_FALSE (window->cancelOffered());
        ASSERT_TRUE (dispatchUntil ([&] { return JobWindow::latest() == nullptr; }));
        EXPECT_EQ (*result, c.result);
    }
}
