#include "DataCopyWindow.h"

#include <utility>

#include "JobWindow.h"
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
    bool followed = false, released = false;
    Done done;
    HeldDone heldDone;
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

// A copy that has not ended by then shows its window: half a second of a
// busy program is noticed, and a copy of a few small files ends well before.
constexpr int kShowAfterMs = 500;

bool finishing = false;
// A page's close asks whether it goes once no copy runs: a copy that ends
// meanwhile is followed up after the answer, which acts on the state then.
bool asking = false;
std::vector<std::shared_ptr<Pending>>& heldBack()
{
    static std::vector<std::shared_ptr<Pending>> list;
    return list;
}
// The user answered Yes: the page goes once no copy runs.
bool leaving = false;

// What a quit that waits for the copies offers in their windows.
std::function<void()> endOffered;
juce::String endNote;

void release (const std::shared_ptr<Pending>& p);
void start (const std::shared_ptr<Pending>& p, const juce::File& from, const juce::File& to, const juce::String& title,
            bool withCancel, DataCopyJournal::Purpose purpose);

void follow (const std::shared_ptr<Pending>& p)
{
    if (p->followed)
        return;
    // The shutdown follows up at once: no answer will come.
    if (asking && ! finishing && ! JobWindow::endingAll())
    {
        auto& held = heldBack();
        if (std::find (held.begin(), held.end(), p) == held.end())
            held.push_back (p);
        return;
    }
    p->followed = true;
    if (p->heldDone != nullptr)
    {
        // Running until the follow-up says what the copy was for is written.
        p->heldDone (p->outcome, [p] { release (p); });
        return;
    }
    auto& list = pending();
    list.erase (std::remove (list.begin(), list.end(), p), list.end());
    if (p->done != nullptr)
        p->done (p->outcome);
    release (p);
}

void release (const std::shared_ptr<Pending>& p)
{
    if (p->released)
        return;
    p->released = true;
    auto& list = pending();
    list.erase (std::remove (list.begin(), list.end(), p), list.end());
    // What the copy was for is written (or given up, or its write queued on
    // the task thread before now): nothing to clear, and a stop before the
    // note is gone is told as what it is. Noted there, after that write.
    DataCopyJournal::followedInTurn (std::move (p->journal));
    if (! list.empty())
        return;
    endOffered = nullptr;
    auto thens = std::move (waiting());
    waiting().clear();
    // The shutdown follows up what the copies were for and starts nothing
    // that waited for them (a page's going, an open in turn, the quit itself).
    if (finishing || JobWindow::endingAll())
        return;
    for (auto& then : thens)
        if (then != nullptr)
            then();
}

void followHeldBack()
{
    auto held = std::move (heldBack());
    heldBack().clear();
    for (auto& p : held)
        follow (p);
}

class Copier : public DataCopier
{
public:
    bool running() const override { return DataCopyWindow::running(); }
    bool quitting() const override { return DataCopyWindow::quitting(); }
    void whenNoneRuns (std::function<void()> then) override { DataCopyWindow::whenNoneRuns (std::move (then)); }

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
    start (p, from, to, title, withCancel, purpose);
}

void copyHeld (const juce::File& from, const juce::File& to, const juce::String& title, bool withCancel,
               DataCopyJournal::Purpose purpose, HeldDone done)
{
    auto p = std::make_shared<Pending>();
    p->heldDone = std::move (done);
    start (p, from, to, title, withCancel, purpose);
}

namespace
{
void start (const std::shared_ptr<Pending>& p, const juce::File& from, const juce::File& to, const juce::String& title,
            bool withCancel, DataCopyJournal::Purpose purpose)
{
    pending().push_back (p);
    // The copy starts on its worker at once: nothing here looks at the disk
    // (a network mount can stall). Its window shows once the worker finds
    // the source large, or once the copy has run for a moment (a slow
    // disk); a copy that ends before shows none.
    JobWindow::Options options;
    options.title = title;
    options.bar = JobWindow::Bar::determinate;
    options.withCancel = withCancel;
    options.finishBeforeQuit = true;
    options.showAfterMs = kShowAfterMs;
    const auto status = TRANS ("Copying the data folder...");
    options.firstStatus = status;
    p->window = JobWindow::launch (
        std::move (options),
        [p, from, to, status, purpose] (JobControl& job) {
            job.setStatusMessage (status);
            if (DataFolderCopy::mayTakeLong (from))
                juce::MessageManager::callAsync ([p] {
                    if (auto* window = p->window.get())
                        window->show();
                });
            p->journal = std::make_unique<DataCopyJournal::Entry> (FolderListing::pathOf (to), purpose);
            p->outcome = DataFolderCopy::run (from, to, &job, p->journal.get());
            p->ended = true;
            return juce::String();
        },
        [p] (const juce::String&) { follow (p); });
    if (endOffered != nullptr && p->window != nullptr)
        p->window->offerEnd (endOffered, endNote);
}
} // namespace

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

void leaveWhenNoneRuns (Ask ask, std::function<void()> then, std::function<void()> stayed)
{
    auto answered = [then, stayed] (bool yes) {
        asking = false;
        if (! yes)
        {
            // The page stays: a copy that ended under the question goes on as
            // if it had not been asked.
            followHeldBack();
            if (stayed != nullptr)
                stayed();
            return;
        }
        leaving = true;
        whenNoneRuns ([then] {
            leaving = false;
            if (then != nullptr)
                then();
        });
        followHeldBack();
    };
    if (ask == nullptr)
        return answered (true);
    asking = true;
    // A question dropped unanswered (its alerts gone) counts as No: the
    // copies' follow-ups are never held back for an answer that cannot come.
    struct Once
    {
        std::function<void (bool)> answer;
        ~Once()
        {
            if (answer == nullptr || juce::MessageManager::getInstanceWithoutCreating() == nullptr)
                return;
            juce::MessageManager::callAsync ([a = std::move (answer)] { a (false); });
        }
    };
    auto once = std::make_shared<Once>();
    once->answer = std::move (answered);
    ask ([once] (bool yes) {
        if (auto a = std::exchange (once->answer, nullptr))
            a (yes);
    });
}

void offerEndNow (std::function<void()> end, const juce::String& note)
{
    endOffered = std::move (end);
    endNote = note;
    const auto list = pending();
    for (const auto& p : list)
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

bool quitting() { return finishing || JobWindow::endingAll(); }

bool pageLeaving() { return leaving; }
} // namespace DataCopyWindow
