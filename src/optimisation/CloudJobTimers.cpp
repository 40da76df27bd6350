/*
 * Runs two repeating tasks on one worker thread. Starting and stopping change a slot under `lock`
 * and signal `wake`; the loop then picks the running slot due first and calls its task with the
 * lock released. `runningId` tells a stopping caller which task is still in progress. The tasks
 * take turns, so a slow one delays the other.
 */
#include "CloudJobTimers.h"

CloudJobTimers::CloudJobTimers() : thread ([this] { loop(); }) {}

CloudJobTimers::~CloudJobTimers()
{
    {
        std::lock_guard<std::mutex> g (lock);
        quitting = true;
        for (auto& s : slots)
            s.running = false;
    }
    wake.notify_all();
    thread.join();
}

void CloudJobTimers::start (int id, int periodMs, std::function<void()> task)
{
    if (id < 1 || id > 2)
        return;
    {
        std::lock_guard<std::mutex> g (lock);
        auto& s = slots[id - 1];
        s.running = true;
        s.periodMs = juce::jmax (1, periodMs);
        s.due = std::chrono::steady_clock::now() + std::chrono::milliseconds (s.periodMs);
        s.task = std::move (task);
    }
    wake.notify_all();
}

void CloudJobTimers::stop (int id)
{
    if (id < 1 || id > 2)
        return;
    std::unique_lock<std::mutex> l (lock);
    // Cleared before the wait, so the loop cannot pick this slot again once the current run ends.
    slots[id - 1].running = false;
    wake.notify_all();
    // Only this task's run in progress is waited for: the other task may run
    // back to back for as long as it likes without holding this up.
    wake.wait (l, [this, id] { return runningId != id; });
}

bool CloudJobTimers::isRunning (int id) const
{
    std::lock_guard<std::mutex> g (lock);
    return id >= 1 && id <= 2 && slots[id - 1].running;
}

void CloudJobTimers::stopAll()
{
    std::unique_lock<std::mutex> l (lock);
    for (auto& s : slots)
        s.running = false;
    wake.notify_all();
    wake.wait (l, [this] { return runningId == 0; });
}

void CloudJobTimers::loop()
{
    std::unique_lock<std::mutex> l (lock);
    while (! quitting)
    {
        Slot* next = nullptr;
        for (auto& s : slots)
            if (s.running && (next == nullptr || s.due < next->due))
                next = &s;
        if (next == nullptr)
        {
            wake.wait (l);
            continue;
        }
        if (std::chrono::steady_clock::now() < next->due)
        {
            wake.wait_until (l, next->due);
            continue;   // something may have changed meanwhile
        }
        // Missed runs are dropped, not caught up: due at 5000 ms with a period of 1000 and now
        // 7200, 6000 is already past, so the next is 8200.
        next->due += std::chrono::milliseconds (next->periodMs);
        if (next->due < std::chrono::steady_clock::now())
            next->due = std::chrono::steady_clock::now() + std::chrono::milliseconds (next->periodMs);
        // A copy, because `start` may replace the slot's task while the lock is released.
        auto task = next->task;
        runningId = next == &slots[0] ? 1 : 2;
        l.unlock();
        if (task != nullptr)
            task();
        l.lock();
        runningId = 0;
        wake.notify_all();
    }
}
