#include "DataCopier.h"

#include "jobs/ControllerTasks.h"
#include "outside/FolderListing.h"

#include <memory>
#include <vector>

namespace
{
class OnTheTaskThread : public DataCopier
{
public:
    void copy (const juce::File& from, const juce::File& to, const juce::String&, bool, Done done) override
    {
        // Written by the task, read by `done` after it. The note of the
        // copy goes once `done` has written what it was for.
        struct Run
        {
            DataFolderCopy::Outcome outcome;
            std::unique_ptr<DataCopyJournal::Entry> journal;
        };
        auto run = std::make_shared<Run>();
        ++copies;
        ControllerTasks::shared().post (
            [run, from, to] {
                run->journal = std::make_unique<DataCopyJournal::Entry> (FolderListing::pathOf (to),
                                                                         DataCopyJournal::Purpose::conversion);
                run->outcome = DataFolderCopy::run (from, to, nullptr, run->journal.get());
            },
            [this, run, done] {
                // What it was for is written by `done` or queued on the task
                // thread there: the note follows it on that thread.
                if (done != nullptr)
                    done (run->outcome);
                DataCopyJournal::followedInTurn (std::move (run->journal));
                if (--copies > 0)
                    return;
                auto thens = std::move (waiting);
                waiting.clear();
                for (auto& then : thens)
                    if (then != nullptr)
                        then();
            });
    }

    bool running() const override { return copies > 0; }
    bool quitting() const override { return false; }

    void whenNoneRuns (std::function<void()> then) override
    {
        if (copies > 0)
            waiting.push_back (std::move (then));
        else if (then != nullptr)
            then();
    }

private:
    // Message thread only.
    int copies = 0;
    std::vector<std::function<void()>> waiting;
};

DataCopier* installed = nullptr;
} // namespace

DataCopier& DataCopier::current()
{
    static OnTheTaskThread onTheTaskThread;
    return installed != nullptr ? *installed : onTheTaskThread;
}

void DataCopier::install (DataCopier* copier) { installed = copier; }
