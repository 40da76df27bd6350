#pragma once

#include <juce_events/juce_events.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

// Runs the controller operations a page starts (group switch, mute, dim,
// bypasses), which wait for the controller's lock, its pauses and many
// exchanges, one after another on a thread of their own, and hands each one's
// follow-up back to the message thread. The message thread never waits for
// them. Pages hold it through a juce::SharedResourcePointer; the last holder
// to go waits for the operation under way, if any.
class ControllerTasks : private juce::Thread
{
public:
    ControllerTasks();
    ~ControllerTasks() override;

    // Queues `task`; `then` runs on the message thread once it has ended
    // (callers guard it against their own deletion).
    void post (std::function<void()> task, std::function<void()> then = {});

    // True while a task is queued or running.
    bool busy() const;

private:
    void run() override;

    struct Item
    {
        std::function<void()> task, then;
    };
    mutable std::mutex lock;
    std::condition_variable wake;
    std::deque<Item> queue;
    bool running = false;
};
