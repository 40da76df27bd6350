#pragma once

#include <chrono>
#include <mutex>
#include <thread>

// The controller's lock for a view on the message thread: taken when it is
// free within one frame, else not (the caller keeps what it shows and reads
// again shortly). A measurement holds the lock for a whole capture and an
// import for as long as its files take; a short poll step gives it up well
// within the frame, so a view that is being made rarely misses its first read.
inline std::unique_lock<std::mutex> lockWithinAFrame (std::mutex& m)
{
    std::unique_lock<std::mutex> lock (m, std::try_to_lock);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (16);
    while (! lock.owns_lock() && std::chrono::steady_clock::now() < until)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
        lock = std::unique_lock<std::mutex> (m, std::try_to_lock);
    }
    return lock;
}
