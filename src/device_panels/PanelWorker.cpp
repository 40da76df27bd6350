#include "PanelWorker.h"

#include "jobs/ControllerTasks.h"
#include "controller/MainController.h"

PanelWorker::PanelWorker (const juce::String& name, MainController* c) : juce::Thread (name), controller (c)
{
    startThread();
}

PanelWorker::~PanelWorker()
{
    finish();
}

void PanelWorker::post (Job job, int slot)
{
    {
        std::lock_guard<std::mutex> g (queueLock);
        if (finishing)
            return;
        if (slot != kNoSlot)
            for (auto& e : queue)
                if (e.slot == slot)
                {
                    e.job = std::move (job);   // the latest value wins
                    wake.signal();
                    return;
                }
        queue.push_back ({ slot, std::move (job) });
    }
    wake.signal();
}

void PanelWorker::postRead (Job job)
{
    {
        std::lock_guard<std::mutex> g (queueLock);
        if (finishing)
            return;
        queue.push_back ({ kNoSlot, std::move (job), false, true });
    }
    wake.signal();
}

void PanelWorker::setRepeating (Job job, int intervalMs)
{
    {
        std::lock_guard<std::mutex> g (queueLock);
        repeating = std::move (job);
        repeatMs = intervalMs;
        nextRepeat = juce::Time::getMillisecondCounter() + (juce::uint32) intervalMs;
    }
    wake.signal();
}

void PanelWorker::stopTaking (Job last)
{
    {
        std::lock_guard<std::mutex> g (queueLock);
        if (! finishing)
        {
            // What the user clicked just before closing (a solo, a mute)
            // still reaches the units; only the repeating read stops.
            finishing = true;
            repeating = nullptr;
            if (last)
                queue.push_back ({ kNoSlot, std::move (last), true });
        }
    }
    wake.signal();
}

void PanelWorker::finish (Job last)
{
    stopTaking (std::move (last));
    // Never killed: a job may hold the controller's locks.
    waitForThreadToExit (-1);
}

void PanelWorker::finishBeside (std::unique_ptr<PanelWorker> worker, Job last)
{
    if (worker == nullptr)
        return;
    worker->stopTaking (std::move (last));
    // Joined, and deleted, on the task thread: the message thread never waits
    // for a job that waits for the controller's lock.
    std::shared_ptr<PanelWorker> ending (std::move (worker));
    ControllerTasks::shared().post ([ending] { ending->waitForThreadToExit (-1); });
}

bool PanelWorker::idle() const
{
    std::lock_guard<std::mutex> g (queueLock);
    return queue.empty() && ! running;
}

void PanelWorker::run()
{
    for (;;)
    {
        Job job;
        bool last = false, droppable = false;
        int waitMs = -1;
        {
            std::lock_guard<std::mutex> g (queueLock);
            running = false;
            if (! queue.empty())
            {
                job = std::move (queue.front().job);
                last = queue.front().last;
                droppable = queue.front().droppable;
                queue.pop_front();
            }
            else if (finishing)
                return;
            else if (repeating)
            {
                const auto now = juce::Time::getMillisecondCounter();
                if ((int) (nextRepeat - now) <= 0)
                {
                    job = repeating;
                    droppable = true;
                    nextRepeat = now + (juce::uint32) repeatMs;
                }
                else
                    waitMs = (int) (nextRepeat - now);
            }
            running = (bool) job;
        }
        if (job)
            runGuarded (job, last, droppable);
        else
            wake.wait (waitMs);
    }
}

void PanelWorker::runGuarded (const Job& job, bool last, bool droppable)
{
    if (controller == nullptr)
    {
        job();
        return;
    }
    {
        std::unique_lock<std::mutex> g (controller->controllerMutex, std::defer_lock);
        if (! droppable)
            g.lock();
        // A read waits for the lock (a measurement holds it for a whole
        // capture) only while the panel is open: its close never waits for it.
        while (! g.owns_lock() && ! g.try_lock())
        {
            {
                std::lock_guard<std::mutex> q (queueLock);
                if (finishing)
                    return;
            }
            juce::Thread::sleep (kReadPollMs);
        }
        if (controller->adapter == nullptr || ! controller->adapter->busy)
            return job();
    }
    if (! last)
        return;
    // The closing job puts the unit back as the user expects it (a test
    // signal off): it is not dropped while a firmware update holds the
    // adapter, but waits for it on the pages' task thread, so the panel
    // closes at once.
    auto* c = controller;
    ControllerTasks::shared().post ([c, job] {
        while (c->adapter != nullptr && c->adapter->busy)
        {
            if (juce::Thread::currentThreadShouldExit())
                return;
            juce::Thread::sleep (20);
        }
        std::lock_guard<std::mutex> g (c->controllerMutex);
        job();
    });
}
