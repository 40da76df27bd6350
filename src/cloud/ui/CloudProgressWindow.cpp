/*
 * Runs a cloud transfer in a job window: launch() turns the caller's options into the window's and
 * gives the job a status callback and an abort flag that the window's stop sets.
 */
#include "CloudProgressWindow.h"

#include <memory>

namespace CloudProgressWindow
{
JobWindow* launch (Options options, Job job, JobWindow::Done done)
{
    JobWindow::Options window { options.title, options.withBar ? JobWindow::Bar::busy : JobWindow::Bar::none,
                                options.withCancel, {} };
    return JobWindow::launch (
        std::move (window),
        [job = std::move (job)] (JobControl& control) {
            // Shared with the stop hook, which may outlive this call.
            auto abort = std::make_shared<HttpAbort>();
            control.onStop ([abort] { abort->abort(); });
            // The status callback borrows control by reference, so the job must not keep it.
            return job ([&control] (const juce::String& text) { control.setStatusMessage (text); }, *abort);
        },
        std::move (done));
}
} // namespace CloudProgressWindow
