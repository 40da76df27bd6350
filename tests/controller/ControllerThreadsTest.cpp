#include "ControllerFixture.h"

#include <atomic>
#include <set>
#include <thread>
#include "controller/SetupFileOwner.h"

// Operations that other threads run beside the message thread's own; a
// ThreadSanitizer build of this test reports any value they share unguarded.
using ControllerThreads = ControllerFixture;

TEST_F (ControllerThreads, KnobRemoteMicrophoneAndArchiveBesideSavesGroupChangesAndReopening)
{
    start();
    controller->stopControllerThread();
    controller->waitForStartupWork();
    controller->setup->AddGroup(); // two groups
    controller->setup->knob = std::make_unique<vrkPowerMateUSB> (knobBackend, 2);
    auto& knob = *controller->setup->knob;
    controller->startControllerThread();
    ASSERT_TRUE (waitFor ([&] { return knob.connected.load(); }));
    const auto file = controller->setupFilesFolder.getChildFile ("threads.kvo").getFullPathName();
    ASSERT_TRUE (controller->files().WriteSetup (file, false));

    // A worker checks the microphone file and archives the setup, as the
    // calibration and support pages do.
    std::atomic<bool> done { false };
    std::thread worker ([&] {
        while (! done)
        {
            calibration().micCorrectionExists ("local", "A1B2C3");
            controller->files().CompressSetup ("SetupDir");
            juce::Thread::sleep (2);
        }
    });

    for (int i = 0; i < 12; ++i)
    {
        knob.noteLongPress (vrkPowerMateUSB::Clock::now());             // bass-management bypass, controller thread
        adapterNode.pressKey (i % 2 == 0 ? 0x00108000u : 0x00100000u); // remote group step, controller thread
        EXPECT_TRUE (controller->files().WriteSetup (file, false));
        controller->changeGroup (1 + i % 2, true);
        calibration().micCorrectionExists ("local", "000000");
        runCycles (3);
    }
    done = true;
    worker.join();

    EXPECT_EQ (controller->currentSetupPathSnapshot(), file);
    controller->files().LoadPrevious();
    EXPECT_TRUE (controller->setupLoaded);
    EXPECT_GE (controller->setup->Active_Group, 1);
    EXPECT_LE (controller->setup->Active_Group, controller->setup->Groups);
}

// An opened setup's group goes to the units from the controller thread, which
// lets its own lock go between two units. Group changes on other threads
// meanwhile run rounds of their own: they must never let that lock go for the
// controller thread, and the units on line the file does not know are added
// once, whichever round meets them first.
TEST_F (ControllerThreads, GroupChangesDuringAnOpenedSetupsGroupPushRunRoundsOfTheirOwn)
{
    constexpr uint32_t known = 6, units = 12;
    for (uint32_t i = 0; i < known; ++i)
        network.addUnit (0x100030 + i, "6230A");
    start();
    ASSERT_TRUE (waitForUnitsOnline ((int) known));
    const auto path = controller->setupFilesFolder.getChildFile ("known.kvo").getFullPathName();
    ASSERT_TRUE (controller->files().WriteSetup (path, false));
    for (uint32_t i = known; i < units; ++i)
        network.addUnit (0x100030 + i, "6230A");
    ASSERT_TRUE (waitForUnitsOnline ((int) units));
    network.setBusModel (0.5);   // a push of some length

    for (int round = 0; round < 5; ++round)
    {
        SCOPED_TRACE (round);
        ASSERT_TRUE (controller->files().ReadSetup (path));
        std::atomic<bool> pushing { true };
        std::atomic<int> changes { 0 }, ended { 0 };
        // A group change waits for the message thread to close the windows:
        // this thread delivers messages until both have ended.
        const auto changeGroups = [&] {
            while (pushing)
            {
                controller->changeGroup (1, false);
                ++changes;
            }
            ++ended;
        };
        std::thread first (changeGroups), second (changeGroups);
        EXPECT_TRUE (waitFor ([&] { return ! controller->isPushingGroup(); }));
        pushing = false;
        EXPECT_TRUE (waitFor ([&] { return ended.load() == 2; }));
        first.join();
        second.join();
        EXPECT_GT (changes.load(), 0);

        std::set<juce::int64> ids;
        const auto devices = controller->getDevices();
        for (auto* d : devices)
            ids.insert (d->deviceId);
        EXPECT_EQ (devices.size(), (size_t) units);
        EXPECT_EQ (ids.size(), (size_t) units);
    }
}
