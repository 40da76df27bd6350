#include "PanelWorker.h"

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

void PanelWorker::finish (Job last)
{
    {
        std::lock_guard<std::mutex> g (queueLock);
        if (! finishing)
        {
            finishing = true;
            queue.clear();
            repeating = nullptr;
            if (last)
                queue.push_back ({ kNoSlot, std::move (last) });
        }
    }
    wake.signal();
    // Never killed: a job may hold the controller's locks.
    waitForThreadToExit (-1);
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
        int waitMs = -1;
        {
            std::lock_guard<std::mutex> g (queueLock);
            running = false;
            if (! queue.empty())
            {
                job = std::move (queue.front().job);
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
                    nextRepeat = now + (juce::uint32) repeatMs;
                }
                else
                    waitMs = (int) (nextRepeat - now);
            }
            running = (bool) job;
        }
        if (job)
            runGuarded (job);
        else
            wake.wait (waitMs);
    }
}

void PanelWorker::runGuarded (const Job& job)
{
    if (controller == nullptr)
    {
        job();
        return;
    }
    std::lock_guard<std::mutex> g (controller->controllerMutex);
    if (controller->adapter != nullptr && controller->adapter->busy)
        return;
    job();
}
