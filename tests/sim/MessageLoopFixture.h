#pragma once

#include "jobs/MessageDispatch.h"
#include <juce_events/juce_events.h>

#include "DiskWatch.h"
#include "HangLimit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <vector>

// Makes the constructing thread the message thread while it lives, so that
// change broadcasters and other asynchronous messages can be delivered by
// dispatch(). The message manager it created is deleted with it.
//
// Declare it before the objects that own broadcasters and before the
// ChangeCounters, so that it is destroyed last.
class ScopedMessageLoop
{
public:
    ScopedMessageLoop() : created (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
    {
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    }

    ~ScopedMessageLoop()
    {
        if (created)
            juce::MessageManager::deleteInstance();
    }

    ScopedMessageLoop (const ScopedMessageLoop&) = delete;
    ScopedMessageLoop& operator= (const ScopedMessageLoop&) = delete;

    // Delivers the messages posted so far (and those they post) for ms.
    void dispatch (int ms = 20)
    {
        const DiskWatch::Turn programsTurn;
        MessageDispatch::runFor (ms);
    }

    // Delivers messages until the condition holds; false after the time-out.
    bool dispatchUntil (const std::function<bool()>& condition, int timeoutMs = kHangLimitMs)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
        while (! condition())
        {
            if (std::chrono::steady_clock::now() >= until)
                return false;
            dispatch (2);
        }
        return true;
    }

private:
    bool created;
};

// Counts change messages from the broadcasters it listens to, and stops
// listening when destroyed (the broadcasters must still exist then).
class ChangeCounter : public juce::ChangeListener
{
public:
    ChangeCounter() = default;
    explicit ChangeCounter (juce::ChangeBroadcaster& b) { listenTo (b); }
    ~ChangeCounter() override
    {
        for (auto* b : sources)
            b->removeChangeListener (this);
    }

    void listenTo (juce::ChangeBroadcaster& b)
    {
        b.addChangeListener (this);
        sources.push_back (&b);
    }

    int calls() const { return count; }
    void reset() { count = 0; }

    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }

private:
    std::atomic<int> count { 0 };
    std::vector<juce::ChangeBroadcaster*> sources;
};

// A test whose thread is the message thread.
class MessageLoopFixture : public ::testing::Test
{
protected:
    ScopedMessageLoop messageLoop;
};
