#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// The program's shutdown once its message loop has ended: each of its steps
// waits within a bound of its own (the setup's last write, the update check,
// the settings' writes), but a step that waits on a disk or a worker without
// one would leave a process with no window that nobody can see or answer.
// The watch ends the program (logged, with the step it waited in) once the
// shutdown has run longer than all those bounds together. The steps name
// themselves as they begin (`step`); the watch goes with the application
// object, after the last step.
class EndWatch
{
public:
    // `end`: what ends the program (the log flushed, exit code 1); a test
    // gives its own. `waiting` (a test's) runs on the watch's thread as it
    // begins to watch, under the lock the end takes: an end that comes once
    // it has run finds the thread waiting.
    EndWatch (int boundMs, std::function<void (const char* step)> end = {}, std::function<void()> waiting = {});
    // Stops watching; the watch's thread has ended when it returns.
    ~EndWatch();
    EndWatch (const EndWatch&) = delete;
    EndWatch& operator= (const EndWatch&) = delete;

    // The step the shutdown begins now (a literal: it is read from the
    // watch's thread).
    void step (const char* name) { current = name; }

private:
    std::mutex lock;
    std::condition_variable wake;
    bool stopped = false;
    std::atomic<const char*> current { "the shutdown's first steps" };
    std::thread watcher;
};
