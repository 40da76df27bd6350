#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// Another thread holding a mutex, as a poll step holds the controller's,
// until release(). It lets go by itself after `limitMs` at the latest, so a
// test whose message thread waits for it (the fault it looks for) ends.
class HeldLock
{
public:
    explicit HeldLock (std::mutex& m, int limitMs = 5000)
        : holder ([this, &m, limitMs] {
              std::unique_lock<std::mutex> held (m);
              std::unique_lock<std::mutex> g (state);
              taken = true;
              changed.notify_all();
              changed.wait_for (g, std::chrono::milliseconds (limitMs), [this] { return released; });
              released = true;   // let go, asked or not
          })
    {
        std::unique_lock<std::mutex> g (state);
        changed.wait_for (g, std::chrono::milliseconds (limitMs), [this] { return taken; });
    }

    ~HeldLock() { release(); }

    // True once the other thread holds the mutex.
    bool held()
    {
        std::lock_guard<std::mutex> g (state);
        return taken && ! released;
    }

    void release()
    {
        {
            std::lock_guard<std::mutex> g (state);
            released = true;
        }
        changed.notify_all();
        if (holder.joinable())
            holder.join();
    }

private:
    std::mutex state;
    std::condition_variable changed;
    bool taken = false;
    bool released = false;
    std::thread holder;   // last: it starts once the fields above are made
};
