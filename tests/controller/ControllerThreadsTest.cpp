#include "ControllerFixture.h"

#include <atomic>
#include <thread>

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
    ASSERT_TRUE (controller->WriteSetup (file, false));

    // A worker checks the microphone file and archives the setup, as the
    // calibration and support pages do.
    std::atomic<bool> done { false };
    std::thread worker ([&] {
        while (! done)
        {
            calibration().micCorrectionExists ("local", "A1B2C3");
            controller->CompressSetup ("SetupDir");
            juce::Thread::sleep (2);
        }
    });

    for (int i = 0; i < 12; ++i)
    {
        knob.longPressed = true;                                        // bass-management bypass, controller thread
        adapterNode.pressKey (i % 2 == 0 ? 0x00108000u : 0x00100000u); // remote group step, controller thread
        EXPECT_TRUE (controller->WriteSetup (file, false));
        controller->changeGroup (1 + i % 2, true);
        calibration().micCorrectionExists ("local", "000000");
        runCycles (3);
    }
    done = true;
    worker.join();

    EXPECT_EQ (controller->currentSetupPathSnapshot(), file);
    controller->LoadPrevious();
    EXPECT_TRUE (controller->setupLoaded);
    EXPECT_GE (controller->setup->Active_Group, 1);
    EXPECT_LE (controller->setup->Active_Group, controller->setup->Groups);
}
