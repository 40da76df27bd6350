/*
 * Runs posted jobs one at a time on a single background thread, in queue order. post and postPause
 * add entries under lock and signal wake; run takes the front one, executes it with lock released
 * and signals done, on which waitUntilIdle waits. The queue and busy are both guarded by lock, and
 * only together do they tell whether work remains.
 */
#include "AcousticWorker.h"

#include "controller/MainController.h"
#include "jobs/ControllerTasks.h"

#include <juce_events/juce_events.h>

#include <chrono>

std::shared_ptr<AcousticWorker> AcousticWorker::shared()
{
    static std::mutex guard;
    static std::weak_ptr<AcousticWorker> current;
    std::lock_guard<std::mutex> g (guard);
    // The static pointer is weak, so it keeps no thread alive; once the last share is gone, the
    // next call builds a new worker.
    auto worker = current.lock();
    if (worker == nullptr)
    {
        worker = std::make_shared<AcousticWorker>();
        current = worker;
    }
    return worker;
}

// The thread is the last member declared, so run finds the mutex, queue and flags already built.
AcousticWorker::AcousticWorker() : thread ([this] { run(); }) {}

AcousticWorker::~AcousticWorker()
{
    {
        std::lock_guard<std::mutex> g (lock);
        stopping = true;
    }
    wake.notify_all();
    thread.join();
}

void AcousticWorker::post (const juce::String& key, std::function<void()> job)
{
    {
        std::lock_guard<std::mutex> g (lock);
        bool replaced = false;
        if (key.isNotEmpty())
            for (auto& e : queue)
                if (e.key == key)
                {
                    // The new job keeps the old one's place: with a and b queued, a second a still
                    // runs before b.
                    e.job = std::move (job);
                    replaced = true;
                    break;
                }
        if (! replaced)
            queue.push_back ({ key, std::move (job), true });
    }
    wake.notify_all();
}

void AcousticWorker::postPause (int ms)
{
    {
        std::lock_guard<std::mutex> g (lock);
        queue.push_back ({ {}, [ms] { std::this_thread::sleep_for (std::chrono::milliseconds (ms)); }, false });
    }
    wake.notify_all();
}

void AcousticWorker::postThen (std::function<void()> job, std::function<void()> then)
{
    post ({}, [job = std::move (job), then = std::move (then)] {
        job();
        juce::MessageManager::callAsync (then);
    });
}

void AcousticWorker::letGo (std::shared_ptr<AcousticWorker> worker)
{
    if (worker == nullptr)
        return;
    ControllerTasks::shared().post ([worker] { worker->waitUntilIdle(); });
}

void AcousticWorker::waitUntilIdle()
{
    std::unique_lock<std::mutex> g (lock);
    done.wait (g, [this] { return queue.empty() && ! busy; });
}

bool AcousticWorker::idle()
{
    std::lock_guard<std::mutex> g (lock);
    return queue.empty() && ! busy;
}

void AcousticWorker::run()
{
    std::unique_lock<std::mutex> g (lock);
    for (;;)
    {
        wake.wait (g, [this] { return stopping || ! queue.empty(); });
        if (queue.empty())
            break;   // stopping, nothing left
        auto entry = std::move (queue.front());
        queue.pop_front();
        // Set in the same locked stretch as the pop, so a waiter cannot see an empty queue while
        // this job is still to run.
        busy = true;
        g.unlock();
        if (entry.locked && myController != nullptr)
        {
            std::lock_guard<std::mutex> poll (myController->controllerMutex);
            entry.job();
        }
        else
        {
            entry.job();
        }
        g.lock();
        busy = false;
        done.notify_all();
    }
    done.notify_all();
}
