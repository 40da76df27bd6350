#include "CopyClearing.h"

#include "Alerts.h"
#include "DataCopyJournal.h"
#include "GroupFolderAside.h"
#include "jobs/ControllerTasks.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <mutex>

namespace
{
// Clearing threads not yet ended, a cut one included. Trivially destroyed:
// a cut clearing may end while the process ends.
std::atomic<int> running { 0 };
} // namespace

struct CopyClearing::State
{
    // Held while the clearing logs or posts, and by the cut: once the cut
    // has returned the clearing touches nothing of the program's (the log,
    // the alerts, the message loop may be gone).
    std::mutex lock;
    bool cut = false;
    std::atomic<bool> stopping { false };
    std::atomic<bool> ended { false };
    Alerts* alerts = nullptr;
};

CopyClearing::~CopyClearing()
{
    cutShort();
}

void CopyClearing::begin (Alerts* alerts)
{
    wait();
    state = std::make_shared<State>();
    state->alerts = alerts;
    DataCopyJournal::clearingBegins();
    ++running;
    thread = std::thread ([s = state] {
        DataCopyJournal::Watch watch;
        watch.stopped = [s] { return s->stopping.load(); };
        watch.log = [s] (const juce::String& line) {
            std::lock_guard<std::mutex> g (s->lock);
            if (! s->cut)
                juce::Logger::writeToLog (line);
        };
        const auto cleared = DataCopyJournal::recover (watch);
        // What Deletes left behind once their setups were written without
        // the group (a quit stopped the removal): removed, and told.
        GroupFolderAside::Cleared asides;
        if (! cleared.cutShort && ! s->stopping.load())
            asides = GroupFolderAside::clearLeftBehind (watch.stopped, {}, watch.log);
        {
            std::lock_guard<std::mutex> g (s->lock);
            if (! s->cut && ! s->stopping.load() && asides.anyToTell())
            {
                const auto title = TRANS ("Delete");
                const auto text = asides.text();
                juce::Logger::writeToLog (title + ": " + text);
                if (auto* to = s->alerts)
                    juce::MessageManager::callAsync ([s, to, title, text] {
                        if (! s->stopping.load())
                            to->showWarning (title, text);
                    });
            }
        }
        {
            std::lock_guard<std::mutex> g (s->lock);
            if (! s->cut && ! cleared.cutShort && cleared.anyToTell())
            {
                const auto title = cleared.title();
                const auto text = cleared.text();
                juce::Logger::writeToLog (title + ": " + text);
                if (auto* to = s->alerts)
                    juce::MessageManager::callAsync ([s, to, title, text, notes = cleared.notes] {
                        // A quit came first: the notes stay, and the next
                        // start tells them.
                        if (s->stopping.load())
                            return;
                        // They go once the user has read them (the OK): a
                        // quit that closes the warning unread leaves them for
                        // the start after, which tells them again.
                        to->showWarningThenRead (title, text, [notes] {
                            // Beside the message thread: the program's own
                            // folder is a disk too.
                            ControllerTasks::shared().post ([notes] { DataCopyJournal::forget (notes); });
                        });
                    });
            }
        }
        s->ended = true;
        --running;
    });
}

void CopyClearing::wait()
{
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id())
        thread.join();
}

void CopyClearing::cutShort()
{
    if (state == nullptr)
        return;
    {
        std::lock_guard<std::mutex> g (state->lock);
        if (! state->cut)
        {
            // Logged while the log is certainly there.
            if (! state->ended.load())
                juce::Logger::writeToLog ("\tThe quit does not wait for the start's clearing of what an unfinished "
                                          "copy left: what it has not cleared and told is cleared at the next start");
            state->cut = true;
        }
        state->stopping = true;
    }
    // A copy waiting for the clearing does not wait for its disk either.
    DataCopyJournal::clearingCut();
    // Never waited for: it may be held on a disk that does not answer. One
    // that has ended is only joined.
    if (thread.joinable())
    {
        if (state->ended.load())
            thread.join();
        else
            thread.detach();
    }
}

bool CopyClearing::anyRunning()
{
    return running.load() > 0;
}
