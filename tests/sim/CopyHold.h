#pragma once

#include "HangLimit.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Holds a data folder copy's worker where a test chose (RecordingCopyDisk's
// onStep or onWritten calls `hold`) until the test lets it go. A hold that is
// never let go ends after the hang limit and says so (`ranOut`): the test
// fails on it, never on a guess of time.
class CopyHold
{
public:
    ~CopyHold()
    {
        release();
        if (releaser.joinable())
            releaser.join();
    }

    // On the copy's worker.
    void hold()
    {
        std::unique_lock<std::mutex> l (m);
        reached = true;
        changed.notify_all();
        if (! changed.wait_for (l, std::chrono::milliseconds (kHangLimitMs), [this] { return released; }))
            ranOut = true;
    }

    bool isHeld()
    {
        std::lock_guard<std::mutex> l (m);
        return reached && ! released;
    }

    void release()
    {
        std::lock_guard<std::mutex> l (m);
        released = true;
        changed.notify_all();
    }

    // Lets the copy go from another thread once `when` holds (such as the
    // quit having begun on the message thread, which then waits for it).
    void releaseWhen (std::function<bool()> when)
    {
        releaser = std::thread ([this, when] {
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (kHangLimitMs);
            while (! when() && std::chrono::steady_clock::now() < end)
                std::this_thread::yield();
            release();
        });
    }

    std::atomic<bool> ranOut { false };

private:
    std::mutex m;
    std::condition_variable changed;
    bool reached = false;
    bool released = false;
    std::thread releaser;
};
