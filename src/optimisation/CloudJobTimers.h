#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// The two repeating tasks of a cloud calibration job (the progress mirror,
// id 1, and the session keep-alive, id 2) on a thread of their own: their
// requests never hold up the message thread. Each task runs first one period
// after it was started. `stopAll` returns only once no task runs any more, so
// the job can be ended and deleted right after it; neither stop waits longer
// than one run of a task.
class CloudJobTimers
{
public:
    CloudJobTimers();
    ~CloudJobTimers();
    CloudJobTimers (const CloudJobTimers&) = delete;
    CloudJobTimers& operator= (const CloudJobTimers&) = delete;

    // Starts (or restarts) task `id` (1 or 2) every `periodMs`.
    void start (int id, int periodMs, std::function<void()> task);
    // Stops task `id`; returns once that task does not run (never call it from
    // a task). It waits for one run of that task at most, whatever the other does.
    void stop (int id);
    bool isRunning (int id) const;
    // Stops both tasks and waits until neither runs (never from a task itself):
    // at most for the one run in progress.
    void stopAll();

private:
    struct Slot
    {
        bool running = false;
        int periodMs = 0;
        std::chrono::steady_clock::time_point due;
        std::function<void()> task;
    };

    void loop();

    mutable std::mutex lock;
    std::condition_variable wake;
    Slot slots[2];
    int runningId = 0;   // the task in progress, 0: none
    bool quitting = false;
    std::thread thread;
};
