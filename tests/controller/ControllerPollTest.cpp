#include "ControllerFixture.h"

#include "HeldTasks.h"
#include "controller/UnitStatusRecords.h"

// The controller thread end to end on the simulated network: start-up,
// discovery and addressing, polling, a unit that drops out, an adapter that is
// lost, and the knob and adapter events.
class ControllerPoll : public ControllerFixture
{
protected:
    static bool is (const sim::Bytes& f, std::initializer_list<uint8_t> head)
    {
        return f.size() >= head.size() && std::equal (head.begin(), head.end(), f.begin());
    }

    static int indexOf (const std::vector<sim::Bytes>& frames, std::initializer_list<uint8_t> head, int from = 0)
    {
        for (int i = from; i < (int) frames.size(); ++i)
            if (is (frames[(size_t) i], head))
                return i;
        return -1;
    }
};

TEST_F (ControllerPoll, ColdStartAddressesEveryUnitWakesThemAndSendsTheLevelAfterTheRace)
{
    // Second-generation monitors and subwoofer, a first-generation monitor, a digital interface.
    for (auto [id, model] : { std::pair<uint32_t, const char*> { 0x100001, "6230A" }, { 0x100002, "6230A" },
                              { 0x100003, "3260A" }, { 0x100004, "6150A" }, { 0x100005, "5540B" } })
        network.addUnit (id, model);
    ChangeCounter status;
    start();
    status.listenTo (controller->statusBroadcaster);

    ASSERT_TRUE (waitForUnitsOnline (5));
    const auto devices = controller->getDevices();
    ASSERT_EQ (devices.size(), 5u);
    for (auto* d : devices)
    {
        const auto unit = network.snapshot ((uint32_t) d->deviceId);
        ASSERT_NE (unit.id, 0u);
        EXPECT_EQ (d->rid.load(), unit.address) << d->modelString;
        EXPECT_EQ (controller->engine->ridTable[unit.address].load(), unit.id);
    }

    const auto frames = network.sentFrames();
    const int probe = indexOf (frames, { 0x01, 0x08 });
    const int race = indexOf (frames, { 0xFF, 0xFE });
    ASSERT_GE (probe, 0);
    ASSERT_GT (race, probe) << "the adapter is probed before any discovery";

    // Automatic power-up wakes the units when the adapter comes on line.
    const auto wake = network.sentFrames (0xFF, 0x3A);
    ASSERT_GE (wake.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ (wake[i], (sim::Bytes { 0xFF, 0x3A, 0x03, (uint8_t) (i < 2 ? 0x7F : 0x01) }));

    // Right after the race, before any unit is polled, the level goes out again.
    int afterRace = race;
    while (afterRace < (int) frames.size() && (is (frames[(size_t) afterRace], { 0xFF, 0xFE })
                                               || is (frames[(size_t) afterRace], { 0xF0, 0x02 })))
        ++afterRace;
    ASSERT_LT (afterRace, (int) frames.size());
    EXPECT_TRUE (is (frames[(size_t) afterRace], { 0xFF, 0x1F }));

    // The change processing sends the bass-management pair, in this order
    // (the poll's own exchanges may come between the two broadcasts).
    const int bm = indexOf (frames, { 0xFF, 0x2D });
    ASSERT_GE (bm, 0);
    int second = bm + 1;
    while (second < (int) frames.size() && ! is (frames[(size_t) second], { 0xFF, 0x3D }))
        ++second;
    ASSERT_LT (second, (int) frames.size());
    EXPECT_EQ (frames[(size_t) second], (sim::Bytes { 0xFF, 0x3D, 0x00, frames[(size_t) bm][2] }));

    EXPECT_TRUE (waitFor ([&] { return status.calls() > 0; }));
}

TEST_F (ControllerPoll, StatusRecordsOfSecondGenerationUnits)
{
    auto& unit = network.addUnit (0x100001, "6230A");
    start();
    ASSERT_TRUE (waitForUnitsOnline (1));
    Device* d = controller->getDevices().front();

    network.locked ([&] { unit.pollRecords = { 0x02, 0x41, 0x1E, 0x47, 0x02, 0x04 }; });
    ASSERT_TRUE (waitFor ([&] { return d->unitState == 2; }));
    EXPECT_TRUE (d->protectionOn);
    EXPECT_EQ (d->temperature.load(), 30);
    EXPECT_TRUE (d->clipOn);

    // A poll without a clip record clears the clip indicator; a two-byte
    // payload counts as a running unit.
    network.locked ([&] { unit.pollRecords = { 0x03, 0x48 }; });
    ASSERT_TRUE (waitFor ([&] { return ! d->clipOn && d->unitState == 1; }));
    EXPECT_FALSE (d->protectionOn);
}

TEST (UnitStatusRecords, ParsesEachRecordKindAndStopsAtTheCrc)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> records;
        std::optional<int> state;   // empty: no state record
        int temperature, output2;
        bool protection, clip;
    };
    const Case cases[] = {
        { "protection, temperature, state", { 0x02, 0x41, 0x1E, 0x47, 0x01 }, 1, 30, -130, true, false },
        { "clip", { 0x04 }, std::nullopt, 0, -130, false, true },
        { "three-byte record skips two bytes", { 0x80, 0x04, 0x04, 0x44, 0xF6 }, std::nullopt, 0, -10, false, false },
        { "signed values, last state wins", { 0x41, 0xF6, 0x47, 0x03, 0x47, 0xFE }, -2, -10, -130, false, false },
        { "a state of -1 is a state", { 0x47, 0x05, 0x47, 0xFF }, -1, 0, -130, false, false },
        { "two-byte record cut short", { 0x04, 0x41 }, std::nullopt, 0, -130, false, true },
        { "a state record cut short", { 0x47, 0x02, 0x47 }, 2, 0, -130, false, false },
        { "ignored single bytes", { 0x01, 0x40, 0x7F, 0xC0, 0xFF }, std::nullopt, 0, -130, false, false },
    };
    for (const auto& c : cases)
    {
        Device d;
        vrkMessage reply;
        reply.data[reply.length++] = 0x05;
        reply.data[reply.length++] = 0x09;
        for (auto b : c.records)
            reply.data[reply.length++] = b;
        for (uint8_t tail : { 0x12, 0x34, 0x7E })   // CRC and flag
            reply.data[reply.length++] = tail;

        const auto state = UnitStatusRecords::apply (d, reply);
        SCOPED_TRACE (c.name);
        EXPECT_EQ (state, c.state);
        EXPECT_EQ (d.temperature.load(), c.temperature);
        EXPECT_EQ (d.outputLevel2.load(), c.output2);
        EXPECT_EQ (d.protectionOn.load(), c.protection);
        EXPECT_EQ (d.clipOn.load(), c.clip);
    }
}

TEST_F (ControllerPoll, UnitSilentForTwoPollsIsReleasedAndTakesTheLevelWhenItReturns)
{
    auto& unit = network.addUnit (0x100001, "6230A");
    network.addUnit (0x100002, "6230A");
    start();
    ASSERT_TRUE (waitForUnitsOnline (2));
    controller->level().set (-25.0f, true);
    Device* d = nullptr;
    for (auto* candidate : controller->getDevices())
        if (candidate->deviceId == 0x100001)
            d = candidate;
    ASSERT_NE (d, nullptr);
    const int oldAddress = network.locked ([&] { return unit.address; });

    // Silent for one poll and its retry: the address is freed.
    network.locked ([&] { unit.silentFrames = 2; });
    ASSERT_TRUE (waitFor ([&] { return ! d->initialised && d->rid == 0; }));
    EXPECT_EQ (controller->engine->ridTable[oldAddress].load(), 0u);

    // It comes back without an address (it restarted) and is discovered again.
    network.clearLog();
    network.locked ([&] { unit.address = 0; });
    ASSERT_TRUE (waitFor ([&] { return d->initialised && d->rid != 0; }));
    EXPECT_EQ (d->rid.load(), network.locked ([&] { return unit.address; }));

    const auto frames = network.sentFrames();
    const int assigned = indexOf (frames, { 0xF0, 0x02, 0x10, 0x00, 0x01 });
    ASSERT_GE (assigned, 0);
    const int level = indexOf (frames, { 0xFF, 0x1F }, assigned);
    ASSERT_GT (level, assigned);
    const auto& f = frames[(size_t) level];
    EXPECT_EQ (((uint32_t) f[2] << 16) | ((uint32_t) f[3] << 8) | f[4], gainOf (-25.0f));
}

TEST_F (ControllerPoll, SilentAdapterResetsTheNetworkOnceAndIsAnnouncedEveryStep)
{
    network.addUnit (0x100001, "6230A");
    start();
    ASSERT_TRUE (waitForUnitsOnline (1));
    Device* d = controller->getDevices().front();

    ChangeCounter status (controller->statusBroadcaster);
    network.clearLog();
    network.adapterAnswers = false;
    ASSERT_TRUE (waitFor ([&] { return network.sentFrames (0xFF, 0x03).size() >= 2; }));
    runCycles (20);
    status.reset();
    runCycles (20);

    EXPECT_EQ (network.sentFrames (0xFF, 0x03).size(), 2u) << "one network reset: two address-reset broadcasts";
    EXPECT_FALSE (d->initialised);
    EXPECT_EQ (d->rid.load(), 0);
    EXPECT_GE (status.calls(), 5) << "listeners are told on every step while the adapter is away";
    EXPECT_TRUE (network.sentFrames (0xFF, 0xFE).empty()) << "no discovery without the adapter";

    network.adapterAnswers = true;
    ASSERT_TRUE (waitFor ([&] { return d->initialised && d->rid != 0; }));
    EXPECT_EQ (network.sentFrames (0xFF, 0x03).size(), 2u);
}

TEST_F (ControllerPoll, UnpluggedAdapterIsFoundAgainAndTheLinkLogsOnce)
{
    network.addUnit (0x100001, "6230A");
    start();
    ASSERT_TRUE (waitForUnitsOnline (1));
    Device* d = controller->getDevices().front();

    ChangeCounter status (controller->statusBroadcaster);
    network.unplug();
    ASSERT_TRUE (waitFor ([&] { return ! d->initialised; }));
    runCycles (10);
    status.reset();
    // Told again and again while the adapter is away (counted in the
    // controller's own cycles: a loaded machine runs fewer in a given time).
    EXPECT_TRUE (waitFor ([&] { return status.calls() >= 5; }, 30000)) << status.calls();

    logger.clear();
    network.replug();
    network.locked ([&] { network.unitById (0x100001)->address = 0; });   // the units lost their addresses with the adapter
    ASSERT_TRUE (waitFor ([&] { return d->initialised && d->rid != 0; }));
    runCycles (20);
    EXPECT_EQ (logger.countContaining ("USB Device Found"), 1);
    EXPECT_EQ (logger.countContaining ("Trying to open USB connection."), 0);
}

TEST_F (ControllerPoll, KnobTurnsPressesAndLongPresses)
{
    // A setup that uses the knob.
    start();
    controller->stopControllerThread();
    controller->waitForStartupWork();   // the start-up worker also touches the setup
    controller->setup->knob = std::make_unique<vrkPowerMateUSB> (knobBackend, 2);
    auto& knob = *controller->setup->knob;
    controller->level().set (-30.0f, true);
    controller->startControllerThread();
    ASSERT_TRUE (waitFor ([&] { return knob.connected.load(); }));
    ChangeCounter actions (controller->knobActionBroadcaster);

    network.clearLog();
    knob.rotation = 3.0f;
    // The step sets the level, sends it and then stores it in the setup:
    // wait for the last of these before looking at any of them.
    ASSERT_TRUE (waitFor ([&] { return actions.calls() == 1; }));
    EXPECT_EQ (MASTER_LEVEL_POSITION, -27.0f);
    EXPECT_EQ (controller->setup->Volume, -27.0f);
    ASSERT_FALSE (levelGains().empty());
    EXPECT_EQ (levelGains().back(), gainOf (-27.0f));

    // A long press is the bypass alone: the mute is untouched.
    knob.noteLongPress (vrkPowerMateUSB::Clock::now());
    ASSERT_TRUE (waitFor ([&] { return BM_BYPASSED.load() && actions.calls() == 2; }));
    EXPECT_FALSE (MUTED);
    EXPECT_EQ (network.sentFrames (0xFF, 0x2D).back(), (sim::Bytes { 0xFF, 0x2D, 0x01 }));

    knob.pressed = true;
    ASSERT_TRUE (waitFor ([&] { return MUTED.load() && actions.calls() == 3; }));
    EXPECT_EQ (levelGains().back(), gainOf (-120.0f));

    // At the bottom of the range a further turn down changes nothing.
    controller->level().setMute (false, true);
    controller->level().set (-130.0f, true);
    network.clearLog();
    messageLoop.dispatch (20);
    actions.reset();
    knob.rotation = -1.0f;
    ASSERT_TRUE (waitFor ([&] { return knob.rotation == 0.0f; }));
    runCycles (5);
    EXPECT_EQ (actions.calls(), 0);
    EXPECT_EQ (MASTER_LEVEL_POSITION, -130.0f);

    // A turn past the setup's maximum level stops at it.
    controller->setup->Volume_Max_Limit = -25.0f;
    controller->level().set (-27.0f, true);
    messageLoop.dispatch (20);
    network.clearLog();
    knob.rotation = 3.0f;
    ASSERT_TRUE (waitFor ([&] { return actions.calls() == 1; }));
    EXPECT_EQ (MASTER_LEVEL_POSITION, -25.0f);
    EXPECT_EQ (controller->setup->Volume, -25.0f);
    ASSERT_FALSE (levelGains().empty());
    EXPECT_EQ (levelGains().back(), gainOf (-25.0f));

    // At the setup's maximum a further turn up changes nothing and tells nobody.
    actions.reset();
    knob.rotation = 1.0f;
    ASSERT_TRUE (waitFor ([&] { return knob.rotation == 0.0f; }));
    runCycles (5);
    EXPECT_EQ (actions.calls(), 0) << "no action announced";
    EXPECT_EQ (MASTER_LEVEL_POSITION, -25.0f);
}

TEST_F (ControllerPoll, RemoteKeysStepGroupsAndLevelAndToggleMute)
{
    start();
    controller->stopControllerThread();
    controller->waitForStartupWork();   // the start-up worker also touches the setup
    controller->setup->AddGroup();   // two groups, the second active
    controller->startControllerThread();
    controller->level().set (-40.0f, true);
    ChangeCounter groups (controller->groupBroadcaster);
    ChangeCounter actions (controller->knobActionBroadcaster);

    // Remote codes of adapter builds from 3000 on.
    constexpr uint32_t groupDown = 0x00108000, groupUp = 0x00100000, levelUp = 0x00080000,
                       levelDown = 0x00088000, muteKey = 0x00068000;
    auto press = [&] (uint32_t code) {
        adapterNode.pressKey (code);
        EXPECT_TRUE (waitFor ([&] { return adapterNode.keysLeft() == 0; }));
        runCycles (10);
    };

    // Up at the last group changes nothing and tells nobody.
    press (groupUp);
    EXPECT_EQ (controller->setup->Active_Group, 2);
    EXPECT_EQ (groups.calls(), 0);

    midi.clear();
    press (groupDown);
    EXPECT_EQ (controller->setup->Active_Group, 1);
    EXPECT_EQ (groups.calls(), 1);
    EXPECT_EQ (midi.groupSyncs.load(), 1) << "a group change from the adapter is echoed to MIDI";
    EXPECT_GE (windows.closed.load(), 1);
    EXPECT_TRUE (windows.onMessageThread) << "windows are closed on the message thread";

    press (groupDown);
    EXPECT_EQ (controller->setup->Active_Group, 1);
    EXPECT_EQ (groups.calls(), 1);

    press (levelDown);
    EXPECT_EQ (MASTER_LEVEL_POSITION, -41.0f);
    EXPECT_EQ (network.lastMasterGain(), gainOf (-41.0f));
    EXPECT_EQ (actions.calls(), 1);

    // At the top a further step up changes nothing and tells nobody.
    controller->level().set (0.0f, true);
    press (levelUp);
    EXPECT_EQ (MASTER_LEVEL_POSITION, 0.0f);
    EXPECT_EQ (actions.calls(), 1);

    press (muteKey);
    EXPECT_TRUE (MUTED);
    EXPECT_EQ (network.lastMasterGain(), gainOf (-120.0f));
    EXPECT_EQ (actions.calls(), 2);
}

// The adapter's group step and mute key join the task thread's queue in
// their turns: behind a group change asked before them (MIDI's, queued while
// the task thread is held), each step from the group active at its turn, so
// two quick steps make two, and a mute key of a later poll after the steps,
// in the group they put in place.
TEST_F (ControllerPoll, RemoteGroupStepsAndMuteActInTheirTurnsFromTheGroupThenActive)
{
    start();
    // The adapter's identity read: its build tells how its keys are coded.
    ASSERT_TRUE (waitFor ([this] { return controller->adapterWasOnline.load()
                                          && controller->adapter->getBuildNumber() >= Adapter::kNewKeysBuild; }));
    controller->stopControllerThread();
    controller->waitForStartupWork();   // the start-up worker also touches the setup
    for (int i = 0; i < 3; ++i)
        controller->setup->AddGroup();   // four groups
    controller->startControllerThread();
    controller->level().set (-40.0f, true);
    ChangeCounter actions (controller->knobActionBroadcaster);

    constexpr uint32_t groupDown = 0x00108000, groupUp = 0x00100000, muteKey = 0x00068000;
    const auto mutedIn = [&] (int group) {
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        return controller->setup->groups[(size_t) group - 1]->VolumeMute;
    };

    struct Case
    {
        const char* what;
        int changedTo;   // MIDI's group change, queued first
        std::vector<uint32_t> steps;   // each reported by a poll of its own, then the mute key
        int activeAfter;
    };
    const Case cases[] {
        { "a step up after a change to 3", 3, { groupUp }, 4 },
        { "two quick steps up after a change to 2", 2, { groupUp, groupUp }, 4 },
        { "a step down after a change to 3", 3, { groupDown }, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        {
            std::lock_guard<std::mutex> g (controller->controllerMutex);
            for (auto& group : controller->setup->groups)
                group->VolumeMute = false;
        }
        controller->changeGroup (1, true);
        controller->level().setMute (false, true);
        ASSERT_EQ (controller->setup->Active_Group, 1);
        messageLoop.dispatch (20);
        actions.reset();
        {
            HeldTasks held;
            controller->changeGroupBeside (c.changedTo, true, false);
            for (const auto step : c.steps)
                adapterNode.pressKey (step);
            adapterNode.pressKey (muteKey);
            // The mute key, reported last, is announced once the controller
            // thread has taken it: every step before it has been taken too.
            ASSERT_TRUE (waitFor ([&] { return actions.calls() > 0; }));
            ASSERT_TRUE (held.release());
        }
        ASSERT_TRUE (waitFor ([] { return ! ControllerTasks::sharedBusy(); }));
        messageLoop.dispatch (20);

        EXPECT_EQ (controller->setup->Active_Group, c.activeAfter);
        EXPECT_TRUE (MUTED.load()) << "in effect";
        for (int group = 1; group <= 4; ++group)
            EXPECT_EQ (mutedIn (group), group == c.activeAfter) << "stored in group " << group;
    }
    controller->level().setMute (false, true);
}

// Each move the adapter reports sets the level of that report, to the
// nearest half dB within the limit, in the order reported: the first one
// after start-up, and moves that came before the message thread took the
// first, each in turn (never a level read later from the adapter).
TEST_F (ControllerPoll, PotentiometerLevelsToTheNearestHalfDecibelWithinTheLimit)
{
    start();
    ASSERT_TRUE (waitFor ([this] { return controller->adapter->online.load(); }));
    controller->stopControllerThread();
    controller->waitForStartupWork();   // the start-up worker also touches the setup
    // Change messages the start-up and the thread's first step posted are
    // delivered before the counter listens, so each case counts only its own.
    messageLoop.dispatch (50);
    auto& adapter = *controller->adapter;
    ASSERT_EQ (adapter.potLevel.load(), Adapter::kNoPotLevel) << "no move reported yet";
    // The poll, taken here: the adapter reports the knob where it stands.
    auto report = [&] (int tenths) {
        network.locked ([&] {
            adapterNode.potPresent = true;
            adapterNode.potTenths = tenths;
        });
        ASSERT_TRUE (adapter.Send_Poll());
        adapter.Process_Poll();
    };
    struct Case
    {
        std::vector<int> reports;   // tenths, polled before the message thread runs
        float maxLimit;
        std::vector<float> applied;
    };
    const Case cases[] = {
        { { -300 }, 0.0f, { -30.0f } },                 // the first report
        { { -200, -250 }, 0.0f, { -20.0f, -25.0f } },   // two before the first is taken
        { { -123 }, 0.0f, { -12.5f } },
        { { -122 }, 0.0f, { -12.0f } },
        { { -50 }, -20.0f, { -20.0f } },
        { { 30 }, 0.0f, { 0.0f } },
        { { -1400 }, 0.0f, { -130.0f } },
    };
    ChangeCounter volume (controller->level().volumeBroadcaster);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.reports.front());
        controller->setup->Volume_Max_Limit = c.maxLimit;
        network.clearLog();
        volume.reset();
        for (const int tenths : c.reports)
            report (tenths);
        ASSERT_TRUE (waitFor ([&] { return volume.calls() >= 1; }));
        messageLoop.dispatch (20);
        std::vector<uint32_t> expected;
        for (const float level : c.applied)
            expected.push_back (gainOf (std::max (level, -120.0f)));
        EXPECT_EQ (levelGains(), expected) << "each report's level, in order";
        EXPECT_EQ (MASTER_LEVEL_POSITION, c.applied.back());
        EXPECT_EQ (controller->setup->Volume, c.applied.back());
    }

    // The message thread stalls while the knob moves back and forth for longer
    // than the adapter keeps moves: the oldest go, never the latest, and the
    // level ends where the knob stands.
    controller->setup->Volume_Max_Limit = 0.0f;
    network.clearLog();
    volume.reset();
    constexpr int kMoves = 400;
    for (int i = 0; i < kMoves; ++i)
        report (i + 1 == kMoves ? -200 : (i % 2 == 0 ? -600 : -580));
    ASSERT_TRUE (waitFor ([&] { return volume.calls() >= 1; }));
    messageLoop.dispatch (20);
    ASSERT_FALSE (levelGains().empty());
    EXPECT_LT (levelGains().size(), (size_t) kMoves) << "bounded";
    EXPECT_EQ (levelGains().back(), gainOf (-20.0f));
    EXPECT_EQ (MASTER_LEVEL_POSITION, -20.0f);
    EXPECT_EQ (controller->setup->Volume, -20.0f);
}
