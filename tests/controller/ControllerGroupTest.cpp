#include "ControllerFixture.h"

// Group changes and standby beside the level: the windows closed first, the
// refused group, the standby frames and the start-up's bypass pauses.
class ControllerGroup : public ControllerFixture
{
};

TEST_F (ControllerGroup, StandbyAndWakeFramesTwentyMillisecondsApart)
{
    startQuiet (1.0);
    for (bool standby : { true, false })
    {
        network.clearLog();
        controller->setShutdown (standby);
        const auto log = sentLog();
        ASSERT_EQ (log.size(), 4u);
        const uint8_t v[4] = { (uint8_t) (standby ? 0x02 : 0x7F), (uint8_t) (standby ? 0x02 : 0x7F),
                               (uint8_t) (standby ? 0x00 : 0x01), (uint8_t) (standby ? 0x00 : 0x01) };
        for (size_t i = 0; i < 4; ++i)
        {
            EXPECT_EQ (log[i].frame, (sim::Bytes { 0xFF, 0x3A, 0x03, v[i] }));
            if (i > 0)
            {
                EXPECT_GE (log[i].ms - log[i - 1].ms, 19.0);
            }
        }
    }
}

TEST_F (ControllerGroup, InvalidGroupOnlyClosesTheWindowsAndIsLogged)
{
    startQuiet();
    for (int group : { 0, 2 })
    {
        windows.closed = 0;
        network.clearLog();
        controller->changeGroup (group, true);
        EXPECT_EQ (windows.closed.load(), 1);
        EXPECT_TRUE (network.sentFrames().empty());
        EXPECT_EQ (logger.count ("tried to activate invalid group with id: " + juce::String (group)), 1);
    }
    EXPECT_EQ (controller->setup->Active_Group, 1);
}

// A window forced to close puts back what was not confirmed: from any
// thread, the windows close on the message thread before the group changes,
// and a thread stopped while it waits for them leaves the group as it was.
TEST_F (ControllerGroup, GroupChangeFromAnotherThreadClosesWindowsOnTheMessageThreadFirst)
{
    startQuiet();
    controller->setup->AddGroup();   // the new group is the active one
    ASSERT_EQ (controller->setup->Active_Group, 2);
    windows.closed = 0;
    windows.onMessageThread = false;
    std::atomic<int> groupWhenClosed { 0 };
    windows.onClose = [&] { groupWhenClosed = controller->setup->Active_Group.load(); };

    std::atomic<bool> done { false };
    std::thread midiThread ([&] {
        controller->changeGroup (1, false);
        done = true;
    });
    ASSERT_TRUE (waitFor ([&] { return done.load(); }));
    midiThread.join();
    EXPECT_EQ (controller->setup->Active_Group, 1);
    EXPECT_EQ (midi.groupSyncs.load(), 1);
    EXPECT_EQ (windows.closed.load(), 1);
    EXPECT_TRUE (windows.onMessageThread);
    EXPECT_EQ (groupWhenClosed.load(), 2) << "closed before the switch";

    // Stopped while the message thread has not yet closed the windows.
    struct Asker : juce::Thread
    {
        explicit Asker (MainController& c) : juce::Thread ("asker"), controller (c) {}
        void run() override { controller.changeGroup (2, false); }
        MainController& controller;
    } asker (*controller);
    asker.startThread();
    juce::Thread::sleep (50);
    EXPECT_TRUE (asker.stopThread (2000));
    EXPECT_EQ (controller->setup->Active_Group, 1);
    EXPECT_EQ (logger.count ("Group change to 2 given up: the thread was stopped before the windows closed"), 1);
    windows.onClose = nullptr;
    runCycles (2);
}

TEST_F (ControllerGroup, StartUpWithANewSetupLeavesTheBypassPausesToTheStartUpWorker)
{
    // With the real pauses, start-up returns before the bass-management
    // frames, whose silence and settling pauses would hold up the first paint.
    start (1.0);
    EXPECT_TRUE (network.sentFrames (0xFF, 0x2D).empty());
    controller->waitForStartupWork();
    ASSERT_EQ (network.sentFrames (0xFF, 0x2D).size(), 1u);
    EXPECT_EQ (network.sentFrames (0xFF, 0x2D).back(), (sim::Bytes { 0xFF, 0x2D, 0x00 }));
}
