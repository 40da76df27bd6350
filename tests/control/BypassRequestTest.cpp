#include "MidiFixture.h"

#include "jobs/ControllerTasks.h"

#include <condition_variable>
#include <memory>
#include <optional>
#include <mutex>
#include <utility>

// A bass-management bypass asked for by the USB knob's long press or by
// MIDI, with a group change delivered at chosen points: each acts in the
// order asked on the task thread, so the press lands in the group active
// after the changes asked before it, never in one asked after it, and is
// refused (told) only when another setup came in.
class BypassRequest : public MidiFixture
{
protected:
    void SetUp() override
    {
        MidiFixture::SetUp();
        startWithMidi (2);
        if (HasFatalFailure())
            return;
        addBassManagedSubwoofer();
        if (HasFatalFailure())
            return;
        settings->setValue ("bmBypassMessageType", juce::var (1));   // Momentary
        settle();
    }

    void TearDown() override
    {
        BM_BYPASSED = false;
        MidiFixture::TearDown();
    }

    bool storedIn (int group)
    {
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        return controller->setup->groups[(size_t) group - 1]->SubwooferBypass;
    }

    // Holds the program's task thread from the moment it reaches the hold
    // until `release`; a hold never let go ends at its bound and fails the
    // test. Its state outlives the task that waits on it.
    class TaskHold
    {
    public:
        TaskHold()
        {
            ControllerTasks::shared().post ([s = state] {
                std::unique_lock<std::mutex> g (s->m);
                s->held = true;
                s->changed.notify_all();
                s->letGoInTime = s->changed.wait_for (g, std::chrono::seconds (20), [&] { return s->letGo; });
                s->done = true;
                s->changed.notify_all();
            });
            std::unique_lock<std::mutex> g (state->m);
            EXPECT_TRUE (state->changed.wait_for (g, std::chrono::seconds (20), [this] { return state->held; }))
                << "the hold reached";
        }
        ~TaskHold() { release(); }
        void release()
        {
            std::unique_lock<std::mutex> g (state->m);
            if (std::exchange (state->letGo, true))
                return;
            state->changed.notify_all();
            EXPECT_TRUE (state->changed.wait_for (g, std::chrono::seconds (20), [this] { return state->done; }));
            EXPECT_TRUE (state->letGoInTime) << "the hold ran out";
        }

    private:
        struct State
        {
            std::mutex m;
            std::condition_variable changed;
            bool held = false, letGo = false, letGoInTime = false, done = false;
        };
        std::shared_ptr<State> state = std::make_shared<State>();
    };

    const juce::String droppedLine = "The bass-management bypass was not applied: another setup was opened since it "
                                     "was asked for.";
};

// MIDI's press and a group change from MIDI after it, acted on at once or
// both queued behind other work on the task thread: the press lands in the
// group it was made in, never refused. Two momentary presses at once turn
// the bypass over twice. (Here only the first group needs bass management;
// a press after the change is the window tests'.)
TEST_F (BypassRequest, MidisPressLandsInTheGroupItWasMadeAfter)
{
    enum When { changeAfter, changeAfterBothQueued, twoPressesAtOnce };
    struct Row
    {
        const char* name;
        When when;
        bool group1After, group2After;
    };
    const Row rows[] = {
        { "a group change from MIDI after the press", changeAfter, true, false },
        { "a group change after the press, both queued", changeAfterBothQueued, true, false },
        { "two momentary presses at once", twoPressesAtOnce, false, false },
    };
    const auto pressBypass = [&] { ASSERT_TRUE (ports.controlChange (kIn, 1, 27, 127)); };
    const auto groupTwo = [&] { ASSERT_TRUE (ports.controlChange (kIn, 1, 32, 127)); };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        controller->changeGroup (1, true);
        controller->setBypassBM (false);
        {
            std::lock_guard<std::mutex> g (controller->controllerMutex);
            for (auto& group : controller->setup->groups)
                group->SubwooferBypass = false;
        }
        const int droppedBefore = logger.count (droppedLine);

        if (r.when == changeAfter)
        {
            pressBypass();
            groupTwo();
        }
        else if (r.when == changeAfterBothQueued)
        {
            TaskHold hold;
            pressBypass();
            groupTwo();
            settleMessages();   // both taken: they wait behind the hold
            hold.release();
        }
        else
        {
            ASSERT_TRUE (ports.controlChange (kIn, 1, 27, 127));
            ASSERT_TRUE (ports.controlChange (kIn, 1, 27, 0));
            ASSERT_TRUE (ports.controlChange (kIn, 1, 27, 127));
        }
        settle();

        EXPECT_EQ (storedIn (1), r.group1After) << "group 1";
        EXPECT_EQ (storedIn (2), r.group2After) << "group 2";
        EXPECT_EQ (logger.count (droppedLine), droppedBefore) << "nothing refused";
        if (r.when == twoPressesAtOnce)
        {
            EXPECT_FALSE (BM_BYPASSED.load());
            EXPECT_EQ (network.sentFrames (0xFF, 0x2D).back(), (sim::Bytes { 0xFF, 0x2D, 0x00 })) << "the units";
        }
    }
}

// The knob's long press is ordered with the group changes on the task
// thread from the moment its reader reads it: one read after a change asked
// before it lands in the group that change put in place; one read before a
// change lands in the group it was made in. Neither is refused.
TEST_F (BypassRequest, TheKnobsLongPressLandsInTheGroupItWasTakenAfter)
{
    {
        // Handed over as the Setup menu hands it over: every press it reads is queued.
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        controller->setup->knob = std::make_unique<vrkPowerMateUSB> (knob, 2, 2);
        controller->connectKnob (*controller->setup->knob);
    }
    auto& reader = *controller->setup->knob;
    ASSERT_TRUE (waitFor ([&] { return reader.connected.load(); }));
    controller->level().set (-30.0f, true);
    controller->startControllerThread();

    {
        // A group change asked, queued; then the press, read behind it.
        TaskHold hold;
        controller->changeGroupBeside (2, true, false);
        const int before = reader.pressesRead.load();
        knob.hold (8);
        ASSERT_TRUE (waitFor ([&] { return reader.pressesRead.load() > before; }, 20000));
        hold.release();
    }
    settle();
    EXPECT_FALSE (storedIn (1));
    EXPECT_TRUE (storedIn (2)) << "the group the change asked before it put in place";
    EXPECT_TRUE (BM_BYPASSED.load());

    {
        // The press read, queued; then a group change back to group 1.
        TaskHold hold;
        const int before = reader.pressesRead.load();
        knob.hold (8);
        ASSERT_TRUE (waitFor ([&] { return reader.pressesRead.load() > before; }, 20000));
        controller->changeGroupBeside (1, true, false);
        hold.release();
    }
    settle();
    EXPECT_FALSE (storedIn (2)) << "turned over in group 2, where it was made";
    EXPECT_FALSE (storedIn (1));
    EXPECT_FALSE (BM_BYPASSED.load()) << "group 1's own";
    EXPECT_EQ (logger.count (droppedLine), 0) << "nothing refused";
    controller->stopControllerThread();
}

// Another setup put in place during the bypass's pauses (the swap delivered
// at its silence, as the bypass's check sees it): the request is dropped,
// and MIDI's light shows the bypass the units have, not the one asked.
TEST_F (BypassRequest, MidisLightShowsTheBypassInEffectWhenASetupCameInDuringItsPauses)
{
    settings->setValue ("bmBypassMessageType", juce::var (0));   // Toggle: echoed to the device
    settle();
    controller->setBypassBM (false);
    const auto g = gainOf (-130.0f);
    const sim::Bytes silence { 0xFF, 0x1F, (uint8_t) (g >> 16), (uint8_t) (g >> 8), (uint8_t) g };
    bool delivered = false;
    network.onBroadcast (0x1F, [&] (sim::SimNetwork&, const sim::Bytes& f) {
        if (! delivered && f == silence)
        {
            delivered = true;
            ++controller->setupGeneration;
        }
    });
    ports.clearSent();
    controller->setBypassBM (true, controller->bypassOrigin());
    network.onBroadcast (0x1F, [] (sim::SimNetwork&, const sim::Bytes&) {});
    ASSERT_TRUE (delivered);

    EXPECT_FALSE (BM_BYPASSED.load());
    EXPECT_EQ (network.sentFrames (0xFF, 0x2D).back(), (sim::Bytes { 0xFF, 0x2D, 0x00 })) << "the units";
    std::optional<int> light;
    for (const auto& [number, value] : feedback())
        if (number == 27)
            light = value;
    ASSERT_TRUE (light.has_value());
    EXPECT_EQ (*light, 0) << "the light shows what the units have";
}
