#include "ControllerFixture.h"
#include "FakeLevelTarget.h"
#include "controller/SetupOpening.h"
#include "HeldLock.h"
#include "StepAtBroadcast.h"
#include "WaitWithin.h"
#include "controller/SetupFileOwner.h"

// The user's level and its owner (LevelOwner): every source's door, mute,
// dim, the calibration bypass's offset, the holds over the level (a group
// change's or New's silence, a held level, a measurement) and the bypasses'
// and group changes' silences: the frames they send, in order, with their
// pauses read from the frame log.
class UserLevel : public ControllerFixture
{
protected:
    GroupModel& activeGroup() { return *controller->setup->activeGroup(); }

    static bool is (const sim::Bytes& f, std::initializer_list<uint8_t> head)
    {
        return f.size() >= head.size() && std::equal (head.begin(), head.end(), f.begin());
    }

    static sim::Bytes levelFrame (float dB)
    {
        const uint32_t g = gainOf (dB);
        return { 0xFF, 0x1F, (uint8_t) (g >> 16), (uint8_t) (g >> 8), (uint8_t) g };
    }

    // The level a setup file holds, as written on its last "Volume: " line.
    static juce::String volumeWrittenIn (const juce::File& setupFile)
    {
        juce::String written;
        for (const auto& line : juce::StringArray::fromLines (setupFile.loadFileAsString()))
            if (line.startsWith ("Volume: "))
                written = line.fromFirstOccurrenceOf (" ", false, false);
        return written;
    }

    // Index in `log` of the first frame at or after `from` that starts with `head`.
    static int find (const std::vector<sim::LogEntry>& log, const sim::Bytes& head, size_t from = 0)
    {
        for (size_t i = from; i < log.size(); ++i)
            if (log[i].frame.size() >= head.size() && std::equal (head.begin(), head.end(), log[i].frame.begin()))
                return (int) i;
        return -1;
    }
};

TEST_F (UserLevel, SentLevelFollowsMuteDimAndCalibrationBypass)
{
    startQuiet();
    struct Case
    {
        const char* name;
        float level;
        bool muted, dimmed, eqBypassed, calibrated;
        float sent;
    };
    const Case cases[] = {
        { "plain", -30.0f, false, false, false, false, -30.0f },
        { "muted keeps the user level", -30.0f, true, false, false, false, -120.0f },
        { "dimmed", -10.0f, false, true, false, false, -30.0f },
        { "dim applies below -120 too", -110.0f, false, true, false, false, -130.0f },
        { "bottom of the slider", -130.0f, false, false, false, false, -120.0f },
        { "at -120", -120.0f, false, true, false, false, -120.0f },
        { "calibration bypassed, calibrated group", -10.0f, false, false, true, true, -12.0f },
        { "calibration bypassed, group not calibrated", -10.0f, false, false, true, false, -10.0f },
        { "dimmed and bypassed", -10.0f, false, true, true, true, -32.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MUTED = c.muted;
        DIMMED = c.dimmed;
        EQ_Bypassed = c.eqBypassed;
        activeGroup().Group_Calibrated = c.calibrated ? "Calibrated 5 Mar 2021" : "Not calibrated!";
        controller->level().sendUsersLevel (c.level);
        EXPECT_EQ (network.lastMasterGain(), gainOf (c.sent));
        EXPECT_EQ (MASTER_LEVEL_POSITION, c.level);
    }

    // Unmuting sends the user's level again.
    MUTED = true;
    DIMMED = false;
    EQ_Bypassed = false;
    controller->level().sendUsersLevel (-30.0f);
    controller->level().setMute (false, true);
    EXPECT_EQ (network.lastMasterGain(), gainOf (-30.0f));
}

TEST_F (UserLevel, SetVolumeStaysWithinTheSetupLimitAndTellsListenersOrMidi)
{
    startQuiet();
    ChangeCounter volume (controller->level().volumeBroadcaster);

    controller->setup->Volume_Max_Limit = -6.0f;
    controller->level().set (5.0f, true);
    EXPECT_EQ (MASTER_LEVEL_POSITION, -6.0f);
    EXPECT_EQ (controller->setup->Volume, -6.0f);
    EXPECT_EQ (network.lastMasterGain(), gainOf (-6.0f));
    EXPECT_TRUE (waitFor ([&] { return volume.calls() == 1; }));
    EXPECT_EQ (midi.volumeSyncs.load(), 1) << "the limit held it: MIDI's fader is told the level in effect";
    EXPECT_EQ (midi.presetSyncs.load(), 1);
    controller->level().set (-10.0f, true);
    EXPECT_EQ (midi.volumeSyncs.load(), 1) << "a level within the limit is told to the listeners only";

    // A limit above 0 dB (a hand-edited file) never lets a gain above unity through.
    controller->setup->Volume_Max_Limit = 10.0f;
    controller->level().set (5.0f, false);
    EXPECT_EQ (network.lastMasterGain(), gainOf (0.0f));
    EXPECT_EQ (midi.volumeSyncs.load(), 2);
    EXPECT_EQ (midi.presetSyncs.load(), 3);

    controller->level().set (-300.0f, false);
    EXPECT_EQ (MASTER_LEVEL_POSITION, -130.0f);
}

TEST_F (UserLevel, MidiFeedbackOfMuteDimAndBassManagementBypass)
{
    startQuiet();
    using F = MidiEcho::Feedback;
    F fb;
    fb.enabled = true;
    fb.channel = 3;
    fb.muteMessageId = 20;
    fb.dimMessageId = 21;
    fb.bmBypassMessageId = 150;   // limited to 7 bits
    midi.configure (fb);

    // Every change is echoed, a view's or MIDI's own (notify) too: the
    // controller's lights show the state in effect whoever changed it.
    controller->level().setMute (true, true);
    controller->level().setMute (false, false);
    controller->level().setDim (true, true);
    controller->level().setDim (false, false);
    controller->setBypassBM (true);
    const std::vector<std::array<uint8_t, 3>> expected = {
        { 0xB2, 20, 127 }, { 0xB2, 20, 0 }, { 0xB2, 21, 127 }, { 0xB2, 21, 0 }, { 0xB2, 150 & 0x7F, 127 }
    };
    EXPECT_EQ (midi.messages(), expected);

    // Channels outside 1..16 are pulled in; a non-toggle function and a closed output get nothing.
    struct Case
    {
        int channel, dimType;
        bool open;
        std::vector<std::array<uint8_t, 3>> sent;
    };
    const Case cases[] = { { 0, 0, true, { { 0xB0, 21, 127 } } },
                           { 17, 0, true, { { 0xBF, 21, 127 } } },
                           { 3, 1, true, {} },
                           { 3, 0, false, {} } };
    for (const auto& c : cases)
    {
        midi.clear();
        fb.channel = c.channel;
        fb.dimMessageType = c.dimType;
        midi.configure (fb);
        midi.open = c.open;
        controller->level().setDim (true, false);
        EXPECT_EQ (midi.messages(), c.sent) << "channel " << c.channel;
    }
    midi.open = true;
}

TEST_F (UserLevel, MuteAndDimAreStoredInTheGroupAndAnnounced)
{
    startQuiet();
    ChangeCounter volume (controller->level().volumeBroadcaster), mute (controller->level().muteBroadcaster),
        dim (controller->level().dimBroadcaster);
    controller->adapter->pending = true;
    controller->adapter->muteKey = 1;

    controller->level().setMute (true, true);
    EXPECT_TRUE (activeGroup().VolumeMute);
    EXPECT_FALSE (controller->adapter->pending) << "the adapter's pending mute is dropped";
    EXPECT_EQ (controller->adapter->muteKey.load(), 0);
    const auto systemMute = network.sentFrames (0x01, 0x2B);
    ASSERT_FALSE (systemMute.empty());
    EXPECT_EQ (systemMute.back(), (sim::Bytes { 0x01, 0x2B, 0x01 })) << "the adapter's system mute";

    controller->level().setDim (true, true);
    EXPECT_TRUE (activeGroup().VolumeDim);
    EXPECT_TRUE (waitFor ([&] { return volume.calls() == 1 && mute.calls() == 1 && dim.calls() == 1; }));
}

TEST_F (UserLevel, BassManagementBypassSilencesThenSendsBothFramesThenRestores)
{
    startQuiet (1.0);
    controller->level().sendUsersLevel (-20.0f);
    network.clearLog();
    ChangeCounter bm (controller->level().bypassBroadcaster);

    controller->setBypassBM (true);
    const auto log = sentLog();
    ASSERT_EQ (log.size(), 4u);
    EXPECT_EQ (log[0].frame, levelFrame (-130.0f));
    EXPECT_EQ (log[1].frame, (sim::Bytes { 0xFF, 0x2D, 0x01 }));
    EXPECT_EQ (log[2].frame, (sim::Bytes { 0xFF, 0x3D, 0x00, 0x01 }));
    EXPECT_EQ (log[3].frame, levelFrame (-20.0f));
    EXPECT_GE (log[1].ms - log[0].ms, 145.0) << "150 ms of silence before the bypass frames";
    EXPECT_GE (log[3].ms - log[2].ms, 395.0) << "400 ms before the level comes back";
    EXPECT_TRUE (activeGroup().SubwooferBypass);
    EXPECT_TRUE (waitFor ([&] { return bm.calls() == 1; }));

    network.clearLog();
    controller->setBypassBM (false);
    EXPECT_EQ (network.sentFrames (0xFF, 0x2D).back(), (sim::Bytes { 0xFF, 0x2D, 0x00 }));
    EXPECT_FALSE (activeGroup().SubwooferBypass);
}

// Another setup opened while a bypass's silence goes out (the swap delivered
// on that frame, so it lands in the pause before the bypass is stored): what
// was broadcast meanwhile is put back, the opened setup keeps its own bypass,
// and the units get the user's level back.
TEST_F (UserLevel, ABypassMetByASwapDuringItsSilencePutsTheOpenedSetupsStateBack)
{
    startQuiet();
    controller->level().set (-20.0f, false);
    const juce::String dropped = " was not applied: another setup was opened since it was asked for.";
    struct Row
    {
        const char* name;
        std::function<void (unsigned)> act;
        juce::String line;
        std::function<void()> check;
    };
    const Row rows[] = {
        { "bass-management bypass", [this] (unsigned g) { controller->setBypassBM (true, BypassOrigin { g }); },
          "The bass-management bypass" + dropped, [this] {
              EXPECT_FALSE (BM_BYPASSED);
              EXPECT_FALSE (activeGroup().SubwooferBypass);
              ASSERT_FALSE (network.sentFrames (0xFF, 0x2D).empty());
              EXPECT_EQ (network.sentFrames (0xFF, 0x2D).back(), (sim::Bytes { 0xFF, 0x2D, 0x00 }))
                  << "the units' bypass is put back";
              EXPECT_EQ (network.sentFrames (0xFF, 0x3D).back(), (sim::Bytes { 0xFF, 0x3D, 0x00, 0x00 }));
          } },
        { "calibration bypass", [this] (unsigned g) { controller->setBypassEQ (true, g); },
          "The calibration bypass" + dropped, [] { EXPECT_FALSE (EQ_Bypassed); } },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        network.clearLog();
        const int before = logger.count (r.line);
        bool delivered = false;
        network.onBroadcast (0x1F, [&] (sim::SimNetwork&, const sim::Bytes& f) {
            if (! delivered && f == levelFrame (-130.0f))
            {
                delivered = true;
                ++controller->setupGeneration;   // the swap, as the bypass's check sees it
            }
        });
        r.act (controller->setupGeneration.load());
        network.onBroadcast (0x1F, [] (sim::SimNetwork&, const sim::Bytes&) {});
        ASSERT_TRUE (delivered);
        r.check();
        EXPECT_EQ (logger.count (r.line), before + 1);
        ASSERT_FALSE (levelGains().empty());
        EXPECT_EQ (levelGains().back(), gainOf (-20.0f));
        EXPECT_EQ (MASTER_LEVEL_POSITION.load(), -20.0f);
    }
}

TEST_F (UserLevel, CalibrationBypassOnACalibratedGroupLowersTheLevelTwoDecibels)
{
    startQuiet (1.0);
    activeGroup().Group_Calibrated = "Calibrated 5 Mar 2021";
    controller->level().sendUsersLevel (-10.0f);
    network.clearLog();

    controller->setBypassEQ (true);
    auto log = sentLog();
    ASSERT_GE (log.size(), 4u);
    EXPECT_EQ (log.front().frame, levelFrame (-130.0f));
    const int bm = find (log, { 0xFF, 0x2D });
    ASSERT_GE (bm, 0);
    EXPECT_EQ (log[(size_t) bm + 1].frame, (sim::Bytes { 0xFF, 0x3D, 0x00, 0x00 }));
    EXPECT_EQ (log.back().frame, levelFrame (-12.0f));
    EXPECT_GE (log.back().ms - log[(size_t) bm + 1].ms, 145.0);

    network.clearLog();
    controller->setBypassEQ (false);
    EXPECT_EQ (sentLog().back().frame, levelFrame (-10.0f));
}

// Whether the active group is calibrated is one reading of its stamp: the
// -2 dB of a bypassed calibration goes out exactly when the buttons (the
// presets' copy) show the group calibrated, the stamp of no calibration in
// any letter case being no calibration.
TEST_F (UserLevel, TheCalibrationStampIsReadTheSameForTheOffsetAndTheButtons)
{
    startQuiet();
    EQ_Bypassed = true;
    struct Row
    {
        const char* stamp;
        bool calibrated;
    };
    for (const auto& r : { Row { "Calibrated 5 Mar 2021", true }, Row { "Not calibrated!", false },
                           Row { "NOT CALIBRATED!", false }, Row { "not Calibrated!", false } })
    {
        SCOPED_TRACE (r.stamp);
        {
            MainController::PresetsWrite w (*controller);
            activeGroup().Group_Calibrated = r.stamp;
        }
        controller->level().sendUsersLevel (-10.0f);
        EXPECT_EQ (network.lastMasterGain(), gainOf (r.calibrated ? -12.0f : -10.0f)) << "the offset";
        const auto presets = controller->levelPresets();
        ASSERT_TRUE (presets.has_value());
        EXPECT_EQ (presets->calibrated, r.calibrated) << "the buttons";
    }
    EQ_Bypassed = false;
}

// A window's follow-up that sends the level again (the main panel's after a
// mute, dim, group or preset change) sends nothing while a measurement holds
// the level, before its own level is out or after; once the measurement has
// given the level back, the level in effect.
TEST_F (UserLevel, AFollowUpsResendSendsNothingWhileAMeasurementHoldsTheLevel)
{
    startQuiet();
    controller->level().set (-20.0f, false);
    for (const bool ownLevelOut : { false, true })
    {
        SCOPED_TRACE (ownLevelOut ? "its own level out" : "before its own level");
        {
            MeasuringGate::Scope measuring (controller->level().measuringGate);
            if (ownLevelOut)
                controller->level().sendMeasurementLevel (-10.0f);
            network.clearLog();
            controller->level().resend();
            EXPECT_TRUE (levelGains().empty()) << "nothing into the sweep";
            controller->level().giveBack();   // the measurement's give-back
        }
        network.clearLog();
        controller->level().resend();
        const auto gains = levelGains();
        ASSERT_EQ (gains.size(), 1u);
        EXPECT_EQ (gains.back(), gainOf (-20.0f));
    }
}

// A group's stored mute or dim, read with the state in effect (the panel's
// follow-up after a group switch, a page's re-apply), is applied only while
// no other ask came since the read, even one that put the same state back,
// and never over an ask whose store into the group had not landed when the
// group was read (the group was then behind it).
TEST_F (UserLevel, AGroupsStoredStateIsAppliedOnlyOverTheAskItWasReadWith)
{
    startQuiet();
    controller->level().set (-20.0f, false);
    enum State { mute, dim, bypass };
    auto& l = controller->level();
    const auto setTo = [&l] (State s, bool on) {
        s == mute ? l.setMute (on, false) : s == dim ? l.setDim (on, false) : (void) l.setBypass (on);
    };
    struct Row
    {
        const char* name;
        State state;
        bool meanwhile;   // set and cleared by another source between the read and the apply
    };
    const Row rows[] = {
        { "mute, nothing meanwhile", mute, false },
        { "dim, nothing meanwhile", dim, false },
        { "bypass, nothing meanwhile", bypass, false },
        { "mute, set and cleared meanwhile", mute, true },
        { "dim, set and cleared meanwhile", dim, true },
        // The same value back, two whole changes later: only the ask's number tells.
        { "bypass, set and cleared meanwhile", bypass, true },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        for (const State s : { mute, dim, bypass })
            setTo (s, false);
        const auto read = r.state == mute ? l.readMute() : r.state == dim ? l.readDim() : l.readBypass();
        if (r.meanwhile)
        {
            setTo (r.state, true);
            setTo (r.state, false);
        }
        const bool applied = ! r.meanwhile;
        EXPECT_EQ (r.state == mute  ? l.applyStoredMute (true, read)
                   : r.state == dim ? l.applyStoredDim (true, read)
                                    : l.applyStoredBypass (true, read),
                   applied);
        EXPECT_EQ ((r.state == mute ? MUTED : r.state == dim ? DIMMED : BM_BYPASSED).load(), applied);
        EXPECT_EQ (r.state == mute  ? activeGroup().VolumeMute
                   : r.state == dim ? activeGroup().VolumeDim
                                    : activeGroup().SubwooferBypass,
                   applied);
        EXPECT_EQ (network.lastMasterGain(),
                   gainOf (! applied || r.state == bypass ? -20.0f : r.state == dim ? -40.0f : -120.0f));
        if (r.state == bypass)
        {
            EXPECT_EQ (network.sentFrames (0xFF, 0x2D).back(), (sim::Bytes { 0xFF, 0x2D, (uint8_t) (applied ? 1 : 0) }));
        }
    }
    l.setBypass (false);

    // A mute from another source, sent and waiting for the controller's lock
    // to store it in the group: the group read then is behind it.
    controller->level().setMute (false, false);
    std::thread other;
    LevelOwner::StateRead read;
    {
        HeldLock poll (controller->controllerMutex);
        other = std::thread ([this] { controller->level().setMute (true, false); });
        waitWithin ([this] { return network.lastMasterGain() == gainOf (-120.0f); }, "the other source's send");
        read = controller->level().readMute();
        EXPECT_TRUE (poll.release());
    }
    other.join();
    EXPECT_FALSE (controller->level().applyStoredMute (false, read)) << "the group's mute as read: not yet stored";
    EXPECT_TRUE (MUTED.load());
    EXPECT_TRUE (activeGroup().VolumeMute);
    EXPECT_EQ (network.lastMasterGain(), gainOf (-120.0f));
    controller->level().setMute (false, false);
}

TEST_F (UserLevel, GroupChangeSilencesSwitchesKeepsUnitsOnlineAndRestoresTheLevel)
{
    network.addUnit (0x100001, "6230A");
    network.addUnit (0x100002, "6230A");
    start (1.0);
    ASSERT_TRUE (waitForUnitsOnline (2));
    controller->stopControllerThread();
    controller->waitForStartupWork();   // its bypass reset reads the group list
    controller->setup->AddGroup();
    controller->changeGroup (1, true);
    controller->setup->groups[1]->VolumeMute = false;
    controller->level().sendUsersLevel (-20.0f);
    network.clearLog();
    windows.closed = 0;
    ChangeCounter groups (controller->groupBroadcaster);

    controller->changeGroup (2, true);
    EXPECT_EQ (windows.closed.load(), 1);
    EXPECT_EQ (controller->setup->Active_Group, 2);

    const auto log = sentLog();
    ASSERT_GE (log.size(), 4u);
    EXPECT_EQ (log[0].frame, levelFrame (-120.0f)) << "the controller's own -130 dB goes out as -120 dB";
    EXPECT_EQ (log[1].frame, levelFrame (-130.0f)) << "then -130 dB straight through the engine";
    EXPECT_GE (log[2].ms - log[1].ms, 145.0) << "150 ms of silence before the switch";
    EXPECT_EQ (log.back().frame, levelFrame (-20.0f));
    int stayOnline = 0;
    for (const auto& e : log)
        stayOnline += e.frame == sim::Bytes { 0xFF, 0x04 } ? 1 : 0;
    EXPECT_GE (stayOnline, 2) << "a stay-online broadcast for every device";
    EXPECT_EQ (MASTER_LEVEL_POSITION, -20.0f);
    EXPECT_TRUE (waitFor ([&] { return groups.calls() == 1; }));
    EXPECT_EQ (midi.groupSyncs.load(), 0);
}

// A group change puts the group's own mute, dim and bypass in effect in its
// own turn, under its silence, with no view to follow it up: the silence
// ends with the group's states, never with a frame at the user's level the
// group does not play, and a change back puts the first group's back.
TEST_F (UserLevel, AGroupChangePutsTheGroupsStoredStatesInEffectInItsOwnTurn)
{
    startQuiet();
    controller->setup->AddGroup();
    controller->changeGroup (1, true);
    for (auto& g : controller->setup->groups)
        g->VolumeMute = g->VolumeDim = g->SubwooferBypass = false;
    auto& second = *controller->setup->groups[1];
    second.VolumeMute = second.VolumeDim = second.SubwooferBypass = true;
    controller->level().set (-20.0f, false);
    controller->level().setMute (false, false);
    controller->level().setDim (false, false);
    controller->level().setBypass (false);
    network.clearLog();

    controller->changeGroup (2, true);
    EXPECT_TRUE (MUTED.load());
    EXPECT_TRUE (DIMMED.load());
    EXPECT_TRUE (BM_BYPASSED.load());
    EXPECT_EQ (network.sentFrames (0xFF, 0x2D).back(), (sim::Bytes { 0xFF, 0x2D, 0x01 }));
    for (const auto& e : sentLog())
        EXPECT_FALSE (is (e.frame, { 0xFF, 0x1F }) && e.frame != levelFrame (-120.0f) && e.frame != levelFrame (-130.0f))
            << "only silence: the group's mute is in effect when the change's silence ends";
    EXPECT_TRUE (second.VolumeMute && second.VolumeDim && second.SubwooferBypass) << "the group keeps its own";

    controller->changeGroup (1, true);
    EXPECT_FALSE (MUTED.load() || DIMMED.load() || BM_BYPASSED.load());
    EXPECT_EQ (network.lastMasterGain(), gainOf (-20.0f));
    EXPECT_TRUE (second.VolumeMute && second.VolumeDim && second.SubwooferBypass);
}

// The group change's checks after its gaps: another setup opened, or the
// group asked for removed, while the windows close or while the first
// silence frame goes out (each delivered at that moment). The opened setup
// keeps its active group; the units end at the user's level, which the
// master level and the next save still hold.
TEST_F (UserLevel, AGroupChangeMetByASwapOrARemovalKeepsTheGroupAndGivesTheUsersLevelBack)
{
    startQuiet();
    const auto saved = home.get().getChildFile ("Level.kvo");
    const juce::String dropped = "Group change to 2 was not applied: another setup was opened since it was asked for.";
    enum class When { windowsClosing, firstSilence };
    enum class What { swap, removal };
    struct Row
    {
        const char* name;
        When when;
        What what;
    };
    const Row rows[] = {
        { "swap while the windows close", When::windowsClosing, What::swap },
        { "removal while the windows close", When::windowsClosing, What::removal },
        { "swap during the first silence frame", When::firstSilence, What::swap },
        { "removal during the first silence frame", When::firstSilence, What::removal },
    };
    std::vector<std::unique_ptr<GroupModel>> removed;   // kept, as the group page keeps a removed group
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        if (controller->setup->groups.size() < 2)
            controller->setup->AddGroup();
        controller->changeGroup (1, false);
        ASSERT_EQ (controller->setup->groups.size(), 2u);
        controller->level().set (-20.0f, false);
        network.clearLog();
        const int before = logger.count (dropped);

        bool delivered = false;
        const auto deliver = [&] {
            if (delivered)
                return;
            delivered = true;
            if (r.what == What::swap)
            {
                ++controller->setupGeneration;   // the swap, as the change's checks see it
                return;
            }
            // The controller thread is stopped: nobody but this thread reads the list.
            auto& groups = controller->setup->groups;
            removed.push_back (std::move (groups.back()));
            groups.pop_back();
            controller->setup->Groups = (int) groups.size();
        };
        if (r.when == When::windowsClosing)
            windows.onClose = deliver;
        else
            network.onBroadcast (0x1F, [&] (sim::SimNetwork&, const sim::Bytes& f) {
                if (f == levelFrame (-120.0f))   // the change's own -130 dB
                    deliver();
            });

        controller->changeGroup (2, false, controller->setupGeneration.load());
        windows.onClose = nullptr;
        network.onBroadcast (0x1F, [] (sim::SimNetwork&, const sim::Bytes&) {});
        ASSERT_TRUE (delivered);

        EXPECT_EQ (controller->setup->Active_Group.load(), 1) << "the opened setup keeps its group";
        if (r.when == When::windowsClosing)
        {
            EXPECT_TRUE (network.sentFrames().empty()) << "nothing silenced, nothing switched";
        }
        else
        {
            const auto gains = levelGains();
            ASSERT_GE (gains.size(), 2u);
            EXPECT_EQ (gains.front(), gainOf (-120.0f));
            EXPECT_EQ (gains.back(), gainOf (-20.0f)) << "the units get the user's level back";
        }
        EXPECT_EQ (MASTER_LEVEL_POSITION.load(), -20.0f);
        EXPECT_EQ (logger.count (dropped), before + (r.what == What::swap ? 1 : 0));

        ASSERT_TRUE (controller->files().WriteSetup (saved.getFullPathName(), false));
        const auto written = volumeWrittenIn (saved);
        EXPECT_EQ (written.getFloatValue(), -20.0f) << "the level the save writes: " << written;
    }
}

// Between a group change's silence and its end the master level stays the
// user's, for everything that reads it (an open keeping the level, the views,
// MIDI's echo, a level step, a measurement's give-back). What the user does
// meanwhile (delivered on another thread at the change's own silence frame,
// the changing thread waiting inside its send, in the level's turn, until
// the other step queues behind that turn) becomes the user's level but
// keeps the units silent while they change group; the change ends with it,
// not with the level it found at its start. A level set is published at its
// door, before its turn; a step has nothing to publish before its turn.
TEST_F (UserLevel, AGroupChangeKeepsTheUsersLevelThroughItsSilenceAndEndsWithALevelSetMeanwhile)
{
    startQuiet();
    controller->setup->AddGroup();
    std::atomic<float> seen { 0.0f }, whileQueued { 0.0f };
    const auto queued = [&] {
        if (controller->level().levelChangesInTurn() < 2)
            return false;
        whileQueued = MASTER_LEVEL_POSITION.load();
        return true;
    };
    struct Row
    {
        const char* name;
        std::function<void()> meanwhile;
        float queued;   // the master level while the other step waits for its turn
        float level, sent;
    };
    const Row rows[] = {
        { "nothing meanwhile", {}, -20.0f, -20.0f, -20.0f },
        { "a knob step", [&] { controller->level().step (1.0f); }, -20.0f, -19.0f, -19.0f },
        { "a key or MIDI step", [&] { controller->level().stepBy (1.0f, false); }, -20.0f, -19.0f, -19.0f },
        { "a level set (slider, MIDI)", [&] { controller->level().set (-40.0f, true); }, -40.0f, -40.0f, -40.0f },
        { "dim on", [&] { controller->level().setDim (true, false); }, -20.0f, -20.0f, -40.0f },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        controller->changeGroup (1, false);
        controller->level().setDim (false, false);
        controller->level().set (-20.0f, false);
        network.clearLog();
        whileQueued = -20.0f;

        // At the change's own silence; the changing thread waits inside its send.
        sim::StepAtBroadcast step (network, r.name, 0x1F, levelFrame (-120.0f),
                                   [&] { seen = MASTER_LEVEL_POSITION.load(); }, r.meanwhile, queued);
        controller->changeGroup (2, false);
        step.finish();
        ASSERT_TRUE (step.wasDelivered());

        EXPECT_EQ (controller->setup->Active_Group.load(), 2);
        EXPECT_EQ (seen.load(), -20.0f) << "the master level during the silence";
        EXPECT_EQ (whileQueued.load(), r.queued) << "the master level while the other step waits for its turn";
        EXPECT_EQ (MASTER_LEVEL_POSITION.load(), r.level);
        EXPECT_EQ (controller->setup->Volume.load(), r.level) << "what a save writes";
        // The other step's own send may follow the change's end (a step's
        // turn may come after it: the end sends the level in effect then,
        // the step its own after it); none may come between the change's
        // silences, and an older level never follows a newer one.
        const auto gains = levelGains();
        const auto silent = [] (uint32_t g) { return g == gainOf (-120.0f) || g == gainOf (-130.0f); };
        ASSERT_GE (gains.size(), 3u);
        EXPECT_EQ (gains[0], gainOf (-120.0f));
        EXPECT_EQ (gains[1], gainOf (-130.0f)) << "the switch's own silence, no level in between";
        bool newest = false;
        for (size_t i = 2; i < gains.size(); ++i)
        {
            newest = newest || gains[i] == gainOf (r.sent);
            EXPECT_TRUE (gains[i] == gainOf (r.sent) || (! newest && gains[i] == gainOf (-20.0f)))
                << "frame " << i << ": after the switch only the user's level, never an older one after a newer";
        }
        EXPECT_EQ (gains.back(), gainOf (r.sent));
        EXPECT_FALSE (silent (gains.back()));
    }
    controller->level().setDim (false, false);
}

// The last setup read again (leaving a page with Cancel: read beside the
// message thread, swapped in, then its level sent beside again) keeps the
// user's level as it is at the swap, within the limit of the setup read. A
// level set between the read and the swap is the one the setup put in place
// holds; one set between the swap and the send is not undone by the send.
// The units, the setup's level (the panel's slider) and a save agree.
TEST_F (UserLevel, ALevelSetWhileTheLastSetupIsReadAgainIsKept)
{
    startQuiet();
    const auto last = home.get().getChildFile ("Last.kvo");
    const auto saved = home.get().getChildFile ("Saved.kvo");
    enum class When { nothing, beforeTheSwap, afterTheSwap };
    struct Row
    {
        const char* name;
        float limitInFile;
        When when;
        float setMeanwhile, expected;
    };
    const Row rows[] = {
        { "nothing meanwhile", 0.0f, When::nothing, 0.0f, -30.0f },
        { "nothing meanwhile, the file's limit below the level", -40.0f, When::nothing, 0.0f, -40.0f },
        { "a level set between the read and the swap", 0.0f, When::beforeTheSwap, -50.0f, -50.0f },
        { "a level above the file's limit set between the read and the swap", -20.0f, When::beforeTheSwap, -10.0f,
          -20.0f },
        { "a level set between the swap and the send", -40.0f, When::afterTheSwap, -50.0f, -50.0f },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        controller->setup->Volume_Max_Limit = 0.0f;
        controller->level().set (-30.0f, false);
        controller->setup->Volume_Max_Limit = r.limitInFile;
        ASSERT_TRUE (controller->files().WriteSetup (last.getFullPathName(), false));
        controller->setup->Volume_Max_Limit = 0.0f;
        network.clearLog();

        auto open = controller->files().loadPreviousBeside (last.getFullPathName(), false);
        ASSERT_EQ (open.outcome, MainController::SetupOpen::Outcome::read);
        if (r.when == When::beforeTheSwap)
            controller->level().set (r.setMeanwhile, false);
        controller->files().swapInSetup (open);
        if (r.when == When::afterTheSwap)
            controller->level().set (r.setMeanwhile, false);
        controller->files().afterLoadPrevious (open);
        controller->files().finishLoadPrevious (open);

        EXPECT_EQ (MASTER_LEVEL_POSITION.load(), r.expected);
        EXPECT_EQ (controller->setup->Volume.load(), r.expected) << "the setup's level, which the panel's slider shows";
        EXPECT_EQ (network.lastMasterGain(), gainOf (r.expected)) << "what the units play";
        ASSERT_TRUE (controller->files().WriteSetup (saved.getFullPathName(), false));
        const auto written = volumeWrittenIn (saved);
        EXPECT_EQ (written.getFloatValue(), r.expected) << "the level a save writes: " << written;
    }
}

// A measurement that starts during a group change (on another thread, at the
// change's own -130 dB, before the change's end) holds the level from then
// on: the change's end sends nothing while it runs, so the units play the
// measurement's level until the measurement gives back the user's level at
// its own end (as MeasurementRun::finish does, its gate still closed).
TEST_F (UserLevel, AGroupChangesEndSendsNothingWhileAMeasurementThatStartedMeanwhileHoldsTheLevel)
{
    startQuiet();
    controller->setup->AddGroup();
    controller->changeGroup (1, false);
    controller->level().set (-20.0f, false);
    network.clearLog();

    constexpr float measured = -10.0f;
    std::atomic<bool> started { false }, release { false }, givingBack { false };
    std::mutex framesLock;
    std::vector<std::pair<sim::Bytes, bool>> whileMeasuring;   // frame, sent by the give-back
    std::thread measurement;
    network.onBroadcast (0x1F, [&] (sim::SimNetwork&, const sim::Bytes& f) {
        if (! started && f == levelFrame (-130.0f))   // the change's own silence
        {
            started = true;
            measurement = std::thread ([&] {
                MeasuringGate::Scope measuring (controller->level().measuringGate);
                controller->level().sendMeasurementLevel (measured);
                const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds (kHangLimitMs);
                while (! release && std::chrono::steady_clock::now() < limit)
                    std::this_thread::yield();
                givingBack = true;
                controller->level().giveBack();
            });
            const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds (kHangLimitMs);
            while (! controller->level().measuringGate.isClosed() && std::chrono::steady_clock::now() < limit)
                std::this_thread::yield();
            return;
        }
        if (controller->level().measuringGate.isClosed())
        {
            std::lock_guard<std::mutex> g (framesLock);
            whileMeasuring.emplace_back (f, givingBack.load());
        }
    });
    controller->changeGroup (2, false);
    release = true;
    if (measurement.joinable())
        measurement.join();
    network.onBroadcast (0x1F, [] (sim::SimNetwork&, const sim::Bytes&) {});
    ASSERT_TRUE (started.load());

    EXPECT_EQ (controller->setup->Active_Group.load(), 2);
    EXPECT_EQ (MASTER_LEVEL_POSITION.load(), -20.0f);
    ASSERT_GE (whileMeasuring.size(), 2u);
    EXPECT_EQ (whileMeasuring.front().first, levelFrame (measured)) << "the measurement's level is the first it sends";
    for (size_t i = 0; i + 1 < whileMeasuring.size(); ++i)
    {
        EXPECT_FALSE (whileMeasuring[i].second);
        EXPECT_TRUE (whileMeasuring[i].first == levelFrame (measured) || whileMeasuring[i].first == levelFrame (-120.0f))
            << "frame " << i << " while the measurement runs: only its level or silence";
    }
    EXPECT_TRUE (whileMeasuring.back().second);
    EXPECT_EQ (whileMeasuring.back().first, levelFrame (-20.0f)) << "the measurement's give-back";
    EXPECT_EQ (levelGains().back(), gainOf (-20.0f));
}

// The rule beneath it, for both holds: a hold that ends while a measurement
// has its own level out sends nothing; one that ends after the measurement
// gave the user's level back (stored only, the hold still held, the gate
// still closed) sends it, so the room is never left silent.
TEST_F (UserLevel, AHoldsEndDuringAMeasurementSendsTheUsersLevelOnlyOnceItWasGivenBack)
{
    startQuiet();
    controller->level().set (-20.0f, false);
    struct Row
    {
        const char* name;
        bool heldLevel, givenBack;
    };
    for (const auto& r : { Row { "silence, measurement's level out", false, false }, Row { "silence, given back", false, true },
                           Row { "held level, measurement's level out", true, false }, Row { "held level, given back", true, true } })
    {
        SCOPED_TRACE (r.name);
        r.heldLevel ? controller->level().holdLevel (-50.0f) : controller->level().holdSilence();
        {
            MeasuringGate::Scope measuring (controller->level().measuringGate);
            controller->level().sendMeasurementLevel (-10.0f);
            if (r.givenBack)
                controller->level().giveBack();
            network.clearLog();
            r.heldLevel ? controller->level().endHeldLevel() : controller->level().endSilence();
            const auto gains = levelGains();
            if (r.givenBack)
            {
                ASSERT_FALSE (gains.empty());
                EXPECT_EQ (gains.back(), gainOf (-20.0f));
            }
            else
                EXPECT_TRUE (gains.empty()) << "nothing into the measurement";
        }
        controller->level().giveBack();   // the give-back, for the next row
        EXPECT_EQ (network.lastMasterGain(), gainOf (-20.0f));
    }
}

// New's reset the same way, through the task thread as File > New runs it,
// its unit reset (`first`) inside the silence: the master level is the
// user's until the new setup is made, whose level is the silence, and a
// level set during the reset does not sound.
TEST_F (UserLevel, NewKeepsTheUsersLevelUntilItsSetupIsMadeAndDoesNotSoundMeanwhile)
{
    startQuiet();
    const AsTheProgramsController programs (*controller);   // the follow-ups run only for it
    for (const bool setMeanwhile : { false, true })
    {
        SCOPED_TRACE (setMeanwhile ? "a level set during the reset" : "nothing meanwhile");
        controller->level().set (-20.0f, false);
        network.clearLog();
        std::atomic<float> seen { 0.0f };
        std::atomic<bool> delivered { false };
        network.onBroadcast (0x1F, [&] (sim::SimNetwork&, const sim::Bytes& f) {
            if (! delivered && f == levelFrame (-120.0f))
            {
                delivered = true;
                seen = MASTER_LEVEL_POSITION.load();
            }
        });
        std::atomic<float> inReset { 0.0f };
        std::atomic<bool> made { false }, finished { false };
        SetupOpening::createNew (
            *controller,
            [&] {
                if (setMeanwhile)
                    controller->level().set (-40.0f, false);
                inReset = MASTER_LEVEL_POSITION.load();
            },
            [&] (bool m, bool) {
                made = m;
                finished = true;
            });
        ASSERT_TRUE (waitFor ([&] { return finished.load() && ! SetupOpening::running (*controller); }));
        network.onBroadcast (0x1F, [] (sim::SimNetwork&, const sim::Bytes&) {});
        ASSERT_TRUE (delivered.load());
        EXPECT_TRUE (made.load());

        EXPECT_EQ (seen.load(), -20.0f) << "the master level at New's silence";
        EXPECT_EQ (inReset.load(), setMeanwhile ? -40.0f : -20.0f) << "the master level during the unit reset";
        EXPECT_EQ (MASTER_LEVEL_POSITION.load(), -130.0f) << "a new setup starts silent";
        for (const auto g : levelGains())
            EXPECT_TRUE (g == gainOf (-120.0f) || g == gainOf (-130.0f)) << "New never sounds";
    }
}

// New's pages left for another setup (the layout page's close reads the last
// setup again; an open from it): New's silence was never the user's level, so
// the level the user had before New comes back, plays, and is what the setup
// keeps and a save writes; a level the user set on New's pages stays theirs.
TEST_F (UserLevel, LeavingNewsPagesPutsBackTheLevelTheUserHadBeforeNew)
{
    startQuiet();
    const AsTheProgramsController programs (*controller);   // the follow-ups run only for it
    const auto last = home.get().getChildFile ("Studio A.kvo");
    const auto other = home.get().getChildFile ("Studio B.kvo");
    const auto saved = home.get().getChildFile ("Saved.kvo");
    controller->level().set (-10.0f, false);
    ASSERT_TRUE (controller->files().WriteSetup (other.getFullPathName(), false));
    enum class Leave { readAgain, open };
    struct Row
    {
        const char* name;
        int news;
        std::optional<float> setOnNewsPage;
        Leave leave;
        float expected;
    };
    const Row rows[] = {
        { "the page closed", 1, {}, Leave::readAgain, -30.0f },
        { "New twice, then the page closed", 2, {}, Leave::readAgain, -30.0f },
        { "a level set on New's page, then the page closed", 1, -50.0f, Leave::readAgain, -50.0f },
        { "the user's own -130 dB on New's page", 1, -130.0f, Leave::readAgain, -130.0f },
        { "another setup opened from New's page", 1, {}, Leave::open, -30.0f },
    };
    const auto run = [&] (auto request) {
        std::atomic<bool> finished { false };
        request ([&finished] { finished = true; });
        return waitFor ([&] { return finished.load() && ! SetupOpening::running (*controller); });
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        controller->level().set (-30.0f, false);
        ASSERT_TRUE (controller->files().WriteSetup (last.getFullPathName(), false));
        ASSERT_TRUE (run ([&] (auto done) {
            SetupOpening::open (*controller, last.getFullPathName(),
                                [done] (const MainController::SetupOpen&, bool) { done(); });
        }));
        ASSERT_EQ (MASTER_LEVEL_POSITION.load(), -30.0f);
        for (int i = 0; i < r.news; ++i)
            ASSERT_TRUE (run ([&] (auto done) { SetupOpening::createNew (*controller, {}, [done] (bool, bool) { done(); }); }));
        ASSERT_EQ (MASTER_LEVEL_POSITION.load(), -130.0f) << "a new setup starts silent";
        if (r.setOnNewsPage.has_value())
            controller->level().set (*r.setOnNewsPage, false);
        network.clearLog();

        if (r.leave == Leave::readAgain)
        {
            ASSERT_TRUE (run ([&] (auto done) {
                SetupOpening::loadPrevious (*controller, [done] (const MainController::SetupOpen&, bool) { done(); });
            }));
        }
        else
        {
            ASSERT_TRUE (run ([&] (auto done) {
                SetupOpening::open (*controller, other.getFullPathName(),
                                    [done] (const MainController::SetupOpen&, bool) { done(); });
            }));
        }

        EXPECT_EQ (MASTER_LEVEL_POSITION.load(), r.expected) << "the level the main page shows";
        EXPECT_EQ (controller->setup->Volume.load(), r.expected) << "the setup's level";
        if (r.expected != -130.0f)
        {
            EXPECT_EQ (network.lastMasterGain(), gainOf (r.expected)) << "what the units play";
        }
        ASSERT_TRUE (controller->files().WriteSetup (saved.getFullPathName(), false));
        const auto written = volumeWrittenIn (saved);
        EXPECT_EQ (written.getFloatValue(), r.expected) << "the level a save (the quit's) writes: " << written;
    }
}

// ======================================================================
// Two sources at once, and a level not the user's left flagged
// ======================================================================

// Two sources at once (the slider or MIDI on the message thread, the knob on
// the controller's): the second is delivered on a thread of its own when
// the first stores its value in the setup (after its send) or looks whether
// the network is made (before its send: a mute's or dim's give-back of the
// level), and the first waits there until the second has finished or
// queues behind its turn.
// What the setup keeps (what a save writes and the next start opens with)
// and what is published (the views, MIDI, the next step) must be the value
// of the last frame the units got, the second source's.
TEST (LevelOwnerTwoSources, TheSetupAndThePublishedValueFollowTheLastSend)
{
    struct Row
    {
        const char* name;
        float level;
        bool muted, dimmed;   // before the two sources
        std::function<void (LevelOwner&)> first, second;
        FakeLevelTarget::At at;   // where the second is delivered
        float sent;           // the second source's frame
    };
    using At = FakeLevelTarget::At;
    const Row rows[] = {
        // The setup at -24.5 would open the next start 40 dB louder than what played.
        { "two levels", -20.0f, false, false, [] (LevelOwner& o) { o.set (-24.5f, false); },
          [] (LevelOwner& o) { o.set (-64.5f, false); }, At::store, -64.5f },
        { "a knob step and a level", -20.0f, false, false, [] (LevelOwner& o) { o.step (1.0f); },
          [] (LevelOwner& o) { o.set (-60.0f, false); }, At::store, -60.0f },
        { "unmute, then mute", -20.0f, true, false, [] (LevelOwner& o) { o.setMute (false, false); },
          [] (LevelOwner& o) { o.setMute (true, false); }, At::store, -120.0f },
        { "mute, then unmute", -20.0f, false, false, [] (LevelOwner& o) { o.setMute (true, false); },
          [] (LevelOwner& o) { o.setMute (false, false); }, At::store, -20.0f },
        { "undim, then dim", -20.0f, false, true, [] (LevelOwner& o) { o.setDim (false, false); },
          [] (LevelOwner& o) { o.setDim (true, false); }, At::store, -40.0f },
        // The dim's give-back must not send (and publish) the level it found
        // before the level set meanwhile: 40 dB above it.
        { "dim, and a level at its give-back", -20.0f, false, false, [] (LevelOwner& o) { o.setDim (true, false); },
          [] (LevelOwner& o) { o.set (-60.0f, false); }, At::networkCheck, -80.0f },
        { "mute, and a level at its give-back", -20.0f, true, false, [] (LevelOwner& o) { o.setMute (false, false); },
          [] (LevelOwner& o) { o.set (-60.0f, false); }, At::networkCheck, -60.0f },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        FakeLevelTarget target;
        RecordingMidiEcho midi;
        LevelOwner owner (target, midi, nullptr);
        MASTER_LEVEL_POSITION = r.level;
        MUTED = r.muted;
        DIMMED = r.dimmed;
        target.storeLevel (r.level);
        target.storeMute (r.muted);
        target.storeDim (r.dimmed);

        std::thread other;
        std::atomic<bool> delivered { false }, otherDone { false };
        target.setHook (r.at, [&] {
            delivered = true;
            other = std::thread ([&] {
                r.second (owner);
                otherDone = true;
            });
            const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds (kHangLimitMs);
            while (! otherDone && owner.levelChangesInTurn() < 2 && std::chrono::steady_clock::now() < limit)
                std::this_thread::yield();
        });
        r.first (owner);
        if (other.joinable())
            other.join();
        ASSERT_TRUE (delivered.load());

        const auto sent = target.sent();
        ASSERT_FALSE (sent.empty());
        EXPECT_EQ (sent.back(), r.sent) << "the units got the second source's frame last";
        const auto setup = target.setup();
        EXPECT_EQ (setup.volume, MASTER_LEVEL_POSITION.load()) << "the setup's level is the published one";
        EXPECT_EQ (setup.mute, MUTED.load()) << "the setup's mute is the published one";
        EXPECT_EQ (setup.dim, DIMMED.load()) << "the setup's dim is the published one";
        // What the units play, from what is published and stored.
        const float playing = setup.mute ? -120.0f : (setup.dim ? setup.volume - 20.0f : setup.volume);
        EXPECT_EQ (playing, sent.back()) << "what the next start opens with is what played";
    }
    MUTED = false;
    DIMMED = false;
}

// A relative change (the knob's step, a key's or MIDI's step, the level kept
// after a group change) and a level set by another source at once, the set
// delivered at a chosen moment of the relative change: while it waits for its
// turn (behind a third source's turn), inside its turn before it publishes
// (at its read of the setup's limit), and after it published (at its store).
// The change is worked out from the level in effect in its turn, so a set
// before that is stepped from (or kept), and one after it stands; an older
// level never comes back. A set is published at its door, while it still
// waits for its turn.
TEST (LevelOwnerTwoSources, ARelativeChangeIsWorkedOutInItsTurnFromTheLevelInEffectThen)
{
    enum class When
    {
        beforeItsTurn,
        beforeItPublishes,
        afterItPublished
    };
    struct Change
    {
        const char* name;
        std::function<void (LevelOwner&)> act;
        float by;
    };
    const Change changes[] = {
        { "a knob step", [] (LevelOwner& o) { o.step (1.0f); }, 1.0f },
        { "a key or MIDI step", [] (LevelOwner& o) { o.stepBy (1.0f, false); }, 1.0f },
        { "the level kept after a group change", [] (LevelOwner& o) { o.keepAfterGroupChange (false); }, 0.0f },
    };
    constexpr float start = -30.0f, setMeanwhile = -60.0f;
    for (const auto& c : changes)
        for (const When when : { When::beforeItsTurn, When::beforeItPublishes, When::afterItPublished })
        {
            SCOPED_TRACE (std::string (c.name) + (when == When::beforeItsTurn       ? ", set before its turn"
                                                  : when == When::beforeItPublishes ? ", set before it publishes"
                                                                                    : ", set after it published"));
            FakeLevelTarget target;
            RecordingMidiEcho midi;
            LevelOwner owner (target, midi, nullptr);
            MASTER_LEVEL_POSITION = start;
            target.storeLevel (start);

            std::thread changing, setting;
            std::atomic<bool> delivered { false }, setDone { false };
            std::atomic<float> publishedWhileQueued { 0.0f };
            const auto deliverSet = [&] {
                delivered = true;
                setting = std::thread ([&] {
                    owner.set (setMeanwhile, false);
                    setDone = true;
                });
            };
            if (when == When::beforeItsTurn)
            {
                // A third source holds the turn while the change, then the set, queue behind it.
                target.setHook (FakeLevelTarget::At::store, [&] {
                    changing = std::thread ([&] { c.act (owner); });
                    waitWithin ([&] { return owner.levelChangesInTurn() >= 2; }, "the change queued");
                    deliverSet();
                    waitWithin ([&] { return owner.levelChangesInTurn() >= 3; }, "the set queued");
                    publishedWhileQueued = MASTER_LEVEL_POSITION.load();
                });
                owner.set (start, false);
            }
            else
            {
                target.setHook (when == When::beforeItPublishes ? FakeLevelTarget::At::limit : FakeLevelTarget::At::store, [&] {
                    deliverSet();
                    waitWithin ([&] { return setDone || owner.levelChangesInTurn() >= 2; }, "the set");
                });
                c.act (owner);
            }
            if (changing.joinable())
                changing.join();
            if (setting.joinable())
                setting.join();
            ASSERT_TRUE (delivered.load());

            if (when == When::beforeItsTurn)
            {
                EXPECT_EQ (publishedWhileQueued.load(), setMeanwhile) << "a set is published at its door";
            }
            const float expected = when == When::afterItPublished ? setMeanwhile : setMeanwhile + c.by;
            EXPECT_EQ (MASTER_LEVEL_POSITION.load(), expected);
            EXPECT_EQ (target.setup().volume, expected) << "what a save writes";
            const auto sent = target.sent();
            ASSERT_FALSE (sent.empty());
            EXPECT_EQ (sent.back(), expected) << "what the units play";
        }
}

// Two bypass requests at once (the main panel's click on the task thread,
// the knob's long press on the controller thread, MIDI or the tray on the
// message thread): the second is delivered on a thread of its own when the
// first stores its bypass in the group (its frames already out), and the
// first waits there until the second has finished or queues behind its turn.
// Each request is applied, sent and stored as one step in its turn, so the
// group stores the bypass in effect, which the units' last frames carry; a
// turn-over is worked out from the bypass in effect at its turn.
TEST (LevelOwnerTwoSources, ABypassIsStoredInItsTurnAsItTakesEffect)
{
    struct Row
    {
        const char* name;
        bool before;
        std::function<void (LevelOwner&)> first, second;
        bool expected;
    };
    const auto set = [] (bool b) { return [b] (LevelOwner& o) { o.setBypass (b); }; };
    const auto turnOver = [] (LevelOwner& o) { o.toggleBypass(); };
    const Row rows[] = {
        { "a click, then a long press", false, set (true), turnOver, false },
        { "a long press, then a click", false, turnOver, set (false), false },
        { "a click, then MIDI", false, set (true), set (false), false },
        { "MIDI, then a click", true, set (false), set (true), true },
        { "two long presses", false, turnOver, turnOver, false },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        FakeLevelTarget target;
        RecordingMidiEcho midi;
        LevelOwner owner (target, midi, nullptr);
        MASTER_LEVEL_POSITION = -20.0f;
        BM_BYPASSED = r.before;
        bool unused = false;
        target.storeBypass (r.before, std::nullopt, unused);

        std::thread other;
        std::atomic<bool> delivered { false }, otherDone { false };
        target.setHook (FakeLevelTarget::At::store, [&] {
            delivered = true;
            other = std::thread ([&] {
                r.second (owner);
                otherDone = true;
            });
            waitWithin ([&] { return otherDone || owner.bypassesInTurn() >= 2; }, "the second request");
        });
        r.first (owner);
        if (other.joinable())
            other.join();
        ASSERT_TRUE (delivered.load());

        EXPECT_EQ (BM_BYPASSED.load(), r.expected) << "in effect";
        EXPECT_EQ (target.setup().bypass, r.expected) << "what the group stores";
        const auto frames = target.sentBypasses();
        ASSERT_EQ (frames.size(), 2u);
        EXPECT_EQ (frames.back(), r.expected) << "what the units got last";
        const auto read = owner.readBypass();
        EXPECT_TRUE (read.settled);
        EXPECT_EQ (read.inEffect, r.expected);
    }
    BM_BYPASSED = false;
}

// A bypass request made in group 1 meets group 2 in place at its store (the
// group change delivered there): it is dropped, group 2's stored bypass is
// put in effect and at the units, and the state read is settled; group 2
// never stores what was asked in group 1.
TEST (LevelOwnerTwoSources, ABypassLandsInTheGroupActiveAtItsStoreOrIsDroppedForAnotherSetup)
{
    enum AtStore { nothing, group2ComesIn, anotherSetupComesIn };
    struct Row
    {
        const char* name;
        std::function<bool (LevelOwner&)> ask;
        AtStore atStore;
        bool group2Stores;
        bool applied, inEffect, group1After, group2After;
    };
    const BypassOrigin made { 0 };
    const Row rows[] = {
        { "a set, no change", [&] (LevelOwner& o) { return o.setBypass (true, made); }, nothing, false, true, true,
          true, false },
        { "a set, group 2 in place at its store", [&] (LevelOwner& o) { return o.setBypass (true, made); },
          group2ComesIn, false, true, true, false, true },
        { "a turn-over, group 2 in place at its store", [&] (LevelOwner& o) { return o.toggleBypass (made); },
          group2ComesIn, false, true, true, false, true },
        { "a set off, another setup at its store whose group stores the bypass",
          [&] (LevelOwner& o) { return o.setBypass (false, made); }, anotherSetupComesIn, true, false, true, false,
          true },
        { "a turn-over, another setup at its store", [&] (LevelOwner& o) { return o.toggleBypass (made); },
          anotherSetupComesIn, false, false, false, false, false },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        FakeLevelTarget target;
        RecordingMidiEcho midi;
        LevelOwner owner (target, midi, nullptr);
        MASTER_LEVEL_POSITION = -20.0f;
        BM_BYPASSED = false;
        bool unused = false;
        target.changeGroup (2);
        target.storeBypass (r.group2Stores, std::nullopt, unused);
        target.changeGroup (1);

        if (r.atStore == group2ComesIn)
            target.setHook (FakeLevelTarget::At::store, [&] { target.changeGroup (2); });
        else if (r.atStore == anotherSetupComesIn)
            target.setHook (FakeLevelTarget::At::store, [&] {
                // The other setup's active group is the second here.
                target.changeGroup (2);
                target.swapSetup();
            });
        EXPECT_EQ (r.ask (owner), r.applied);

        EXPECT_EQ (BM_BYPASSED.load(), r.inEffect) << "in effect";
        EXPECT_EQ (target.storedBypassOf (1), r.group1After) << "group 1";
        EXPECT_EQ (target.storedBypassOf (2), r.group2After) << "group 2";
        const auto frames = target.sentBypasses();
        ASSERT_FALSE (frames.empty());
        EXPECT_EQ (frames.back(), r.inEffect) << "what the units got last";
        const auto read = owner.readBypass();
        EXPECT_TRUE (read.settled);
        EXPECT_EQ (read.inEffect, r.inEffect);
    }
    BM_BYPASSED = false;
}

// A group switch's -130 dB is not the user's level; the change's end sends
// the user's (or a held) level again. A measurement that closes its gate
// afterwards holds the level only from its own first frame: a hold that
// ends before it sends the user's level, not nothing (which left the room
// silent, or at a held identify level whose tone was already off).
TEST_F (UserLevel, AHoldsEndAfterAGroupChangeAndBeforeAMeasurementsFirstFrameSendsTheUsersLevel)
{
    startQuiet();
    controller->setup->AddGroup();
    controller->changeGroup (1, false);
    controller->level().set (-20.0f, false);
    for (const bool heldLevel : { false, true })
    {
        SCOPED_TRACE (heldLevel ? "a held level over the change" : "a silence after the change");
        if (heldLevel)
            controller->level().holdLevel (-50.0f);
        controller->changeGroup (heldLevel ? 1 : 2, false);
        ASSERT_EQ (network.lastMasterGain(), gainOf (heldLevel ? -50.0f : -20.0f)) << "the change's end";
        if (! heldLevel)
            controller->level().holdSilence();
        {
            MeasuringGate::Scope measuring (controller->level().measuringGate);
            network.clearLog();
            heldLevel ? controller->level().endHeldLevel() : controller->level().endSilence();
            const auto gains = levelGains();
            EXPECT_EQ (gains, std::vector<uint32_t> { gainOf (-20.0f) }) << "the hold's end sends the user's level";
        }
        controller->level().giveBack();   // as a measurement ends, for the next row
    }
}

// Every kind of swap of the setup (an open, an import, New, the last setup
// read again) puts the new setup in place in a turn of the level lock, the
// level in effect stored in it, and takes the presets' copy again:
// - a level set from another thread before the swap is the level of the setup
//   put in place (what a save writes), not the file's or a new setup's own;
// - a level set from another thread during the swap: a third source holds the
//   level's turn (at its frame) while the swap begins; once the swap waits for
//   that turn (or has ended), the set starts on a thread of its own and, as
//   the swap replaces the setup, its door reads the setup's limit (the
//   race-checked build sees a read of the setup's pointer outside a lock);
// right after the swap, with a poll step holding the controller's lock, a
// press reads the presets of the setup put in place.
TEST_F (UserLevel, ALevelSetFromAnotherThreadAroundEachKindOfSwapIsTheLevelOfTheSetupPutInPlace)
{
    startQuiet();
    auto& level = controller->level();
    constexpr float fileLevel = -10.0f, filePreset2 = -33.0f, ownPreset2 = -44.0f, setMeanwhile = -60.0f;
    const auto setPreset2 = [&] (float dB) {
        MainController::PresetsWrite w (*controller);
        controller->setup->activeGroup()->VolumePreset2 = dB;
    };
    level.set (fileLevel, false);
    setPreset2 (filePreset2);
    const auto saved = home.get().getChildFile ("Other.kvo");
    ASSERT_TRUE (controller->files().WriteSetup (saved.getFullPathName(), false));
    const auto savedText = saved.loadFileAsString();
    ASSERT_TRUE (savedText.contains ("Magic: RNX4_v2"));

    enum class Kind { open, import, newSetup, readAgain };
    const std::pair<Kind, const char*> kinds[] = { { Kind::open, "an open" },
                                                    { Kind::import, "an import" },
                                                    { Kind::newSetup, "New" },
                                                    { Kind::readAgain, "the last setup read again" } };
    int imports = 0;
    for (const auto& [kind, name] : kinds)
        for (const bool during : { false, true })
        {
            SCOPED_TRACE (std::string (name) + (during ? ", a level set during the swap" : ", a level set before it"));
            level.set (-30.0f, false);
            setPreset2 (ownPreset2);
            MainController::SetupOpen open;
            MainController::SetupImport import;
            switch (kind)
            {
                case Kind::open: open = controller->files().readSetupBeside (saved.getFullPathName()); break;
                case Kind::import:
                {
                    const auto previous = home.get().getChildFile ("Previous" + juce::String (++imports) + ".kvo");
                    ASSERT_TRUE (previous.replaceWithText (savedText.replace ("Magic: RNX4_v2", "Magic: RNXv3_1")));
                    open = controller->files().readSetupBeside (previous.getFullPathName());
                    break;
                }
                case Kind::newSetup: ASSERT_TRUE (controller->prepareNewSetupBeside()); break;
                case Kind::readAgain: open = controller->files().loadPreviousBeside (saved.getFullPathName(), false); break;
            }
            if (kind != Kind::newSetup)
            {
                ASSERT_EQ (open.outcome, MainController::SetupOpen::Outcome::read);
            }
            const auto swap = [&] {
                switch (kind)
                {
                    case Kind::open:
                        controller->files().swapInSetup (open);
                        controller->sendLevelKeptAcrossSwap (open);
                        break;
                    case Kind::import: controller->files().swapInImport (open, import); break;
                    case Kind::newSetup: controller->swapInNewSetup(); break;
                    case Kind::readAgain: controller->files().swapInSetup (open); break;
                }
            };

            float presetRead = 0.0f;
            if (! during)
            {
                std::thread ([&] { level.set (setMeanwhile, false); }).join();
                swap();
                // Nothing has sent a level since the swap: the copy is the swap's.
                HeldLock poll (controller->controllerMutex);
                const auto presets = controller->levelPresets();
                ASSERT_TRUE (presets.has_value());
                presetRead = presets->preset2;
                ASSERT_TRUE (poll.release()) << "the press waited for the poll step";
            }
            else
            {
                std::thread swapping, setting;
                std::atomic<bool> delivered { false }, swapped { false };
                network.onBroadcast (0x1F, [&] (sim::SimNetwork&, const sim::Bytes& f) {
                    if (delivered || f != levelFrame (-35.0f))
                        return;
                    delivered = true;
                    const unsigned before = controller->setupGeneration.load();
                    swapping = std::thread ([&] {
                        swap();
                        swapped = true;
                    });
                    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds (kHangLimitMs);
                    while (! swapped && level.levelChangesInTurn() < 2)
                    {
                        if (std::chrono::steady_clock::now() >= limit)
                        {
                            ADD_FAILURE() << "the swap neither waited for the turn nor ended within " << kHangLimitMs << " ms";
                            break;
                        }
                        std::this_thread::yield();
                    }
                    // From the moment the swap replaces the setup, with nothing
                    // that orders the two threads (a relaxed read): the set's
                    // door reads the setup's limit as the swap puts the new
                    // setup in place.
                    setting = std::thread ([&, before] {
                        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (kHangLimitMs);
                        while (controller->setupGeneration.load (std::memory_order_relaxed) == before
                               && std::chrono::steady_clock::now() < until)
                            std::this_thread::yield();
                        level.set (setMeanwhile, false);
                    });
                });
                std::thread holder ([&] { level.set (-35.0f, false); });
                holder.join();
                if (swapping.joinable())
                    swapping.join();
                if (setting.joinable())
                    setting.join();
                network.onBroadcast (0x1F, [] (sim::SimNetwork&, const sim::Bytes&) {});
                ASSERT_TRUE (delivered.load());
                ASSERT_TRUE (swapped.load());
                presetRead = controller->levelPresets()->preset2;
            }

            switch (kind)
            {
                case Kind::open: controller->files().finishSetupOpen (open); break;
                case Kind::import:
                    controller->files().storeImportBeside (import);
                    EXPECT_EQ (controller->files().finishImport (import), MainController::ImportResult::imported);
                    break;
                case Kind::newSetup:
                    controller->afterNewSetup();
                    controller->files().finishNewSetup (true);
                    break;
                case Kind::readAgain:
                    controller->files().afterLoadPrevious (open);
                    controller->files().finishLoadPrevious (open);
                    break;
            }
            messageLoop.dispatch (20);

            float volume = 0.0f, preset2 = 0.0f;
            {
                std::lock_guard<std::mutex> g (controller->controllerMutex);
                volume = controller->setup->Volume.load();
                preset2 = controller->setup->activeGroup()->VolumePreset2;
            }
            EXPECT_EQ (MASTER_LEVEL_POSITION.load(), setMeanwhile);
            EXPECT_EQ (volume, setMeanwhile) << "the level of the setup put in place, which a save writes";
            EXPECT_EQ (network.lastMasterGain(), gainOf (setMeanwhile)) << "what the units play";
            EXPECT_EQ (presetRead, preset2) << "the preset a press plays";
            if (kind != Kind::newSetup)
            {
                EXPECT_EQ (preset2, filePreset2);
            }
        }
}
