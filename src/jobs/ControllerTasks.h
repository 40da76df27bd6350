#pragma once

#include <cstdint>

#include <juce_events/juce_events.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

// Runs the controller operations views start (group switch, mute, dim,
// bypasses, tile actions, group edits), which wait for the controller's lock,
// its pauses and many exchanges, one after another on a thread of their own
// ("RNXTasks"), and hands each one's follow-up back to the message thread. The
// message thread never waits for them.
//
// Views use the program's one thread (`shared()`), which lives until the
// application ends it in its shutdown (`endShared`, before the controller
// goes): no view or menu action owns it, so none waits for it when it goes.
// A follow-up may arrive after the view that posted it has gone: it guards
// itself (a SafePointer).
class ControllerTasks : private juce::Thread
{
public:
    struct Options
    {
        // A job with a key replaces a job of the same key waiting last in
        // the queue; the replaced job and its follow-up never run. Behind
        // other work it is queued as any job: nothing asked after another
        // job runs before it. Empty: never replaced.
        juce::String key;
        // When set, the job runs holding this mutex (its follow-up does not).
        std::mutex* lock = nullptr;
    };

    explicit ControllerTasks (const juce::String& name = "RNXTasks");
    // Runs what is queued, then ends.
    ~ControllerTasks() override;

    // Queues `task`; `then` runs on the message thread once it has ended.
    void post (std::function<void()> task, std::function<void()> then = {});
    void post (std::function<void()> task, std::function<void()> then, Options options);

    // True while a task is queued or running.
    bool busy() const;
    // How many tasks have ended so far; a task counts once its follow-up has
    // been posted to the message thread. With `busy`, what a waiter needs to
    // know that nothing ended since it last looked.
    std::uint64_t finished() const;

    // The program's task thread, made at its first use (message thread).
    static ControllerTasks& shared();
    // Queues `task` on the program's task thread when there is one (any
    // thread; never makes one): false, nothing queued, when there is none.
    static bool postIfShared (std::function<void()> task);
    // True while the program's task thread has work queued or running (it
    // may be held on a disk that does not answer); false when there is none.
    static bool sharedBusy();
    // Runs what is queued and ends the program's task thread; a later
    // `shared()` makes a new one. The application calls it at shutdown, test
    // fixtures before their controller goes.
    static void endShared();

private:
    void run() override;

    struct Item
    {
        std::function<void()> task, then;
        juce::String key;
        std::mutex* lock = nullptr;
    };
    mutable std::mutex lock;
    std::condition_variable wake;
    std::deque<Item> queue;
    bool running = false;
    bool ending = false;
    std::uint64_t finishedCount = 0;
};
