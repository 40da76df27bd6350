#include "MidiFixture.h"

#include "control/UsbKnobSwitch.h"
#include "control/vrkPowerMateUSB.h"
#include "controller/SetupFileOwner.h"

// The knob reader on a simulated knob: what its report bursts mean, and the
// knob going and coming back.
class UsbKnobReader : public ::testing::Test
{
protected:
    ScopedMessageLoop messageLoop;
    TestLogger logger;
    sim::SimKnob knob;

    static bool waitFor (const std::function<bool()>& condition, int timeoutMs = 5000)
    {
        const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > until)
                return false;
            juce::Thread::sleep (2);
        }
        return true;
    }

    // Waits until the reader has read every queued report and ended the burst
    // they were in (a read of its next burst has begun).
    bool waitForBurstEnd()
    {
        if (! waitFor ([&] { return knob.reportsLeft() == 0; }))
            return false;
        const int readsThen = knob.reads.load();
        return waitFor ([&] { return knob.reads.load() >= readsThen + 2; });
    }

    // Everything the reader counted of what was queued: the queue read, no
    // run of held reports left under way.
    bool takeWhole (vrkPowerMateUSB& reader, vrkPowerMateUSB::Events& seen)
    {
        if (! waitForBurstEnd() || ! waitFor ([&] { return ! reader.runUnderWay.load(); }))
            return false;
        const auto e = reader.takeEvents();
        seen.rotation += e.rotation;
        seen.presses += e.presses;
        seen.longPresses += e.longPresses;
        return true;
    }
};

TEST_F (UsbKnobReader, BurstsBecomeRotationPressesAndLongPresses)
{
    vrkPowerMateUSB reader (knob, 5, 5);
    ASSERT_TRUE (waitFor ([&] { return reader.connected.load(); }));

    using Report = std::array<uint8_t, 7>;
    const Report up { 0, 5, 0, 0, 0, 0, 0 }, down { 0, 0xFF, 0, 0, 0, 0, 0 }, still { 0, 0, 0, 0, 0, 0, 0 },
        held { 1, 0, 0, 0, 0, 0, 0 }, heldTurning { 1, 3, 0, 0, 0, 0, 0 };
    struct Case
    {
        const char* what;
        std::vector<Report> burst;
        float rotation;
        int presses, longPresses;
        // Queued once the burst before has been read and ended: a pause far
        // shorter than a hold's.
        std::vector<Report> nextBurst {};
    };
    const Case cases[] {
        { "a fast turn is still half a decibel", { up }, 0.5f, 0, 0 },
        { "three steps down", { down, still, down, down }, -1.5f, 0, 0 },
        { "turning while held is a press", { heldTurning, heldTurning, held }, 0.0f, 1, 0 },
        { "five held reports are a press", { held, held, held, held, held }, 0.0f, 1, 0 },
        { "six held reports are a long press", { held, held, held, held, held, held }, 0.0f, 0, 1 },
        { "turn and press in one burst", { up, up, held }, 1.0f, 1, 0 },
        { "three quick presses are three", { held, still, held, held, still, held, still }, 0.0f, 3, 0 },
        { "a press, a long press, a press", { held, still, held, held, held, held, held, held, still, held }, 0.0f, 2, 1 },
        { "a hold read in two bursts is one long press", { held, held, held }, 0.0f, 0, 1, { held, held, held, still } },
        { "a press read in two bursts is one press", { held, held }, 0.0f, 1, 0, { held } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        vrkPowerMateUSB::Events seen;
        knob.queueBurst (c.burst);
        if (! c.nextBurst.empty())
        {
            ASSERT_TRUE (waitForBurstEnd());
            knob.queueBurst (c.nextBurst);
        }
        ASSERT_TRUE (takeWhole (reader, seen));
        EXPECT_EQ (seen.rotation, c.rotation);
        EXPECT_EQ (seen.presses, c.presses);
        EXPECT_EQ (seen.longPresses, c.longPresses);
    }
}

TEST_F (UsbKnobReader, UnpluggedKnobIsLookedForAgainAndLoggedOncePerAbsence)
{
    knob.plugged = false;
    auto reader = std::make_unique<vrkPowerMateUSB> (knob, 2, 2);
    ASSERT_TRUE (waitFor ([&] { return knob.enumerations >= 5; }));
    EXPECT_FALSE (reader->connected.load());
    EXPECT_EQ (logger.count ("USB connection for Powermate could not be opened"), 1);

    knob.plugged = true;
    ASSERT_TRUE (waitFor ([&] { return reader->connected.load(); }));
    EXPECT_EQ (logger.count ("USB connection for Powermate ready"), 1);

    // Pulled out while open: the next read fails and the search resumes.
    knob.plugged = false;
    ASSERT_TRUE (waitFor ([&] { return ! reader->connected.load(); }));
    const int before = knob.enumerations;
    ASSERT_TRUE (waitFor ([&] { return knob.enumerations >= before + 3; }));
    EXPECT_EQ (logger.count ("USB connection for Powermate could not be opened"), 2);

    // Found but refusing to open: no connection, tried again.
    knob.refuseOpen = true;
    knob.plugged = true;
    const int tries = knob.enumerations;
    ASSERT_TRUE (waitFor ([&] { return knob.enumerations >= tries + 3; }));
    EXPECT_FALSE (reader->connected.load());
    EXPECT_EQ (knob.opens.load(), 1);

    knob.refuseOpen = false;
    ASSERT_TRUE (waitFor ([&] { return reader->connected.load(); }));
    EXPECT_EQ (knob.opens.load(), 2);
    reader.reset();   // waits for the thread
}

TEST_F (UsbKnobReader, StoppingWhileNoKnobIsPresentWakesTheThread)
{
    knob.plugged = false;
    // The reader sleeps two seconds between attempts; stopping it does not wait them out.
    auto reader = std::make_unique<vrkPowerMateUSB> (knob);
    const auto started = juce::Time::getMillisecondCounter();
    reader.reset();
    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 1500u);
}

// The knob driving a running system: the Setup menu switches it on, the
// controller thread carries out its events and reports them to MIDI.
class UsbKnobControl : public MidiFixture
{
};

TEST_F (UsbKnobControl, TurnsPressesAndLongPressesReachUnitsAndMidi)
{
    startWithMidi (1);
    settings->setValue ("muteMessageType", juce::var (0));
    settings->setValue ("bmBypassMessageType", juce::var (0));
    settle();
    controller->level().setMute (false, true);
    BM_BYPASSED = false;
    controller->level().set (-30.0f, true);
    controller->startControllerThread();

    UsbKnobSwitch::setEnabled (*controller, true);
    EXPECT_TRUE (controller->setup->PowerMateKnopEnabled);
    ASSERT_NE (controller->setup->knob, nullptr);
    ASSERT_TRUE (waitFor ([&] { return controller->setup->knob->connected.load(); }, 8000));
    ChangeCounter actions (controller->knobActionBroadcaster);
    ports.clearSent();

    knob.turn (1, 4);
    ASSERT_TRUE (waitFor ([&] { return MASTER_LEVEL_POSITION == -28.0f; }));
    ASSERT_TRUE (waitFor ([&] { return lastLevelGain() == gainOf (-28.0f); }));
    ASSERT_TRUE (waitFor ([&] { return ! feedback().empty(); }));
    EXPECT_EQ (feedback().front(), std::make_pair (20, 99));

    ports.clearSent();
    knob.hold (2);
    ASSERT_TRUE (waitFor ([&] { return MUTED.load(); }));
    ASSERT_TRUE (waitFor ([&] { return ! feedback().empty(); }));
    EXPECT_EQ (feedback().front(), std::make_pair (23, 127));

    ports.clearSent();
    knob.hold (8);
    ASSERT_TRUE (waitFor ([&] { return BM_BYPASSED.load(); }));
    ASSERT_TRUE (waitFor ([&] { return ! feedback().empty(); }));
    EXPECT_EQ (feedback().front(), std::make_pair (27, 127));

    // Rotation and a press in one burst: both act.
    knob.queueBurst ({ { 0, 1, 0, 0, 0, 0, 0 }, { 1, 0, 0, 0, 0, 0, 0 } });
    ASSERT_TRUE (waitFor ([&] { return MASTER_LEVEL_POSITION == -27.5f; }));
    ASSERT_TRUE (waitFor ([&] { return ! MUTED.load(); }));
    EXPECT_GE (actions.calls(), 1);

    // Switched off while the controller thread takes events: the reader goes.
    UsbKnobSwitch::setEnabled (*controller, false);
    EXPECT_FALSE (controller->setup->PowerMateKnopEnabled);
    EXPECT_EQ (controller->setup->knob, nullptr);
    knob.turn (1, 2);
    runCycles (10);
    EXPECT_EQ (MASTER_LEVEL_POSITION.load(), -27.5f);

    // On and off again while it runs, the knob turning all the while.
    for (int i = 0; i < 6; ++i)
    {
        knob.turn (-1, 1);
        UsbKnobSwitch::toggle (*controller);
        runCycles (2);
    }
    EXPECT_FALSE (controller->setup->PowerMateKnopEnabled);
    EXPECT_EQ (controller->setup->knob, nullptr);

    controller->setBypassBM (false);
    controller->level().setMute (false, true);
}

// The reader the program makes, by the Setup menu's switch or for a setup
// read with its knob on, reads the knob often: a press is queued in the
// order made, before a key's group change the hand makes after it (no less
// than some 50 ms later: at least two reads fit in between), and the reader's
// own pauses are far shorter than the pause that ends a hold. Its pause is
// what it asks for, read here rather than timed.
TEST_F (UsbKnobControl, TheProgramsReaderReadsOftenEnoughToKeepPressesInTheOrderMade)
{
    constexpr int kHandFromKnobToKeyMs = 50;
    startWithMidi (1);
    const auto file = home.get().getChildFile ("Knob on.kvo");
    struct Case
    {
        const char* name;
        bool fromTheMenu;   // else a setup read with its knob on
    };
    for (const auto& c : { Case { "the Setup menu's switch", true }, Case { "a setup read with its knob on", false } })
    {
        SCOPED_TRACE (c.name);
        if (c.fromTheMenu)
            UsbKnobSwitch::setEnabled (*controller, true);
        else
        {
            ASSERT_TRUE (controller->files().WriteSetup (file.getFullPathName(), false));
            UsbKnobSwitch::setEnabled (*controller, false);
            ASSERT_TRUE (controller->files().ReadSetup (file.getFullPathName()));
        }
        ASSERT_NE (controller->setup->knob, nullptr);
        const int interval = controller->setup->knob->readInterval();
        EXPECT_GT (interval, 0);
        EXPECT_LE (interval * 2, kHandFromKnobToKeyMs) << "a press read after the group change that followed it";
        EXPECT_LT (interval * 4, vrkPowerMateUSB::kRunEndsAfterMs) << "the reader's pauses end a hold";
    }
    UsbKnobSwitch::setEnabled (*controller, false);
}

// Quick presses, faster than the reader's reads, each with its button up
// before the next: every press the knob reports turns the mute over once, in
// its own turn (each echoed to MIDI), never collapsed into one press or read
// as a long press.
TEST_F (UsbKnobControl, EveryQuickPressTurnsTheMuteOver)
{
    startWithMidi (1);
    settings->setValue ("muteMessageType", juce::var (0));
    settle();
    controller->level().setMute (false, true);
    BM_BYPASSED = false;
    controller->startControllerThread();
    UsbKnobSwitch::setEnabled (*controller, true);
    ASSERT_NE (controller->setup->knob, nullptr);
    ASSERT_TRUE (waitFor ([&] { return controller->setup->knob->connected.load(); }, 8000));

    using Report = std::array<uint8_t, 7>;
    const Report held { 1, 0, 0, 0, 0, 0, 0 }, up { 0, 0, 0, 0, 0, 0, 0 };
    for (const int presses : { 10, 7, 1, 2 })
    {
        SCOPED_TRACE (juce::String (presses) + " quick presses");
        const bool mutedBefore = MUTED.load();
        ports.clearSent();
        std::vector<Report> burst;
        for (int i = 0; i < presses; ++i)
        {
            burst.push_back (held);
            burst.push_back (up);
        }
        knob.queueBurst (burst);
        // Every turn-over echoed: the count is the presses made.
        const auto muteEchoes = [&] {
            std::vector<std::pair<int, int>> out;
            for (const auto& e : feedback())
                if (e.first == 23)
                    out.push_back (e);
            return out;
        };
        ASSERT_TRUE (waitFor ([&] { return (int) muteEchoes().size() >= presses && knob.reportsLeft() == 0; }, 20000));
        messageLoop.dispatch (50);
        const auto echoes = muteEchoes();
        ASSERT_EQ ((int) echoes.size(), presses);
        for (int i = 0; i < presses; ++i)
            EXPECT_EQ (echoes[(size_t) i], std::make_pair (23, (mutedBefore ? i + 1 : i) % 2 == 0 ? 127 : 0)) << i;
        EXPECT_EQ (MUTED.load(), mutedBefore != (presses % 2 == 1));
        EXPECT_FALSE (BM_BYPASSED.load()) << "no long press";
    }
    UsbKnobSwitch::setEnabled (*controller, false);
    controller->level().setMute (false, true);
}
