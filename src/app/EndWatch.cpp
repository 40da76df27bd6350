/*
 * A watcher thread sleeps until the destructor sets `stopped` or the bound runs out; on a timeout
 * it calls `end` with the step last named.
 */
#include "EndWatch.h"

#include "BesideLog.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <cstdlib>
#include <utility>

EndWatch::EndWatch (int boundMs, std::function<void (const char* step)> end, std::function<void()> waiting)
{
    if (end == nullptr)
        end = [boundMs] (const char* step) {
            // Whole seconds: a bound of 2500 ms is logged as 2.
            juce::Logger::writeToLog ("The program's end did not finish within " + juce::String (boundMs / 1000)
                                      + " s (waiting for " + juce::String (step) + "): ending now");
            BesideLog::flushCurrent (BesideLog::kEndWaitMs);
            // Runs no destructors or exit handlers, so the log is flushed before it.
            std::_Exit (1);
        };
    watcher = std::thread ([this, boundMs, end = std::move (end), waiting = std::move (waiting)] {
        std::unique_lock<std::mutex> g (lock);
        if (waiting != nullptr)
            waiting();
        if (wake.wait_for (g, std::chrono::milliseconds (boundMs), [this] { return stopped; }))
            return;
        g.unlock();
        end (current.load());
    });
}

EndWatch::~EndWatch()
{
    {
        // Without the lock the stop could fall between the watcher's check and its sleep, and the
        // join would last the whole bound.
        std::lock_guard<std::mutex> g (lock);
        stopped = true;
    }
    wake.notify_all();
    watcher.join();
}
