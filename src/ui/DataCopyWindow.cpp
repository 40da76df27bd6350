#include "DataCopyWindow.h"

#include "JobWindow.h"
#include "jobs/ControllerTasks.h"
#include "outside/FolderListing.h"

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
    juce::WeakReference<JobWindow> window;
    // Made by the worker before the copy, gone after `done`.
    std::unique_ptr<DataCopyJournal::Entry> journal;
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

// What a quit that waits for the copies offers in their windows.
std::function<void()> endOffered;
juce::String endNote;

void follow (const std::shared_ptr<Pending>& p)
{
    if (p->followed)
        return;
    p->followed = true;
    auto& list = pending();
    list.erase (std::remove (list.begin(), list.end(), p), list.end());
    if (p->done != nullptr)
        p->done (p->outcome);
    // What the copy was for is written (or given up): nothing to clear, and
    // a stop before the note is gone is told as what it is.
    if (p->journal != nullptr)
        p->journal->followed();
    p->journal.reset();
    if (! list.empty())
        return;
    endOffered = nullptr;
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
        // The controller asks for a converted setup's data only.
        DataCopyWindow::copy (from, to, title, withCancel, DataCopyJournal::Purpose::conversion, std::move (done));
    }
};
} // namespace

void copy (const juce::File& from, const juce::File& to, const juce::String& title, bool withCancel,
           DataCopyJournal::Purpose purpose, Done done)
{
    auto p = std::make_shared<Pending>();
    p->done = std::move (done);
    pending().push_back (p);
    if (! DataFolderCopy::mayTakeLong (from))
    {
        ControllerTasks::shared().post (
            [p, from, to, purpose] {
                p->journal = std::make_unique<DataCopyJournal::Entry> (FolderListing::pathOf (to), purpose);
                p->outcome = DataFolderCopy::run (from, to, nullptr, p->journal.get());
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
    p->window = JobWindow::launch (
        std::move (options),
        [p, from, to, status, purpose] (JobControl& job) {
            job.setStatusMessage (status);
            p->journal = std::make_unique<DataCopyJournal::Entry> (FolderListing::pathOf (to), purpose);
            p->outcome = DataFolderCopy::run (from, to, &job, p->journal.get());
            p->ended = true;
            return juce::String();
        },
        [p] (const juce::String&) { follow (p); });
    if (endOffered != nullptr && p->window != nullptr)
        p->window->offerEnd (endOffered, endNote);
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

void offerEndNow (std::function<void()> end, const juce::String& note)
{
    endOffered = std::move (end);
    endNote = note;
    for (const auto& p : pending())
        if (auto* window = p->window.get())
            window->offerEnd (endOffered, endNote);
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
