#include "GuiFixture.h"

#include "CloseCountingWindow.h"
#include "XInput.h"

#include "ui/JobWindow.h"

#include <chrono>
#include <future>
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

// The window manager's close (Alt+F4, a panel's close) on a job's window is
// its Cancel, refused where no Cancel is offered: the window is never hidden
// (nor its modal state ended) while its job runs on unattended. The window
// stays, modal, until the job has ended.
TEST_F (JobWindowTest, TheWindowManagersCloseActsAsCancelAndNeverHidesARunningJob)
{
    if (! XInput::available())
        GTEST_SKIP() << "no X server";

    struct Case
    {
        const char* what;
        bool withCancel;
        const char* result;
    };
    const Case cases[] {
        { "Cancel offered: the close is the Cancel", true, "stopped" },
        { "no Cancel: the close is refused", false, "measured" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The server sends one client's events on in order, and the loop acts
        // on them in order: once a close sent after the job window's has been
        // acted on, so has the job window's.
        CloseCountingWindow probe ("Probe", { 20, 20, 120, 80 });
        std::promise<void> release;
        auto released = release.get_future().share();
        auto result = std::make_shared<juce::String> ("(not done)");
        juce::WeakReference<JobWindow> window = JobWindow::launch (
            { "Measuring", JobWindow::Bar::determinate, c.withCancel, "Preparing..." },
            [released] (JobControl& job) {
                released.wait();   // the measurement goes on until the test lets it end
                return juce::String (job.stopRequested() ? "stopped" : "measured");
            },
            [result] (const juce::String& r) { *result = r; });
        ASSERT_NE (window, nullptr);
        auto* frame = window->contentComponent()->getTopLevelComponent();
        ASSERT_TRUE (dispatchUntil ([&] { return frame->isShowing() && probe.isShowing(); }));

        ASSERT_TRUE (XInput::closeWindow (frame->getWindowHandle()));
        ASSERT_TRUE (XInput::closeWindow (probe.getWindowHandle()));
        ASSERT_TRUE (dispatchUntil ([&] { return probe.closes == 1; }));

        ASSERT_NE (window, nullptr) << "the window went while its job ran";
        EXPECT_EQ (window->stopRequested(), c.withCancel);
        EXPECT_EQ (window->statusText() == "Cancelling...", c.withCancel);
        EXPECT_FALSE (window->cancelOffered());
        EXPECT_TRUE (frame->isVisible()) << "hidden while its job runs";
        EXPECT_TRUE (frame->isCurrentlyModal()) << "the page under it takes clicks while its job runs";

        release.set_value();
        ASSERT_TRUE (dispatchUntil ([&] { return window == nullptr; }));
        EXPECT_EQ (*result, c.result);
    }
}
