#pragma once

#include <juce_core/juce_core.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class MainController;

// The network work of one panel, beside the message thread. Jobs run one at a
// time, in order, each under the controller mutex: they take turns with the
// poll step and with each other, and no setup change of the controller runs
// in the middle of one. While a firmware update holds the adapter, jobs are
// dropped rather than put frames among the update's.
//
// A job posted under a slot replaces the job of that slot that has not
// started yet, so a burst of changes (a slider drag) costs one exchange for
// the latest value, not one per step. A repeating job runs every interval
// while nothing else waits.
//
// finish() runs what is queued (reads that have not had the controller's lock
// yet are dropped) and one last job and waits until the thread has ended, so
// no job ever uses the panel after the panel. A panel whose jobs use only
// what they captured (never the panel) ends with finishBeside instead, which
// never waits for the controller's lock: the worker goes on beside the
// message thread with what is queued and the last job, in order, and ends on
// the pages' task thread (which the application ends before the controller).
// The last job is not dropped while the adapter is busy: it waits on the
// pages' task thread until it is free. The shell closes panels before a setup
// is replaced; a panel must never be closed while the message thread holds
// the controller mutex.
class PanelWorker : private juce::Thread
{
public:
    using Job = std::function<void()>;
    static constexpr int kNoSlot = -1;

    PanelWorker (const juce::String& name, MainController* controller);
    ~PanelWorker() override;

    void post (Job job, int slot = kNoSlot);
    // A read (or a send nobody asked for): dropped, as the repeating job is,
    // when the panel closes before it had the controller's lock, so a close
    // never waits for a measurement that holds it.
    void postRead (Job job);
    void setRepeating (Job job, int intervalMs);
    void finish (Job last = {});
    static void finishBeside (std::unique_ptr<PanelWorker> worker, Job last = {});

    // True while no job waits or runs (tests).
    bool idle() const;

private:
    void run() override;
    void runGuarded (const Job& job, bool last, bool droppable);
    // No more jobs but last; the repeating read stops.
    void stopTaking (Job last);
    static constexpr int kReadPollMs = 5;

    MainController* controller;
    mutable std::mutex queueLock;
    struct Entry
    {
        int slot;
        Job job;
        bool last = false;
        bool droppable = false;
    };
    std::deque<Entry> queue;
    Job repeating;
    int repeatMs = 0;
    juce::uint32 nextRepeat = 0;
    bool running = false;
    bool finishing = false;
    juce::WaitableEvent wake;
};
