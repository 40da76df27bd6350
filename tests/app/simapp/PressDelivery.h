#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// Two steps a chosen gap apart, timed on a thread of their own: the first at
// once, the second `gapMs` after the first began. A step runs on this thread
// (a source that has a thread of its own, as a MIDI port or a USB reader,
// delivers from here); one that belongs on the message thread posts itself
// with onMessageThread, and counts as under way until it has run there.
class PressDelivery
{
public:
    using Step = std::function<void()>;

    ~PressDelivery()
    {
        {
            const std::lock_guard<std::mutex> g (lock);
            ending = true;
        }
        wake.notify_all();
        thread.join();
    }

    void deliver (Step first, int gapMs, Step second)
    {
        ++*underWay;
        {
            const std::lock_guard<std::mutex> g (lock);
            pairs.push_back ({ std::move (first), gapMs, std::move (second) });
        }
        wake.notify_all();
    }

    // Posts `step` to the message thread; it is under way until it has run
    // (a step still queued when this goes only counts down what it shares).
    void onMessageThread (Step step)
    {
        ++*underWay;
        juce::MessageManager::callAsync ([count = underWay, step = std::move (step)] {
            step();
            --*count;
        });
    }

    // Nothing waiting, being timed or posted and not yet run.
    bool idle() const { return underWay->load() == 0; }
    // Pairs delivered whole.
    int delivered() const { return done.load(); }

private:
    struct Pair
    {
        Step first;
        int gapMs;
        Step second;
    };

    void run()
    {
        std::unique_lock<std::mutex> g (lock);
        for (;;)
        {
            wake.wait (g, [this] { return ending || ! pairs.empty(); });
            if (ending)
                return;
            auto pair = std::move (pairs.front());
            pairs.pop_front();
            g.unlock();
            const auto start = std::chrono::steady_clock::now();
            pair.first();
            std::this_thread::sleep_until (start + std::chrono::milliseconds (pair.gapMs));
            pair.second();
            ++done;
            --*underWay;
            g.lock();
        }
    }

    std::mutex lock;
    std::condition_variable wake;
    std::deque<Pair> pairs;
    bool ending = false;
    std::shared_ptr<std::atomic<int>> underWay = std::make_shared<std::atomic<int>> (0);
    std::atomic<int> done { 0 };
    std::thread thread { [this] { run(); } };
};
