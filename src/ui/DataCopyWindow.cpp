#include "DataCopyWindow.h"

#include "JobWindow.h"
#include "jobs/ControllerTasks.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

namespace DataCopyWindow
{
namespace
{
// One copy asked for, until its `done` has run (message thread).
struct Pending
{
    DataFolderCopy::Outcome outcome;   // written by the worker, read after `ended`
    std::atomic<bool> ended { false };
    bool followed = false;
    Done done;
};

std::vector<std::shared_ptr<Pending>>& pending()
{
    static std::vector<std::shared_ptr<Pending>> list;
    return list;
}

std::vector<std::function<void()>>& waiting()
{
    static std::vector<std::function<void()>> list;
    return list;
}

bool finishing = false;
bool leaving = false;

void follow (const std::shared_ptr<Pending>& p)
{
    if (p->followed)
        return;
    p->followed = true;
    auto& list = pending();
    list.erase (std::remove (list.begin(), list.end(), p), list.end());
    if (p->done != nullptr)
        p->done (p->outcome);
    if (! list.empty())
        return;
    auto thens = std::move (waiting());
    waiting().clear();
    for (auto& then : thens)
        if (then != nullptr)
            then();
}

class Copier : public DataCopier
{
public:
    void copy (const juce::File& from, const juce::File& to, const juce::String& title, bool withCancel,
               Done done) override
    {
        DataCopyWindow::copy (from, to, title, withCancel, std::move (done));
    }
};
} // namespace

void copy (const juce::File& from, const juce::File& to, const juce::String& title, bool withCancel, Done done)
{
    auto p = std::make_shared<Pending>();
    p->done = std::move (done);
    pending().push_back (p);
    if (! DataFolderCopy::mayTakeLong (from))
    {
        ControllerTasks::shared().post (
            [p, from, to] {
                p->outcome = DataFolderCopy::run (from, to);
                p->ended = true;
            },
            [p] { follow (p); });
        return;
    }
    JobWindow::Options options;
    options.title = title;
    options.bar = JobWindow::Bar::determinate;
    options.withCancel = withCancel;
    options.finishBeforeQuit = true;
    const auto status = TRANS ("Copying the data folder...");
    options.firstStatus = status;
    JobWindow::launch (
        std::move (options),
        [p, from, to, status] (JobControl& job) {
            job.setStatusMessage (status);
            p->outcome = DataFolderCopy::run (from, to, &job);
            p->ended = true;
            return juce::String();
        },
        [p] (const juce::String&) { follow (p); });
}

DataCopier& copier()
{
    static Copier c;
    return c;
}

bool running() { return ! pending().empty(); }

void whenNoneRuns (std::function<void()> then)
{
    if (! running())
    {
        if (then != nullptr)
            then();
        return;
    }
    waiting().push_back (std::move (then));
}

bool leaveWhenNoneRuns (const std::function<bool()>& ask, std::function<void()> then)
{
    leaving = true;
    if (ask != nullptr && ! ask())
    {
        leaving = false;
        return false;
    }
    whenNoneRuns ([then] {
        leaving = false;
        if (then != nullptr)
            then();
    });
    return true;
}

void finishAll()
{
    const juce::ScopedValueSetter<bool> quittingNow (finishing, true);
    const auto list = pending();
    for (const auto& p : list)
        if (p->ended)
            follow (p);
}

bool quitting() { return finishing || leaving || JobWindow::endingAll(); }
} // namespace DataCopyWindow
