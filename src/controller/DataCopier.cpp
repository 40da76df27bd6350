#include "DataCopier.h"

#include "jobs/ControllerTasks.h"

#include <memory>

namespace
{
class OnTheTaskThread : public DataCopier
{
public:
    void copy (const juce::File& from, const juce::File& to, const juce::String&, bool, Done done) override
    {
        // Written by the task, read by `done` after it.
        auto outcome = std::make_shared<DataFolderCopy::Outcome>();
        ControllerTasks::shared().post ([outcome, from, to] { *outcome = DataFolderCopy::run (from, to); },
                                        [outcome, done] {
                                            if (done != nullptr)
                                                done (*outcome);
                                        });
    }
};

DataCopier* installed = nullptr;
} // namespace

DataCopier& DataCopier::current()
{
    static OnTheTaskThread onTheTaskThread;
    return installed != nullptr ? *installed : onTheTaskThread;
}

void DataCopier::install (DataCopier* copier) { installed = copier; }
