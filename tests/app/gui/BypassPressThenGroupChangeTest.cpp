#include "BypassSourcesFixture.h"
#include "controller/LevelState.h"

#include <chrono>
#include <iostream>

// The bass-management bypass pressed in one group, the active group changed
// a moment later: the press lands in the stored bypass of the group where it
// was made, with every panel showing the bypass in effect; it is never
// refused (the setup is still in place) and never lands in the group that
// came in after it. The knob's press is made when its reader reads it: the
// wait runs from there. Each source is
// made as the user makes it, on the real controller, knob reader and MIDI
// handler over the simulated room: the USB knob's long press (read by the
// knob's own reader), the menu's key (through the command manager's key
// mappings), the tray's level panel's button, and MIDI's momentary press
// from the MIDI input; the group change comes from MIDI or from the main
// panel's group button, at waits spread over 0-300 ms after the press.
namespace
{
struct BypassPressThenGroupChange : BypassSourcesFixture
{
    void SetUp() override
    {
        BypassSourcesFixture::SetUp();
        // The bypass's silence and the pause after it, and the group change's
        // silence, at half their length: the group changes the waits deliver
        // meet the knob's bypass before its turn, in its silence, in the
        // pause after its store and after it.
        pauseScale = 0.5;
    }

    // A press is refused only when its setup went.
    int refusals() const
    {
        return logger->count ("The bass-management bypass was not applied: another setup was opened since it was "
                              "asked for.");
    }
};
} // namespace

TEST_F (BypassPressThenGroupChange, EachPressLandsInTheGroupWhereItWasMadeOrIsShownAsRefused)
{
    startWithEverySource ({ "Mix", "Film" });

    enum Source { knobLongPress, key, trayButton, midiPress };
    enum From { fromMidi, fromMainPanel };
    const char* const sourceNames[] = { "the knob's long press", "the key", "the tray's button", "MIDI's press" };
    const auto press = [&] (Source s) {
        switch (s)
        {
            case knobLongPress:
            {
                ASSERT_TRUE (pressKnob (8)) << "the knob's press read";
                break;
            }
            case key:
                // As the main panel's key listener hands the key on when the window gets it.
                juce::MessageManager::callAsync ([this] {
                    commandManager->getKeyMappings()->keyPressed (
                        juce::KeyPress ('B', juce::ModifierKeys::commandModifier, 0), panel.get());
                });
                ASSERT_TRUE (deliverPosted());
                break;
            case trayButton:
                tray->bmButton.triggerClick();
                ASSERT_TRUE (deliverPosted());
                break;
            case midiPress:
                // A momentary control's press and release.
                ASSERT_TRUE (ports.controlChange (kIn, 1, 27, 127));
                ASSERT_TRUE (ports.controlChange (kIn, 1, 27, 0));
                break;
        }
    };
    const auto changeGroup = [&] (From from) {
        if (from == fromMainPanel)
            panel->groupButtons[1]->triggerClick();
        else
        {
            ASSERT_TRUE (ports.controlChange (kIn, 1, 32, 127));   // group 2
        }
    };

    using Clock = std::chrono::steady_clock;
    int landed[4] {}, refused[4] {};
    for (const Source source : { knobLongPress, key, trayButton, midiPress })
        for (int pair = 0; pair < 10; ++pair)
        {
            const int waitMs = pair * 300 / 9;
            const From from = pair % 2 == 0 ? fromMidi : fromMainPanel;
            SCOPED_TRACE (juce::String (sourceNames[source]) + ", then a group change from "
                          + (from == fromMidi ? "MIDI " : "the main panel ") + juce::String (waitMs) + " ms after");

            // Group 1 in place, no bypass in effect or stored in either group,
            // all shown. The last pair left group 2's (none) in effect.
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
            // The knob's reader has read past the reset's group change: a
            // long press from here on is known to be made after it.
            if (source == knobLongPress)
            {
                const int readsAtReset = knob.reads.load();
                ASSERT_TRUE (dispatchUntil ([&] { return knob.reads.load() >= readsAtReset + 2; }, 20000));
            }
            const int knobBefore = knobActed.seen.load();
            const int refusedBefore = refusals();

            const auto pressed = Clock::now();
            press (source);
            const auto deliverAt = pressed + std::chrono::milliseconds (waitMs);
            for (auto now = Clock::now(); now < deliverAt; now = Clock::now())
                dispatch (juce::jlimit (1, 5, (int) std::chrono::duration_cast<std::chrono::milliseconds> (deliverAt - now).count()));
            changeGroup (from);

            // Settled: the knob's press taken (landed or refused), the group
            // change made and its follow-ups run, the panels showing the
            // bypass in effect.
            if (source == knobLongPress)
            {
                ASSERT_TRUE (dispatchUntil ([&] { return knobActed.seen.load() > knobBefore; }, 20000))
                    << "the knob's press taken";
            }
            ASSERT_TRUE (dispatchUntil ([&] { return activeGroup() == 2; }, 20000));
            settleAll();
            EXPECT_TRUE (dispatchUntil ([&] { return panel->bassManagementButton.getToggleState() == BM_BYPASSED.load()
                                                     && tray->bmButton.getToggleState() == BM_BYPASSED.load(); }, 20000))
                << "the panels show the bypass in effect";

            const int refusedNow = refusals() - refusedBefore;
            EXPECT_LE (refusedNow, 1);
            const bool wasLanded = refusedNow == 0;
            ++(wasLanded ? landed : refused)[source];
            EXPECT_EQ (storedIn (1), wasLanded) << "group 1, where it was pressed: landed, or refused and told";
            EXPECT_FALSE (storedIn (2)) << "group 2, which came in after the press";
            EXPECT_FALSE (BM_BYPASSED.load()) << "in effect: what group 2 stores";
            EXPECT_FALSE (panel->bassManagementButton.getToggleState());
            EXPECT_FALSE (tray->bmButton.getToggleState());
            const auto bypassFrames = room.network().sentFrames (0xFF, 0x2D);
            ASSERT_FALSE (bypassFrames.empty());
            EXPECT_EQ (bypassFrames.back(), (sim::Bytes { 0xFF, 0x2D, 0x00 })) << "the units";
            // Every press goes to the task thread ahead of the group change
            // made after it: its turn comes in group 1.
            EXPECT_TRUE (wasLanded) << "refused though its turn came before the group change";
        }
    for (const Source source : { knobLongPress, key, trayButton, midiPress })
        std::cout << "[          ] " << sourceNames[source] << ": " << landed[source] << " landed, " << refused[source]
                  << " refused\n";
}
