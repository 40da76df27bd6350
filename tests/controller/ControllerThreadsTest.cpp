#include "ControllerFixture.h"

#include <atomic>
#include <thread>

// Operations that other threads run beside the message thread's own; a
// ThreadSanitizer build of this test reports any value they share unguarded.
using ControllerThreads = ControllerFixture;

TEST_F (ControllerThreads, BypassGroupStepsAndTheMicrophoneBesideSavesGroupChangesAndReopening)
{
    start();
    controller->stopControllerThread();
    controller->setup->AddGroup(); // two groups
    controller->startControllerThread();
    const auto file = controller->setupFilesFolder.getChildFile ("threads.kvo").getFullPathName();
    ASSERT_TRUE (controller->WriteSetup (file, false));

    std::atomic<bool> done { false };
    // The knob's long press and a microphone check run on the controller's side.
    std::thread knobSide ([&] {
        for (int i = 0; ! done; ++i)
        {
            controller->setBypassBM (i % 2 == 0, false);
            controller->micCorrectionExists ("local", "A1B2C3");
            juce::Thread::sleep (1);
        }
    });
    // The remote's group keys reach the controller thread's event handling.
    std::thread remote ([&] {
        for (int i = 0; ! done; ++i)
        {
            adapterNode.pressKey (i % 2 == 0 ? 0x00108000u : 0x00100000u);
            juce::Thread::sleep (15);
        }
    });

    for (int i = 0; i < 12; ++i)
    {
        EXPECT_TRUE (controller->WriteSetup (file, false));
        controller->changeGroup (1 + i % 2, true);
        controller->micCorrectionExists ("local", "000000");
        EXPECT_EQ (controller->currentSetupPathSnapshot(), file);
        runCycles (2);
    }
    controller->LoadPrevious();
    EXPECT_TRUE (controller->setupLoaded);

    done = true;
    knobSide.join();
    remote.join();
    EXPECT_GE (controller->setup->Active_Group, 1);
    EXPECT_LE (controller->setup->Active_Group, controller->setup->Groups);
}
