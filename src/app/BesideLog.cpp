/*
 * Passes log lines through a queue to a detached writer thread. The mutex guards the queue and
 * flags but is released during file writes, so logging does not wait for the disk. The writer,
 * flush and the destructor share one condition variable, and the shared Lines outlives the logger
 * if the writer is still busy.
 */
#include "BesideLog.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

struct BesideLog::Lines
{
    std::mutex m;
    std::condition_variable changed;
    std::deque<juce::String> waiting;
    std::unique_ptr<juce::FileLogger> file;
    bool writing = false;
    bool stop = false;
    bool ended = false;

    // The writer's thread; it holds what it writes with until it ends.
    static void write (std::shared_ptr<Lines> self)
    {
        std::unique_lock<std::mutex> l (self->m);
        for (;;)
        {
            self->changed.wait (l, [&] { return self->stop || ! self->waiting.empty(); });
            // Stop ends the loop only once the queue is empty, so lines already waiting are still
            // written.
            if (self->waiting.empty())
                break;
            auto batch = std::move (self->waiting);
            self->waiting.clear();
            // The queue is already empty while the batch is being written; without this flag flush
            // would report success too early.
            self->writing = true;
            l.unlock();
            for (const auto& line : batch)
                self->file->logMessage (line);
            l.lock();
            self->writing = false;
            self->changed.notify_all();
        }
        self->ended = true;
        self->changed.notify_all();
    }

    bool waitUntil (std::unique_lock<std::mutex>& l, int ms, bool (*done) (const Lines&))
    {
        return changed.wait_for (l, std::chrono::milliseconds (ms), [&] { return done (*this); });
    }
};

BesideLog::BesideLog (std::unique_ptr<juce::FileLogger> file) : lines (std::make_shared<Lines>())
{
    // Set before the thread starts, so the writer finds the file without taking the lock here.
    lines->file = std::move (file);
    std::thread (Lines::write, lines).detach();
}

BesideLog::~BesideLog()
{
    std::unique_lock<std::mutex> l (lines->m);
    lines->stop = true;
    lines->changed.notify_all();
    lines->waitUntil (l, kEndWaitMs, [] (const Lines& s) { return s.ended; });
}

void BesideLog::logMessage (const juce::String& message)
{
    const std::lock_guard<std::mutex> l (lines->m);
    lines->waiting.push_back (message);
    lines->changed.notify_all();
}

bool BesideLog::flush (int ms)
{
    std::unique_lock<std::mutex> l (lines->m);
    return lines->waitUntil (l, ms, [] (const Lines& s) { return s.waiting.empty() && ! s.writing; });
}

void BesideLog::flushCurrent (int ms)
{
    if (auto* log = dynamic_cast<BesideLog*> (juce::Logger::getCurrentLogger()))
        log->flush (ms);
}
