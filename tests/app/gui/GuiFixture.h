#pragma once

#include "jobs/MessageDispatch.h"
#include "jobs/ControllerTasks.h"
#include "ui/AppGlobals.h"
#include "ui/RNXSettings.h"

#include "DiskWatch.h"
#include "HangLimit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <typeinfo>

// Runs on the message thread of the test binary with a settings file of its
// own in a temporary folder, installed as the application's settings.
struct GuiFixture : ::testing::Test
{
    juce::TemporaryFile folder;

    int windowsAtStart = 0;

    void SetUp() override
    {
        windowsAtStart = juce::Desktop::getInstance().getNumComponents();
        folder.getFile().createDirectory();
        applicationProperties = new RNXSettings (folder.getFile().getChildFile ("user/RNXv4.cfg"),
                                                 folder.getFile().getChildFile ("common/RNXv4.cfg"));
    }

    void TearDown() override
    {
        endAnimations();
        endsWithItsWindowsClosed();
        // As the program's shutdown does: what the test left on the task
        // thread (a settings write) runs and the thread ends, before the
        // settings and their folder go.
        ControllerTasks::endShared();
        delete applicationProperties;
        applicationProperties = nullptr;
        folder.getFile().deleteRecursively();
    }

    // Nothing the test started animates past its end: the framework's
    // animator keeps a window of its own while it runs (a drop's fade-out),
    // which would go only with the desktop, after the X connection has
    // closed. Waited for, bounded; one that outlives the bound fails the
    // test and is ended.
    static void endAnimations()
    {
        auto& animator = juce::Desktop::getInstance().getAnimator();
        if (dispatchUntil ([&] { return ! animator.isAnimating(); }))
            return;
        ADD_FAILURE() << "an animation still ran at the test's end";
        animator.cancelAllAnimations (false);
    }

    // The test's windows have gone with it (those closed by a message the
    // test posted too): one left lies over the next test's windows and
    // takes the input meant for them.
    void endsWithItsWindowsClosed() const
    {
        deliverPosted();
        auto& desktop = juce::Desktop::getInstance();
        for (int i = windowsAtStart; i < desktop.getNumComponents(); ++i)
            ADD_FAILURE() << "a window left at the test's end: \"" << desktop.getComponent (i)->getName() << "\" ("
                          << typeid (*desktop.getComponent (i)).name() << ")";
    }

    juce::PropertySet& settings() { return *applicationProperties->getUserSettings(); }

    static void dispatch (int ms = 30)
    {
        const DiskWatch::Turn programsTurn;
        MessageDispatch::runFor (ms);
    }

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
