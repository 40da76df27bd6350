#include "MidiFixture.h"

#include "control/UsbKnobSwitch.h"
#include "control/vrkPowerMateUSB.h"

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
        bool pressed, longPress;
    };
    const Case cases[] {
        { "a fast turn is still half a decibel", { up }, 0.5f, false, false },
        { "three steps down", { down, still, down, down }, -1.5f, false, false },
        { "turning while held is a press", { heldTurning, heldTurning, held }, 0.0f, true, false },
        { "five held reports are a press", { held, held, held, held, held }, 0.0f, true, false },
        { "six held reports are a long press", { held, held, held, held, held, held }, 0.0f, false, true },
        { "turn and press in one burst", { up, up, held }, 1.0f, true, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        vrkPowerMateUSB::Events seen;
        knob.queueBurst (c.burst);
        // The burst is read whole and recorded at its end.
        ASSERT_TRUE (waitFor ([&] {
            const auto e = reader.takeEvents();
            seen.rotation += e.rotation;
            seen.pressed |= e.pressed;
            seen.longPress |= e.longPress;
            return seen.rotation != 0.0f || seen.pressed || seen.longPress;
        }));
        EXPECT_EQ (seen.rotation, c.rotation);
        EXPECT_EQ (seen.pressed, c.pressed);
        EXPECT_EQ (seen.longPress, c.longPress);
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

    // Rotation and a press in one burst: the rotation acts, the press is dropped.
    knob.queueBurst ({ { 0, 1, 0, 0, 0, 0, 0 }, { 1, 0, 0, 0, 0, 0, 0 } });
    ASSERT_TRUE (waitFor ([&] { return MASTER_LEVEL_POSITION == -27.5f; }));
    const int acted = actions.calls();
    messageLoop.dispatch (100);
    EXPECT_TRUE (MUTED.load());
    EXPECT_GE (acted, 1);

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
