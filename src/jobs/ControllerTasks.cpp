#include "ControllerTasks.h"

ControllerTasks::ControllerTasks() : juce::Thread ("RNXTasks")
{
    startThread();
}

ControllerTasks::~ControllerTasks()
{
    signalThreadShouldExit();
    wake.notify_all();
    stopThread (-1);
}

void ControllerTasks::post (std::function<void()> task, std::function<void()> then)
{
    {
        std::lock_guard<std::mutex> g (lock);
        queue.push_back ({ std::move (task), std::move (then) });
    }
    wake.notify_all();
}

bool ControllerTasks::busy() const
{
    std::lock_guard<std::mutex> g (lock);
    return running || ! queue.empty();
}

void ControllerTasks::run()
{
    // Everything queued runs, also after the last holder has gone: a mute
    // asked for just before a page change still reaches the units.
    for (;;)
    {
        Item item;
        {
            std::unique_lock<std::mutex> g (lock);
            wake.wait (g, [this] { return threadShouldExit() || ! queue.empty(); });
            if (queue.empty())
                return;
            item = std::move (queue.front());
            queue.pop_front();
            running = true;
        }
        if (item.task)
            item.task();
        if (item.then)
            juce::MessageManager::callAsync (std::move (item.then));
        std::lock_guard<std::mutex> g (lock);
        running = false;
    }
}
