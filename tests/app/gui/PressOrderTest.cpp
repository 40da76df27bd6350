#include "BypassSourcesFixture.h"
#include "HeldLock.h"
#include "HeldTasks.h"
#include "controller/LevelState.h"

#include <atomic>

// A group change and a bass-management bypass press, from every source as
// the user makes them, in both orders: the press lands in the group it was
// made after, whatever the gap between the two. The gap is delivered where
// it matters, not by a sleep: the first still queued behind a task that
// holds the task thread, the first in its turn waiting for the controller's
// lock that a poll step holds, or the first done. No press is refused: the
// setup it was made on is still in place.
namespace
{
struct GroupChangeAndBypassPress : BypassSourcesFixture
{
};
} // namespace

TEST_F (GroupChangeAndBypassPress, EveryPressLandsInTheGroupItWasMadeAfter)
{
    startWithEverySource ({ "Mix", "Film" });

    enum Source { midiPress, mainPanel, trayButton, key, knobLongPress };
    const char* const sourceNames[] = { "MIDI's press", "the main panel's click", "the tray's button", "the key",
                                        "the knob's long press" };
    enum Gap { firstQueued, firstAtTheLock, firstDone };
    const char* const gapNames[] = { "the first still queued", "the first in its turn at the lock",
                                     "the first done" };

    // A press as the user makes it. The knob's counts once the controller
    // has taken it from the reader (while a poll step holds the lock, that
    // is only after the lock goes).
    const auto press = [&] (Source s, bool lockHeld) {
        switch (s)
        {
            case midiPress:
                ASSERT_TRUE (ports.controlChange (kIn, 1, 27, 127));
                ASSERT_TRUE (ports.controlChange (kIn, 1, 27, 0));
                break;
            case mainPanel:
                panel->bassManagementButton.triggerClick();
                break;
            case trayButton:
                tray->bmButton.triggerClick();
                break;
            case key:
                juce::MessageManager::callAsync ([this] {
                    commandManager->getKeyMappings()->keyPressed (
                        juce::KeyPress ('B', juce::ModifierKeys::commandModifier, 0), panel.get());
                });
                break;
            case knobLongPress:
            {
                const int before = knobActed.seen.load();
                knob.hold (8);
                if (! lockHeld)
                {
                    ASSERT_TRUE (dispatchUntil ([&] { return knobActed.seen.load() > before; }, 20000))
                        << "the knob's press taken";
                }
                break;
            }
        }
        ASSERT_TRUE (deliverPosted());
    };
    const auto changeGroup = [&] (bool fromMidi) {
        if (fromMidi)
        {
            ASSERT_TRUE (ports.controlChange (kIn, 1, 32, 127));   // group 2
        }
        else
            panel->groupButtons[1]->triggerClick();
        ASSERT_TRUE (deliverPosted());
    };

    int round = 0;
    for (const bool changeFirst : { true, false })
        for (const Source source : { midiPress, mainPanel, trayButton, key, knobLongPress })
            for (const Gap gap : { firstQueued, firstAtTheLock, firstDone })
            {
                const bool fromMidi = round++ % 2 == 0;
                SCOPED_TRACE (juce::String (changeFirst ? "a group change from " : "")
                              + (changeFirst ? (fromMidi ? "MIDI, then " : "the main panel, then ") : "")
                              + sourceNames[source]
                              + (changeFirst ? "" : (fromMidi ? ", then a group change from MIDI"
                                                              : ", then a group change from the main panel"))
                              + "; " + gapNames[gap]);

                // Group 1 in place, no bypass in effect or stored, all shown.
                locked ([&] {
                    for (auto& g : controller->setup->groups)
                        g->SubwooferBypass = false;
                });
                controller->changeGroup (1, true);
                settleAll();
                if (BM_BYPASSED.load())
                {
                    controller->setBypassBM (false);
                    settleAll();
                }
                ASSERT_EQ (activeGroup(), 1);
                ASSERT_FALSE (storedIn (1) || storedIn (2));
                ASSERT_TRUE (dispatchUntil ([&] { return panel->groupButtons[0]->getToggleState()
                                                         && ! panel->bassManagementButton.getToggleState()
                                                         && ! tray->bmButton.getToggleState(); }, 20000));
                const auto alertsBefore = alerts.shown().size();
                const int knobBefore = knobActed.seen.load();

                const auto first = [&] (bool lockHeld) {
                    if (changeFirst)
                        changeGroup (fromMidi);
                    else
                        press (source, lockHeld);
                };
                const auto second = [&] (bool lockHeld) {
                    if (changeFirst)
                        press (source, lockHeld);
                    else
                        changeGroup (fromMidi);
                };
                switch (gap)
                {
                    case firstQueued:
                    {
                        HeldTasks held;
                        first (false);
                        second (false);
                        ASSERT_TRUE (held.release());
                        break;
                    }
                    case firstAtTheLock:
                    {
                        // The knob's press first: taken, then held at the lock in its turn.
                        std::unique_ptr<HeldLock> poll;
                        if (! (source == knobLongPress && ! changeFirst))
                            poll = std::make_unique<HeldLock> (controller->controllerMutex);
                        first (poll != nullptr);
                        if (poll == nullptr)
                            poll = std::make_unique<HeldLock> (controller->controllerMutex);
                        second (true);
                        ASSERT_TRUE (poll->release()) << "the first waited for the lock";
                        break;
                    }
                    case firstDone:
                        first (false);
                        settleAll();
                        second (false);
                        break;
                }
                if (source == knobLongPress)
                {
                    ASSERT_TRUE (dispatchUntil ([&] { return knobActed.seen.load() > knobBefore; }, 20000))
                        << "the knob's press taken";
                }
                ASSERT_TRUE (dispatchUntil ([&] { return activeGroup() == 2; }, 20000));
                settleAll();

                // Made after the change: in group 2, in effect. Made before
                // it: in group 1, and group 2's own (none) in effect.
                const bool inEffect = changeFirst;
                EXPECT_EQ (storedIn (1), ! changeFirst) << "group 1";
                EXPECT_EQ (storedIn (2), changeFirst) << "group 2";
                EXPECT_EQ (BM_BYPASSED.load(), inEffect);
                EXPECT_TRUE (dispatchUntil ([&] { return panel->bassManagementButton.getToggleState() == inEffect
                                                         && tray->bmButton.getToggleState() == inEffect; }, 20000))
                    << "the panels show the bypass in effect";
                const auto frames = room.network().sentFrames (0xFF, 0x2D);
                ASSERT_FALSE (frames.empty());
                EXPECT_EQ (frames.back(), (sim::Bytes { 0xFF, 0x2D, (uint8_t) (inEffect ? 1 : 0) })) << "the units";
                EXPECT_EQ (alerts.shown().size(), alertsBefore) << "nothing refused";
            }
}

// A press made on a setup that has gone by its turn is refused, and the user
// is told; the setup in place keeps its own bypass.
TEST_F (GroupChangeAndBypassPress, APressWhoseSetupWentIsRefusedAndTold)
{
    start ({ "Mix", "Film" });
    panel = std::make_unique<MonitorControllerComponent>();
    panel->setSize (900, 508);
    ASSERT_TRUE (deliverPosted());
    tray = std::make_unique<InfoPanel> (3600);
    settleAll();
    ASSERT_FALSE (BM_BYPASSED.load());

    const auto origin = controller->bypassOrigin();
    ASSERT_TRUE (origin.has_value());
    {
        HeldTasks held;
        controller->bypassBeside (std::nullopt, BypassOrigin { origin->generation - 1 }, false);
        ASSERT_TRUE (held.release());
    }
    settleAll();
    EXPECT_FALSE (BM_BYPASSED.load());
    EXPECT_FALSE (storedIn (1));
    const auto shown = alerts.shown();
    ASSERT_FALSE (shown.empty()) << "told, not only logged";
    EXPECT_EQ (shown.back().title, "Press not carried out");
    EXPECT_TRUE (shown.back().warning);
}
