#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// The one thread on which the acoustic editor and the tone-profile page call
// the device models: every setter blocks for its exchange on the bus, so a
// slider drag must not run them on the message thread. All acoustic views
// share it, so the models are written by one thread only and the views keep
// copies of what they show.
//
// A job posted under a key replaces a job of the same key that has not started
// yet (a drag sends its latest value only); jobs run in the order posted.
// Results reach the message thread through callAsync; the poster guards its
// own lifetime (SafePointer). Each job runs under the controller's mutex, as
// the poll step does, so a job never meets the poll changing a unit's address;
// a pause between units is posted as a job of its own without the lock.
class AcousticWorker
{
public:
    // The shared worker; made on first use, ended when its last holder lets go.
    static std::shared_ptr<AcousticWorker> shared();

    AcousticWorker();
    ~AcousticWorker();   // runs what is queued, then ends the thread

    void post (const juce::String& key, std::function<void()> job);
    // Waits ms beside the message thread without holding the controller's mutex.
    void postPause (int ms);
    // Runs job beside the message thread, then then on the message thread.
    void postThen (std::function<void()> job, std::function<void()> then);
    // Ends a view's share of the worker without waiting for it: what is
    // queued runs on, in order, and when that was the last share the thread
    // ends on the pages' task thread (which the application ends before the
    // controller), never on the message thread.
    static void letGo (std::shared_ptr<AcousticWorker> worker);
    // Blocks until every job posted so far has run.
    void waitUntilIdle();
    bool idle();

private:
    struct Entry
    {
        juce::String key;
        std::function<void()> job;
        bool locked = true;
    };
    void run();

    std::mutex lock;
    std::condition_variable wake, done;
    std::deque<Entry> queue;
    bool busy = false;
    bool stopping = false;
    std::thread thread;
};
