#include "ControllerTasks.h"

namespace
{
std::mutex sharedLock;
std::unique_ptr<ControllerTasks> sharedTasks;
} // namespace

ControllerTasks::ControllerTasks (const juce::String& name) : juce::Thread (name)
{
    startThread();
}

ControllerTasks::~ControllerTasks()
{
    {
        // Under the queue's lock: the worker is either before its check (and
        // sees the flag) or already waiting (and gets the wake-up).
        std::lock_guard<std::mutex> g (lock);
        ending = true;
    }
    wake.notify_all();
    stopThread (-1);
}

void ControllerTasks::post (std::function<void()> task, std::function<void()> then)
{
    post (std::move (task), std::move (then), Options {});
}

void ControllerTasks::post (std::function<void()> task, std::function<void()> then, Options options)
{
    {
        std::lock_guard<std::mutex> g (lock);
        // Only the last job waiting: one queued after it was asked after the
        // job replaced and must run after what replaces it.
        if (options.key.isNotEmpty() && ! queue.empty() && queue.back().key == options.key)
        {
            auto& waiting = queue.back();
            waiting.task = std::move (task);
            waiting.then = std::move (then);
            waiting.lock = options.lock;
            return;
        }
        queue.push_back ({ std::move (task), std::move (then), options.key, options.lock });
    }
    wake.notify_all();
}

bool ControllerTasks::busy() const
{
    std::lock_guard<std::mutex> g (lock);
    return running || ! queue.empty();
}

std::uint64_t ControllerTasks::finished() const
{
    std::lock_guard<std::mutex> g (lock);
    return finishedCount;
}

void ControllerTasks::run()
{
    // Everything queued runs, also when the thread is ending: a mute asked for
    // just before a page change or the quit still reaches the units.
    for (;;)
    {
        Item item;
        {
            std::unique_lock<std::mutex> g (lock);
            wake.wait (g, [this] { return ending || ! queue.empty(); });
            if (queue.empty())
                return;
            item = std::move (queue.front());
            queue.pop_front();
            running = true;
        }
        if (item.task)
        {
            if (item.lock != nullptr)
            {
                std::lock_guard<std::mutex> held (*item.lock);
                item.task();
            }
            else
            {
                item.task();
            }
        }
        if (item.then)
            juce::MessageManager::callAsync (std::move (item.then));
        std::lock_guard<std::mutex> g (lock);
        running = false;
        ++finishedCount;
    }
}

ControllerTasks& ControllerTasks::shared()
{
    std::lock_guard<std::mutex> g (sharedLock);
    if (sharedTasks == nullptr)
        sharedTasks = std::make_unique<ControllerTasks>();
    return *sharedTasks;
}

bool ControllerTasks::postIfShared (std::function<void()> task)
{
    // Under the lock that endShared takes the thread away under: queued
    // before it goes (and run as it ends), or not at all.
    std::lock_guard<std::mutex> g (sharedLock);
    if (sharedTasks == nullptr)
        return false;
    sharedTasks->post (std::move (task));
    return true;
}

bool ControllerTasks::sharedBusy()
{
    std::lock_guard<std::mutex> g (sharedLock);
    return sharedTasks != nullptr && sharedTasks->busy();
}

void ControllerTasks::endShared()
{
    std::unique_ptr<ControllerTasks> ending;
    {
        std::lock_guard<std::mutex> g (sharedLock);
        ending = std::move (sharedTasks);
    }
    ending.reset();   // runs what is queued; a job that asks for shared() meanwhile gets a new thread
}
