#include "MidiFixture.h"

#include "jobs/ControllerTasks.h"

#include <condition_variable>
#include <memory>
#include <optional>
#include <mutex>
#include <utility>

// A bass-management bypass asked for by the USB knob's long press or by
// MIDI, with a group change delivered at chosen points: the press lands in
// the group active where it was made, or is dropped (logged, the views told);
// it never lands in the group that came in after it.
class BypassRequest : public MidiFixture
{
protected:
    void SetUp() override
    {
        MidiFixture::SetUp();
        startWithMidi (2);
        if (HasFatalFailure())
            return;
        // A subwoofer with its crossover on: the setup needs bass management.
        auto d = std::make_unique<Device>();
        d->engine = controller->engine.get();
        d->deviceId = 0x200001;
        d->modelString = "3250A";
        d->XPos = 1;
        d->YPos = 1;
        controller->setup->devices.push_back (std::move (d));
        controller->setup->setGroup (1);
        auto& sub = *controller->setup->devices.back();
        sub.model->groupOn = true;
        sub.model->setSubwooferCrossover (80, false);
        ASSERT_TRUE (controller->setup->getNeedBassManagement());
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

    const juce::String droppedLine = "The bass-management bypass was not applied: group 2 became active since it "
                                     "was asked for in group 1.";
};

// MIDI's press with a group change after it (MIDI's own, queued behind it)
// or between the press and its turn (the remote's group step while the task
// thread is busy): it lands in group 1 or is dropped; group 2 keeps its own.
// Two momentary presses at once turn the bypass over twice.
TEST_F (BypassRequest, MidisPressLandsInTheGroupItWasMadeInOrIsDropped)
{
    enum When { changeAfter, changeBeforeItsTurn, twoPressesAtOnce };
    struct Row
    {
        const char* name;
        When when;
        bool group1After;
        bool dropped;
    };
    const Row rows[] = {
        { "a group change from MIDI after the press", changeAfter, true, false },
        { "a group change between the press and its turn", changeBeforeItsTurn, false, true },
        { "two momentary presses at once", twoPressesAtOnce, false, false },
    };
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
            ASSERT_TRUE (ports.controlChange (kIn, 1, 27, 127));
            ASSERT_TRUE (ports.controlChange (kIn, 1, 32, 127));   // group 2
        }
        else if (r.when == changeBeforeItsTurn)
        {
            TaskHold hold;
            ASSERT_TRUE (ports.controlChange (kIn, 1, 27, 127));
            settleMessages();   // the press is taken: its request waits behind the hold
            controller->changeGroup (2, true);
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
        EXPECT_FALSE (storedIn (2)) << "group 2 keeps its own";
        EXPECT_EQ (logger.count (droppedLine), droppedBefore + (r.dropped ? 1 : 0));
        if (r.dropped || r.when == twoPressesAtOnce)
        {
            EXPECT_FALSE (BM_BYPASSED.load()) << "in effect: what the group in place stores";
            EXPECT_EQ (network.sentFrames (0xFF, 0x2D).back(), (sim::Bytes { 0xFF, 0x2D, 0x00 })) << "the units";
        }
    }
}

// The knob's long press read before a group change and taken by the
// controller thread after it is dropped; one made after the change lands in
// the group the change put in place.
TEST_F (BypassRequest, TheKnobsLongPressLandsInTheGroupItWasMadeInOrIsDropped)
{
    controller->setup->knob = std::make_unique<vrkPowerMateUSB> (knob, 2, 2);
    auto& reader = *controller->setup->knob;
    ASSERT_TRUE (waitFor ([&] { return reader.connected.load(); }));
    const juce::String knobDropped = "The knob's long press was not applied: the group or the setup changed since it was made.";

    controller->level().set (-30.0f, true);

    // Read by the knob, then the group changes, then the controller takes it.
    knob.hold (8);
    ASSERT_TRUE (waitFor ([&] { return reader.longPressed.load(); }));
    const auto frames = network.sentFrames (0xFF, 0x2D).size();
    controller->changeGroup (2, true);
    controller->startControllerThread();
    ASSERT_TRUE (waitFor ([&] { return logger.count (knobDropped) == 1; }));
    EXPECT_FALSE (storedIn (1));
    EXPECT_FALSE (storedIn (2)) << "the group that came in after the press";
    EXPECT_FALSE (BM_BYPASSED.load());
    EXPECT_EQ (network.sentFrames (0xFF, 0x2D).size(), frames) << "nothing sent for it";

    // A turn read after the change shows the reader has read past it; a long
    // press made then is for group 2.
    const float level = MASTER_LEVEL_POSITION.load();
    knob.turn (1, 1);
    ASSERT_TRUE (waitFor ([&] { return MASTER_LEVEL_POSITION.load() != level; }));
    knob.hold (8);
    ASSERT_TRUE (waitFor ([&] { return BM_BYPASSED.load(); }));
    ASSERT_TRUE (waitFor ([&] { return storedIn (2); }));
    EXPECT_FALSE (storedIn (1));
    EXPECT_EQ (logger.count (knobDropped), 1);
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
