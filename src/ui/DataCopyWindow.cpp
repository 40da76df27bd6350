#include "DataCopyWindow.h"

#include "JobWindow.h"
#include "jobs/ControllerTasks.h"

#include <memory>

namespace DataCopyWindow
{
void copy (const juce::File& from, const juce::File& to, const juce::String& title, bool withCancel, Done done)
{
    // Written by the worker, read by `done` after it has ended.
    auto outcome = std::make_shared<DataFolderCopy::Outcome>();
    if (! DataFolderCopy::mayTakeLong (from))
    {
        ControllerTasks::shared().post ([outcome, from, to] { *outcome = DataFolderCopy::run (from, to); },
                                        [outcome, done] {
                                            if (done != nullptr)
                                                done (*outcome);
                                        });
        return;
    }
    JobWindow::Options options;
    options.title = title;
    options.bar = JobWindow::Bar::determinate;
    options.withCancel = withCancel;
    const auto status = TRANS ("Copying the data folder...");
    options.firstStatus = status;
    JobWindow::launch (
        std::move (options),
        [outcome, from, to, status] (JobControl& job) {
            job.setStatusMessage (status);
            *outcome = DataFolderCopy::run (from, to, &job);
            return juce::String();
        },
        [outcome, done] (const juce::String&) {
            if (done != nullptr)
                done (*outcome);
        });
}
} // namespace DataCopyWindow
