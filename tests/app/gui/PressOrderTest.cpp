#include "BypassSourcesFixture.h"
#include "HeldLock.h"
#include "HeldTasks.h"
#include "controller/LevelState.h"

#include <atomic>

// A group change and a press of the bass-management bypass, the mute or the
// dim, from every source as the user makes them, in both orders, with the
// two groups storing the same state or different ones: the press turns over
// the state in effect in the group it was made after, and lands there. The
// gap is delivered where it matters, not by a sleep: the first still queued
// behind a task that holds the task thread, the first in its turn waiting
// for the controller's lock that a poll step holds, or the first done. No
// press is refused: the setup it was made on is still in place.
namespace
{
struct GroupChangeAndPress : BypassSourcesFixture
{
    enum Toggle { bypass, mute, dim };
    enum Source { midiPress, mainPanel, trayButton, key, knobPress };

    struct Fields
    {
        std::atomic<bool>& inEffect;
        bool GroupModel::*stored;
        int midiNumber;
        juce::juce_wchar key;
        int knobReports;   // 0: the knob has no press for it
        juce::Button& (GroupChangeAndPress::*panelButton)();
        juce::Button& (GroupChangeAndPress::*trayButton)();
    };

    juce::Button& panelBypass() { return panel->bassManagementButton; }
    juce::Button& panelMute() { return panel->muteButton; }
    juce::Button& panelDim() { return panel->dimButton; }
    juce::Button& trayBypass() { return tray->bmButton; }
    juce::Button& trayMute() { return tray->muteButton; }
    juce::Button& trayDim() { return tray->dimButton; }

    Fields fieldsOf (Toggle t)
    {
        switch (t)
        {
            case bypass:
                return { BM_BYPASSED, &GroupModel::SubwooferBypass, 27, 'B', 8,
                         &GroupChangeAndPress::panelBypass, &GroupChangeAndPress::trayBypass };
            case mute:
                return { MUTED, &GroupModel::VolumeMute, 23, 'M', 2,
                         &GroupChangeAndPress::panelMute, &GroupChangeAndPress::trayMute };
            case dim:
                break;
        }
        return { DIMMED, &GroupModel::VolumeDim, 24, 'D', 0,
                 &GroupChangeAndPress::panelDim, &GroupChangeAndPress::trayDim };
    }

    bool storedOf (const Fields& f, int group)
    {
        bool stored = false;
        locked ([&] { stored = controller->setup->groups[(size_t) group - 1].get()->*f.stored; });
        return stored;
    }

    // Every source of one toggle against a group change, in every gap and
    // order, the groups alike and differing.
    void everyPressLandsInTheGroupItWasMadeAfter (Toggle toggle)
    {
        startWithEverySource ({ "Mix", "Film" });
        if (HasFatalFailure())
            return;
        const auto f = fieldsOf (toggle);
        controller->level().set (-30.0f, true);

        const char* const sourceNames[] = { "MIDI's press", "the main panel's click", "the tray's button", "the key",
                                            "the knob's press" };
        enum Gap { firstQueued, firstAtTheLock, firstDone };
        const char* const gapNames[] = { "the first still queued", "the first in its turn at the lock",
                                         "the first done" };

        // A press as the user makes it. The knob's counts once its reader has
        // read it, whoever holds the controller's lock: it is queued then.
        const auto press = [&] (Source s) {
            switch (s)
            {
                case midiPress:
                    ASSERT_TRUE (ports.controlChange (kIn, 1, f.midiNumber, 127));
                    ASSERT_TRUE (ports.controlChange (kIn, 1, f.midiNumber, 0));
                    break;
                case mainPanel:
                    (this->*f.panelButton)().triggerClick();
                    break;
                case trayButton:
                    (this->*f.trayButton)().triggerClick();
                    break;
                case key:
                    juce::MessageManager::callAsync ([this, k = f.key] {
                        commandManager->getKeyMappings()->keyPressed (
                            juce::KeyPress (k, juce::ModifierKeys::commandModifier, 0), panel.get());
                    });
                    break;
                case knobPress:
                    ASSERT_TRUE (pressKnob (f.knobReports)) << "the knob's press read";
                    break;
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
        for (const bool differing : { false, true })
            for (const bool changeFirst : { true, false })
                for (const Source source : { midiPress, mainPanel, trayButton, key, knobPress })
                    for (const Gap gap : { firstQueued, firstAtTheLock, firstDone })
                    {
                        if (source == knobPress && f.knobReports == 0)
                            continue;
                        const bool fromMidi = round++ % 2 == 0;
                        SCOPED_TRACE (juce::String (differing ? "group 2 stores it on; " : "both groups store it off; ")
                                      + (changeFirst ? "a group change from " : "")
                                      + (changeFirst ? (fromMidi ? "MIDI, then " : "the main panel, then ") : "")
                                      + sourceNames[source]
                                      + (changeFirst ? "" : (fromMidi ? ", then a group change from MIDI"
                                                                      : ", then a group change from the main panel"))
                                      + "; " + gapNames[gap]);

                        // Group 1 in place with the state off in effect and
                        // stored; group 2 storing it as the row says; all shown.
                        locked ([&] {
                            for (auto& g : controller->setup->groups)
                            {
                                g->SubwooferBypass = false;
                                g->VolumeMute = false;
                                g->VolumeDim = false;
                            }
                            (controller->setup->groups[1].get()->*f.stored) = differing;
                        });
                        controller->changeGroup (1, true);
                        settleAll();
                        controller->level().setMute (false, true);
                        controller->level().setDim (false, true);
                        if (BM_BYPASSED.load())
                            controller->setBypassBM (false);
                        settleAll();
                        ASSERT_EQ (activeGroup(), 1);
                        ASSERT_FALSE (storedOf (f, 1));
                        ASSERT_EQ (storedOf (f, 2), differing);
                        ASSERT_TRUE (dispatchUntil ([&] { return panel->groupButtons[0]->getToggleState()
                                                                 && ! (this->*f.panelButton)().getToggleState()
                                                                 && ! (this->*f.trayButton)().getToggleState(); },
                                                    20000));
                        const auto alertsBefore = alerts.shown().size();
                        const int knobBefore = knobActed.seen.load();

                        const auto first = [&] {
                            if (changeFirst)
                                changeGroup (fromMidi);
                            else
                                press (source);
                        };
                        const auto second = [&] {
                            if (changeFirst)
                                press (source);
                            else
                                changeGroup (fromMidi);
                        };
                        switch (gap)
                        {
                            case firstQueued:
                            {
                                HeldTasks held;
                                first();
                                second();
                                ASSERT_TRUE (held.release());
                                break;
                            }
                            case firstAtTheLock:
                            {
                                // A poll step holds the lock: the controller
                                // thread takes nothing from the knob's reader
                                // meanwhile, and the first waits in its turn.
                                HeldLock poll (controller->controllerMutex);
                                first();
                                second();
                                ASSERT_TRUE (poll.release()) << "the first waited for the lock";
                                break;
                            }
                            case firstDone:
                                first();
                                settleAll();
                                second();
                                break;
                        }
                        if (source == knobPress)
                        {
                            ASSERT_TRUE (dispatchUntil ([&] { return knobActed.seen.load() > knobBefore; }, 20000))
                                << "the knob's press taken";
                        }
                        ASSERT_TRUE (dispatchUntil ([&] { return activeGroup() == 2; }, 20000));
                        settleAll();

                        // Made after the change: group 2's state turned over,
                        // in group 2 and in effect. Made before it: in group
                        // 1, and group 2's own in effect.
                        const bool inEffect = changeFirst ? ! differing : differing;
                        EXPECT_EQ (storedOf (f, 1), ! changeFirst) << "group 1";
                        EXPECT_EQ (storedOf (f, 2), inEffect) << "group 2";
                        EXPECT_EQ (f.inEffect.load(), inEffect) << "in effect";
                        EXPECT_TRUE (dispatchUntil ([&] { return (this->*f.panelButton)().getToggleState() == inEffect
                                                                 && (this->*f.trayButton)().getToggleState() == inEffect; },
                                                    20000))
                            << "the panels show the state in effect";
                        if (toggle == bypass)
                        {
                            const auto frames = room.network().sentFrames (0xFF, 0x2D);
                            ASSERT_FALSE (frames.empty());
                            EXPECT_EQ (frames.back(), (sim::Bytes { 0xFF, 0x2D, (uint8_t) (inEffect ? 1 : 0) }))
                                << "the units";
                        }
                        else
                        {
                            const float played = toggle == mute ? (inEffect ? -120.0f : -30.0f)
                                                                : (inEffect ? -50.0f : -30.0f);
                            EXPECT_EQ (lastGain(), gainOf (played)) << "the units";
                        }
                        EXPECT_EQ (alerts.shown().size(), alertsBefore) << "nothing refused";
                    }
    }
};
} // namespace

TEST_F (GroupChangeAndPress, EveryBypassPressLandsInTheGroupItWasMadeAfter)
{
    everyPressLandsInTheGroupItWasMadeAfter (bypass);
}

TEST_F (GroupChangeAndPress, EveryMutePressLandsInTheGroupItWasMadeAfter)
{
    everyPressLandsInTheGroupItWasMadeAfter (mute);
}

TEST_F (GroupChangeAndPress, EveryDimPressLandsInTheGroupItWasMadeAfter)
{
    everyPressLandsInTheGroupItWasMadeAfter (dim);
}

// A press made on a setup that has gone by its turn is refused, and the user
// is told; the setup in place keeps its own bypass.
TEST_F (GroupChangeAndPress, APressWhoseSetupWentIsRefusedAndTold)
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
