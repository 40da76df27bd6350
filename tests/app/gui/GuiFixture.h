#pragma once

#include "jobs/ControllerTasks.h"
#include "ui/AppGlobals.h"
#include "ui/RNXSettings.h"

#include "HangLimit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>

// Runs on the message thread of the test binary with a settings file of its
// own in a temporary folder, installed as the application's settings.
struct GuiFixture : ::testing::Test
{
    juce::TemporaryFile folder;

    void SetUp() override
    {
        folder.getFile().createDirectory();
        applicationProperties = new RNXSettings (folder.getFile().getChildFile ("user/RNXv4.cfg"),
                                                 folder.getFile().getChildFile ("common/RNXv4.cfg"));
    }

    void TearDown() override
    {
        delete applicationProperties;
        applicationProperties = nullptr;
        folder.getFile().deleteRecursively();
    }

    juce::PropertySet& settings() { return *applicationProperties->getUserSettings(); }

    static void dispatch (int ms = 30) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

    static bool dispatchUntil (const std::function<bool()>& condition, int timeoutMs = kHangLimitMs)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;
            dispatch (10);
        }
        return true;
    }

    // Delivers every message posted so far (a click from triggerClick, a
    // callAsync): the queue is first in, first out, so once a marker posted
    // now has arrived, they have. A fixed time of dispatching may end before
    // them on a busy machine.
    static bool deliverPosted()
    {
        auto arrived = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([arrived] { arrived->store (true); });
        return dispatchUntil ([arrived] { return arrived->load(); });
    }

    // Settles the program's task thread: no task queued or running, every
    // follow-up delivered, and no task ended while they were (a follow-up may
    // post the next task, which may end, its own follow-up posted, before the
    // delivery is over). A fixed time of dispatching ends too early on a busy
    // machine.
    static bool settleTasks()
    {
        auto& tasks = ControllerTasks::shared();
        for (int round = 0; round < 100; ++round)
        {
            if (! dispatchUntil ([&] { return ! tasks.busy(); }))
                return false;
            const auto ended = tasks.finished();
            if (! deliverPosted())
                return false;
            if (! tasks.busy() && tasks.finished() == ended)
                return true;
        }
        return false;
    }

    // A button pressed as the user does: its click comes on a later message,
    // delivered here (a disabled button's click does nothing).
    static void click (juce::Button& b)
    {
        b.triggerClick();
        EXPECT_TRUE (deliverPosted());
    }
};
