#pragma once

#include "jobs/ControllerTasks.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

// Holds the program's task thread from the moment it reaches the hold until
// `release`, so that what is asked meanwhile stays queued behind it. A hold
// never let go gives up at its bound: `release` is then false (a failure).
class HeldTasks
{
public:
    HeldTasks()
    {
        ControllerTasks::shared().post ([this] {
            std::unique_lock<std::mutex> g (lock);
            holding = true;
            changed.notify_all();
            letGoInTime = changed.wait_for (g, std::chrono::seconds (20), [this] { return releaseAsked; });
            ended = true;
            changed.notify_all();
        });
        std::unique_lock<std::mutex> g (lock);
        changed.wait (g, [this] { return holding; });
    }

    ~HeldTasks() { release(); }

    bool release()
    {
        std::unique_lock<std::mutex> g (lock);
        releaseAsked = true;
        changed.notify_all();
        changed.wait (g, [this] { return ended; });
        return letGoInTime;
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    bool holding = false, releaseAsked = false, ended = false, letGoInTime = true;
};
