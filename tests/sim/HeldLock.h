#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// A lock held by a thread of its own, as a long poll step holds the
// controller's lock, until the test lets it go. A handler on the message
// thread that waits for the lock would wait until the holder gives up at its
// bound, and `release` then says so: the test fails instead of hanging.
class HeldLock
{
public:
    explicit HeldLock (std::mutex& m, std::chrono::seconds bound = std::chrono::seconds (20))
    {
        holder = std::thread ([this, &m, bound] {
            std::lock_guard<std::mutex> held (m);
            std::unique_lock<std::mutex> g (state);
            holding = true;
            changed.notify_all();
            letGoInTime = changed.wait_for (g, bound, [this] { return releaseAsked; });
        });
        std::unique_lock<std::mutex> g (state);
        changed.wait (g, [this] { return holding; });
    }

    ~HeldLock()
    {
        if (holder.joinable())
            release();
    }

    // Lets the lock go; false when the holder had to give up at its bound
    // (something waited for the lock the whole time).
    bool release()
    {
        {
            std::lock_guard<std::mutex> g (state);
            releaseAsked = true;
        }
        changed.notify_all();
        holder.join();
        return letGoInTime;
    }

private:
    std::mutex state;
    std::condition_variable changed;
    bool holding = false, releaseAsked = false, letGoInTime = false;
    std::thread holder;
};
