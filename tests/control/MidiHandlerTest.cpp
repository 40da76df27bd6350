#include "MidiFixture.h"

#include "StepAtBroadcast.h"
#include "control/MidiMessageText.h"
#include "control/UsbKnobSwitch.h"

#include <cmath>
#include <future>
#include <limits>
#include <optional>

// Control changes from the MIDI device: what each does to the level state,
// the units and the active group, and what goes back to the device.
class MidiControl : public MidiFixture
{
protected:
    void SetUp() override
    {
        MidiFixture::SetUp();
        startWithMidi (3);
        if (HasFatalFailure())
            return;
        // Mute, the preset levels and the groups report back (Toggle); dim does not (Momentary).
        settings->setValue ("muteMessageType", juce::var (0));
        settings->setValue ("activatePresetLevel1MessageType", juce::var (0));
        settings->setValue ("activatePresetLevel2MessageType", juce::var (0));
        for (int g = 1; g <= 10; ++g)
            settings->setValue ("activateGroup" + juce::String (g) + "MessageType", juce::var (0));
        settle();
        auto& group = *controller->setup->activeGroup();
        group.VolumePreset1 = -40.0f;
        group.VolumePreset2 = -50.0f;
    }

    void resetState (float level, bool muted, bool dimmed)
    {
        if (controller->setup->Active_Group != 1)
            controller->changeGroup (1, true);
        BM_BYPASSED = false;
        controller->level().setMute (muted, true);
        controller->level().setDim (dimmed, true);
        controller->level().set (level, true);
        settle();
        settle();   // and the change messages that posted
        network.clearLog();
        ports.clearSent();
    }

    static std::vector<std::pair<int, int>> groupsOffExcept (int n)
    {
        std::vector<std::pair<int, int>> out;
        for (int g = 1; g <= 10; ++g)
            if (g != n)
                out.push_back ({ 30 + g, 0 });
        return out;
    }
};

TEST_F (MidiControl, EachFunctionActsOnTheSystemAndReportsBack)
{
    const float none = std::numeric_limits<float>::quiet_NaN();
    using Feedback = std::vector<std::pair<int, int>>;
    const Feedback presetsOff { { 25, 0 }, { 26, 0 } };
    // The kept level is set again, then the keys show the group in effect.
    Feedback groupThree { { 25, 0 }, { 26, 0 } };
    for (auto p : groupsOffExcept (3))
        groupThree.push_back (p);
    groupThree.push_back ({ 33, 127 });
    // A group the setup lacks: its key goes dark again, the active group's lights.
    Feedback groupFive;
    for (auto p : groupsOffExcept (1))
        groupFive.push_back (p);
    groupFive.push_back ({ 31, 127 });

    struct Case
    {
        const char* what;
        float startLevel;
        bool startMuted, startDimmed;
        int number, value, channel;
        float level;        // master level afterwards
        float sent;         // last level frame on the network; NaN: none sent
        bool muted, dimmed;
        int group;          // active group afterwards
        Feedback back;      // control changes to the device
        const char* announced;   // what the panel hears: Volume, Mute, Dim, Group, Bypass
        bool measuring = false;  // a measurement runs meanwhile
    };
    const Case cases[] {
        { "volume 127 is 0 dB", -30, false, false, 20, 127, 1, 0, 0, false, false, 1, presetsOff, "V" },
        { "volume 1 is -126 dB", -30, false, false, 20, 1, 1, -126, -120, false, false, 1, presetsOff, "V" },
        { "volume 0 is -130 dB", -30, false, false, 20, 0, 1, -130, -120, false, false, 1, presetsOff, "V" },
        { "toggle mute on", -30, false, false, 23, 127, 1, -30, -120, true, false, 1, { { 23, 127 } }, "VM" },
        { "toggle mute off whatever the state", -30, true, false, 23, 0, 1, -30, -30, false, false, 1, { { 23, 0 } }, "VM" },
        { "toggle mute on stays on", -30, true, false, 23, 127, 1, -30, -120, true, false, 1, { { 23, 127 } }, "VM" },
        { "momentary dim press flips", -30, false, false, 24, 127, 1, -30, -50, false, true, 1, {}, "D" },
        { "momentary dim release does nothing", -30, false, true, 24, 0, 1, -30, none, false, true, 1, {}, "" },
        { "volume up by the step", -30, false, false, 21, 64, 1, -29.5f, -29.5f, false, false, 1, presetsOff, "V" },
        { "volume up release does nothing", -30, false, false, 21, 0, 1, -30, none, false, false, 1, {}, "" },
        { "volume down onto preset 1 lights it", -39.5f, false, false, 22, 127, 1, -40, -40, false, false, 1,
          { { 25, 127 }, { 26, 0 }, { 25, 127 } }, "V" },
        { "preset level 2", -30, false, false, 26, 127, 1, -50, -50, false, false, 1,
          { { 25, 0 }, { 26, 127 }, { 20, 77 }, { 25, 0 }, { 26, 127 } }, "V" },
        { "preset release only reports", -30, false, false, 25, 0, 1, -30, none, false, false, 1,
          { { 20, 97 }, { 25, 0 }, { 26, 0 } }, "" },
        { "group by value", -30, false, false, 30, 2, 1, -30, -30, false, false, 2, {}, "G" },
        { "group by value 0 does nothing", -30, false, false, 30, 0, 1, -30, none, false, false, 1, {}, "" },
        { "group by value beyond the groups", -30, false, false, 30, 4, 1, -30, none, false, false, 1, {}, "" },
        { "group 3 on release too", -30, false, false, 33, 0, 1, -30, -30, false, false, 3, groupThree, "VG" },
        { "group 5 does not exist: the keys show group 1", -30, false, false, 35, 127, 1, -30, none, false,
          false, 1, groupFive, "" },
        { "bass-management bypass without bass management: the views shown the bypass in effect", -30, false,
          false, 27, 127, 1, -30, none, false, false, 1, {}, "B" },
        { "another channel is only logged", -30, false, false, 20, 127, 2, -30, none, false, false, 1, {}, "" },
        { "an unmapped number is only logged", -30, false, false, 99, 127, 1, -30, none, false, false, 1, {}, "" },
        { "volume during a measurement is refused: the fader is told the level that stays", -30, false, false, 20,
          117, 1, -30, none, false, false, 1, { { 20, 97 }, { 25, 0 }, { 26, 0 } }, "V", true },
    };

    ChangeCounter volume (controller->level().volumeBroadcaster), mute (controller->level().muteBroadcaster),
        dim (controller->level().dimBroadcaster), groups (controller->groupBroadcaster),
        bypass (controller->level().bypassBroadcaster);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        resetState (c.startLevel, c.startMuted, c.startDimmed);
        for (auto* counter : { &volume, &mute, &dim, &groups, &bypass })
            counter->reset();
        std::optional<MeasuringGate::Scope> measurement;
        if (c.measuring)
            measurement.emplace (controller->level().measuringGate);
        controlChange (c.number, c.value, c.channel);
        settle();   // the change messages the handling posted

        const juce::String announced (c.announced);
        EXPECT_EQ (volume.calls() > 0, announced.contains ("V"));
        EXPECT_EQ (mute.calls() > 0, announced.contains ("M"));
        EXPECT_EQ (dim.calls() > 0, announced.contains ("D"));
        EXPECT_EQ (groups.calls() > 0, announced.contains ("G"));
        EXPECT_EQ (bypass.calls() > 0, announced.contains ("B"));

        EXPECT_EQ (MASTER_LEVEL_POSITION.load(), c.level);
        if (std::isnan (c.sent))
            EXPECT_TRUE (levelGains().empty());
        else
            EXPECT_EQ (lastLevelGain(), gainOf (c.sent));
        EXPECT_EQ (MUTED.load(), c.muted);
        EXPECT_EQ (DIMMED.load(), c.dimmed);
        EXPECT_FALSE (BM_BYPASSED.load());
        EXPECT_EQ (controller->setup->Active_Group, c.group);
        EXPECT_EQ (feedback(), c.back);
    }
}

// A group key sends every unit's settings: that runs on the program's task
// thread, never on the message thread, and the level kept is the one the user
// has when the change ends: one set from the device while the change waits,
// or during its silence (delivered at the change's own silence frame, the
// changing thread waiting inside its send), is not undone.
TEST_F (MidiControl, AGroupKeyChangesTheGroupBesideTheMessageThread)
{
    const auto g = gainOf (-120.0f);
    const sim::Bytes silence { 0xFF, 0x1F, (uint8_t) (g >> 16), (uint8_t) (g >> 8), (uint8_t) g };
    for (const bool duringItsSilence : { false, true })
    {
        SCOPED_TRACE (duringItsSilence ? "a level set during the change's silence" : "a level set while the change waits");
        resetState (-30, false, false);
        std::promise<void> release;
        auto gate = release.get_future().share();
        ControllerTasks::shared().post ([gate] { gate.wait(); });

        const auto levelFromTheDevice = [this] { ASSERT_TRUE (ports.controlChange (kIn, 1, 20, 87)); };   // -40 dB
        sim::StepAtBroadcast step (network, "the device's level at the change's silence", 0x1F, silence, {},
                                   duringItsSilence ? std::function<void()> (levelFromTheDevice) : nullptr,
                                   [] { return MASTER_LEVEL_POSITION.load() == -40.0f; });
        ASSERT_TRUE (ports.controlChange (kIn, 1, 33, 127));   // group 3
        if (! duringItsSilence)
            levelFromTheDevice();
        settleMessages();
        EXPECT_EQ (controller->setup->Active_Group, 1) << "nothing of the change ran on the message thread";
        EXPECT_EQ (MASTER_LEVEL_POSITION.load(), duringItsSilence ? -30.0f : -40.0f);

        release.set_value();
        settle();
        step.finish();
        ASSERT_TRUE (step.wasDelivered()) << "the change went through its silence";
        settle();
        EXPECT_EQ (controller->setup->Active_Group, 3);
        EXPECT_EQ (MASTER_LEVEL_POSITION.load(), -40.0f) << "the level set meanwhile stays";
        EXPECT_EQ (lastLevelGain(), gainOf (-40.0f));
    }
}

TEST_F (MidiControl, ControllerStateChangesReachTheDevice)
{
    settings->setValue ("dimMessageType", juce::var (0));
    settings->setValue ("bmBypassMessageType", juce::var (0));
    settings->setValue ("midiChannel", 3);
    settle();
    resetState (-30, false, false);

    // Changes made elsewhere (panel, knob, adapter) report without notifying;
    // the group change puts group 2's own states (all off) in effect.
    controller->level().setMute (true, false);
    controller->level().setDim (true, false);
    controller->setBypassBM (true);
    controller->changeGroup (2, false);
    controller->level().set (-35.0f, false);
    EXPECT_EQ (feedback (0xB2),
               (std::vector<std::pair<int, int>> { { 23, 127 }, { 24, 127 }, { 27, 127 }, { 23, 0 }, { 24, 0 }, { 27, 0 },
                                                   { 31, 0 }, { 33, 0 }, { 34, 0 }, { 35, 0 }, { 36, 0 }, { 37, 0 },
                                                   { 38, 0 }, { 39, 0 }, { 40, 0 }, { 32, 127 },
                                                   { 20, 92 }, { 25, 0 }, { 26, 0 }, { 25, 0 }, { 26, 0 } }));
    controller->setBypassBM (false);
}

TEST_F (MidiControl, VolumeFeedbackAndTheWholeState)
{
    struct Level
    {
        float dB;
        int value;
    };
    for (auto l : { Level { 0, 127 }, Level { -0.5f, 126 }, Level { -126, 1 }, Level { -126.5f, 0 }, Level { -130, 0 } })
    {
        MASTER_LEVEL_POSITION = l.dB;
        ports.clearSent();
        handler->syncVolumeToMidi();
        ASSERT_FALSE (feedback().empty());
        EXPECT_EQ (feedback().front(), std::make_pair (20, l.value)) << l.dB;
    }

    // Both presets at the level: only preset 1 lights. The whole state sends
    // the presets twice and never the dim state.
    auto& group = *controller->setup->activeGroup();
    group.VolumePreset2 = -40.0f;
    resetState (-40, true, true);
    handler->syncAll();
    auto expected = groupsOffExcept (1);
    expected.push_back ({ 31, 127 });
    for (auto p : std::vector<std::pair<int, int>> { { 25, 127 }, { 26, 0 }, { 23, 127 }, { 20, 87 }, { 25, 127 }, { 26, 0 } })
        expected.push_back (p);
    EXPECT_EQ (feedback(), expected);
}

TEST_F (MidiControl, ChannelOutsideTheRangeMatchesNothingAndReportsOnTheNearestChannel)
{
    for (auto channel : { std::make_pair (0, 0xB0), std::make_pair (17, 0xBF) })
    {
        settings->setValue ("midiChannel", channel.first);
        settle();
        resetState (-30, false, false);
        for (int c = 1; c <= 16; ++c)
            controlChange (20, 127, c);
        EXPECT_EQ (MASTER_LEVEL_POSITION.load(), -30.0f);
        handler->syncVolumeToMidi();
        EXPECT_EQ (ports.sent (kOut).front()[0], channel.second);
    }
}

TEST_F (MidiControl, TheFirstEnabledFunctionOnANumberActs)
{
    // Groups 2 and 3 share a number; group 2 is off, so group 3 acts.
    settings->setValue ("activateGroup2MessageId", 50);
    settings->setValue ("activateGroup3MessageId", 50);
    settings->setValue ("Group2Enabled", false);
    // Mute and dim share a number: mute comes first, unless it is off.
    settings->setValue ("dimMessageId", 23);
    settle();
    resetState (-30, false, false);

    controlChange (50, 127);
    EXPECT_EQ (controller->setup->Active_Group, 3);

    controlChange (23, 127);
    EXPECT_TRUE (MUTED.load());
    EXPECT_FALSE (DIMMED.load());
    settings->setValue ("muteEnabled", false);
    settle();
    controlChange (23, 127);
    EXPECT_TRUE (DIMMED.load());

    // A disabled group alone on its number never activates.
    settings->setValue ("Group3Enabled", false);
    settle();
    resetState (-30, false, false);
    controlChange (50, 127);
    EXPECT_EQ (controller->setup->Active_Group, 1);
}

TEST_F (MidiControl, BassManagementBypassNeedsBassManagement)
{
    addBassManagedSubwoofer();
    if (HasFatalFailure())
        return;
    BM_BYPASSED = false;
    ChangeCounter bypass (controller->level().bypassBroadcaster);

    controlChange (27, 127);   // Momentary: a press flips
    EXPECT_TRUE (BM_BYPASSED.load());
    EXPECT_EQ (network.sentFrames (0xFF, 0x2D).back(), (sim::Bytes { 0xFF, 0x2D, 0x01 }));
    controlChange (27, 0);
    EXPECT_TRUE (BM_BYPASSED.load());
    controlChange (27, 127);
    EXPECT_FALSE (BM_BYPASSED.load());
    EXPECT_TRUE (waitFor ([&] { return bypass.calls() >= 1; }));
}

TEST_F (MidiControl, DisabledMidiNeitherLogsNorActsNorReports)
{
    settings->setValue ("midiEnabled", false);
    settle();
    EXPECT_FALSE (handler->inputOpen());
    EXPECT_FALSE (handler->outputOpen());
    EXPECT_FALSE (ports.inputOpen (kIn)) << "the port is closed";
    resetState (-30, false, false);
    ports.controlChange (kIn, 1, 20, 127);
    settle();
    EXPECT_EQ (MASTER_LEVEL_POSITION.load(), -30.0f);
    EXPECT_TRUE (handler->commandLog().isEmpty());
    handler->syncAll();
    EXPECT_TRUE (ports.sent (kOut).empty());
}

TEST_F (MidiControl, CommandLogKeepsTheLastTenMessagesOfEveryKind)
{
    struct Described
    {
        juce::MidiMessage message;
        const char* text;
    };
    const Described kinds[] {
        { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), "Note on C3" },
        { juce::MidiMessage::noteOn (1, 61, (juce::uint8) 0), "Note off C#3" },
        { juce::MidiMessage::noteOff (2, 24), "Note off C0" },
        { juce::MidiMessage::programChange (1, 5), "Program change 5" },
        { juce::MidiMessage::pitchWheel (1, 0x2001), "Pitch wheel 8193" },
        { juce::MidiMessage::aftertouchChange (1, 60, 33), "After touch C3: 33" },
        { juce::MidiMessage::channelPressureChange (1, 44), "Channel pressure 44" },
        { juce::MidiMessage::allNotesOff (1), "All notes off" },
        { juce::MidiMessage::allSoundOff (1), "All sound off" },
        { juce::MidiMessage::controllerEvent (4, 7, 9), "Channel: 4, CC: 7, Value: 9" },
        { juce::MidiMessage (0xF8), "Channel: 0 f8" },
        { juce::MidiMessage (0xF2, 0x10, 0x02), "Channel: 0 f2 10 02" },
    };
    for (const auto& k : kinds)
    {
        EXPECT_EQ (MidiMessageText::describe (k.message), k.text);
        ports.inject (kIn, k.message);
    }
    settle();

    const auto log = handler->commandLog();
    ASSERT_EQ (log.size(), 10);
    EXPECT_TRUE (log[0].endsWith (":  Made-up Pad:  Note off C0")) << log[0];
    EXPECT_TRUE (log[9].endsWith ("Channel: 0 f2 10 02"));
    EXPECT_TRUE (log[0].matchesWildcard ("??:??:??.???:  *", false)) << log[0];
    EXPECT_EQ (MidiMessageText::timeCode (3600.0 * 25 + 61.5), "01:01:01.500");
}

TEST_F (MidiControl, PortsReopenOnlyWhenTheDevicesOrTheSwitchChange)
{
    const int inputOpens = ports.inputOpens, outputOpens = ports.outputOpens;
    settings->setValue ("Window_Width", 1234);
    settings->setValue ("midiChannel", 2);
    settings->setValue ("volumeMessageId", 60);
    settle();
    EXPECT_EQ (ports.inputOpens, inputOpens);
    EXPECT_EQ (ports.outputOpens, outputOpens);
    EXPECT_EQ (handler->mapping().id[MidiMapping::volume], 60) << "the mapping follows at once";

    settings->setValue ("midiOutputDevice", "out-2");
    settle();
    EXPECT_EQ (ports.inputOpens, inputOpens);
    EXPECT_EQ (ports.openOutputCount (kOut), 0);
    EXPECT_EQ (ports.openOutputCount ("out-2"), 1);

    settings->setValue ("midiOutputDevice", "");
    settle();
    EXPECT_FALSE (handler->outputOpen()) << "an empty identifier means no feedback";
}

TEST_F (MidiControl, OutputReplacedWhileTheControllerThreadSendsFeedback)
{
    std::atomic<bool> stop { false };
    std::thread sender ([&] {
        while (! stop)
        {
            handler->syncVolumeToMidi();
            handler->sendFeedback (MidiEcho::Function::mute, true);
        }
    });
    for (int i = 0; i < 40; ++i)
    {
        settings->setValue ("midiOutputDevice", i % 2 == 0 ? "out-2" : kOut);
        settle();
    }
    stop = true;
    sender.join();
    EXPECT_EQ (ports.openOutputCount (kOut) + ports.openOutputCount ("out-2"), 1);
    for (const auto& m : ports.sent ("out-2"))
        EXPECT_EQ (m[0], 0xB0);
}

TEST_F (MidiControl, AnInputThatWillNotOpenIsReported)
{
    ports.addInput ("Made-up Keys", "in-2");
    ports.refuseToOpen ("in-2");
    settings->setValue ("midiInputDevice", "IN-2");
    settle();
    EXPECT_FALSE (handler->inputOpen());
    ASSERT_FALSE (alerts.shown().empty());
    EXPECT_EQ (alerts.last().title, "Error");
    EXPECT_EQ (alerts.last().message, "Failed to open midi input device: Made-up Keys");

    // An unknown identifier: no input, nothing shown.
    const auto shown = alerts.shown().size();
    settings->setValue ("midiInputDevice", "gone");
    settle();
    EXPECT_FALSE (handler->inputOpen());
    EXPECT_EQ (alerts.shown().size(), shown);
}

TEST_F (MidiControl, AMessageStillQueuedWhenTheHandlerGoesIsDropped)
{
    resetState (-30, false, false);
    ports.controlChange (kIn, 1, 20, 127);
    relay.setTarget (nullptr);
    handler.reset();
    settle();
    EXPECT_EQ (MASTER_LEVEL_POSITION.load(), -30.0f);
}

// The level step comes from the settings file, which may have been edited by
// hand: a step outside the dialog's 0.5..6 dB reads as the dialog shows it,
// and one that is not a number as the default, so Volume+ never jumps.
TEST_F (MidiControl, TheLevelStepFromTheSettingsIsBoundedAsTheDialogBoundsIt)
{
    struct Case
    {
        const char* stored;
        float level;   // after one Volume+ from -30 dB
    };
    for (const auto& c : { Case { "2.5", -27.5f }, Case { "1e9", -24.0f }, Case { "nan", -29.5f },
                           Case { "-3", -29.5f }, Case { "0", -29.5f } })
    {
        SCOPED_TRACE (c.stored);
        settings->setValue (MidiMapping::stepKey, c.stored);
        resetState (-30.0f, false, false);
        controlChange (21, 127);
        settle();
        EXPECT_EQ (MASTER_LEVEL_POSITION.load(), c.level);
        EXPECT_EQ (lastLevelGain(), gainOf (c.level));
    }
}

// Volume up and down are worked out in the level's turn from the level in
// effect then: handled while another source holds the turn (delivered at that
// source's frame), with a level set by a third source queued behind it too,
// the step is taken from the level set, never from the one it found when the
// message came.
TEST_F (MidiControl, AVolumeStepIsWorkedOutFromTheLevelInEffectAtItsTurn)
{
    settings->setValue (MidiMapping::stepKey, "1");
    const auto g = gainOf (-30.0f);
    const sim::Bytes holdersFrame { 0xFF, 0x1F, (uint8_t) (g >> 16), (uint8_t) (g >> 8), (uint8_t) g };
    for (const auto& row : { std::pair<int, float> { 21, 1.0f }, std::pair<int, float> { 22, -1.0f } })
    {
        const int number = row.first;
        const float by = row.second;
        SCOPED_TRACE (number == 21 ? "volume up" : "volume down");
        resetState (-20.0f, false, false);
        auto& level = controller->level();
        std::atomic<bool> holderDone { false }, setDone { false };
        std::thread setting;
        sim::StepAtBroadcast step (
            network, "the MIDI step and a level set behind another source's turn", 0x1F, holdersFrame, {},
            [&] {
                EXPECT_TRUE (ports.controlChange (kIn, 1, number, 127));
                const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds (kHangLimitMs);
                while (level.levelChangesInTurn() < 2)
                {
                    if (std::chrono::steady_clock::now() >= limit)
                    {
                        ADD_FAILURE() << "the MIDI step did not queue behind the turn";
                        break;
                    }
                    std::this_thread::yield();
                }
                setting = std::thread ([&] {
                    level.set (-60.0f, false);
                    setDone = true;
                });
            },
            [&] { return level.levelChangesInTurn() >= 3; });
        std::thread holder ([&] {
            level.set (-30.0f, false);
            holderDone = true;
        });
        EXPECT_TRUE (waitFor ([&] { return holderDone && setDone; }));
        holder.join();
        step.finish();
        if (setting.joinable())
            setting.join();
        ASSERT_TRUE (step.wasDelivered());
        settle();

        EXPECT_EQ (MASTER_LEVEL_POSITION.load(), -60.0f + by);
        EXPECT_EQ (controller->setup->Volume.load(), -60.0f + by) << "what a save writes";
        EXPECT_EQ (lastLevelGain(), gainOf (-60.0f + by)) << "what the units play";
    }
}

// A scene recalled from the controller: a change to a group that stores its
// own mute (or dim) and the controller's own mute (or dim) in one delivery,
// in either order. Whichever acts last, the last echo the controller gets
// for the function is the state in effect (its on/off message type); a
// momentary one gets no echo at all, so none that is stale.
TEST_F (MidiControl, AfterASceneRecallTheControllersLastEchoIsTheStateInEffect)
{
    struct Case
    {
        const char* what;
        bool dim;          // else the mute
        int type;          // 0 on/off, 1 momentary
        bool groupFirst;
        int value;         // the function's own message
    };
    const Case cases[] = {
        { "on/off mute off after the group change", false, 0, true, 0 },
        { "on/off mute off before the group change", false, 0, false, 0 },
        { "on/off mute on after a group change to an unmuted group", false, 0, true, 127 },
        { "momentary mute after the group change", false, 1, true, 127 },
        { "momentary mute before the group change", false, 1, false, 127 },
        { "on/off dim off after the group change", true, 0, true, 0 },
        { "on/off dim off before the group change", true, 0, false, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        settings->setValue (c.dim ? "dimMessageType" : "muteMessageType", juce::var (c.type));
        settle();
        resetState (-30, false, false);
        // Group 2 stores the state on (off for the case that turns it on).
        const bool stored = c.value == 0 || c.type == 1;
        auto& second = *controller->setup->groups[1];
        second.VolumeMute = ! c.dim && stored;
        second.VolumeDim = c.dim && stored;
        const int number = c.dim ? 24 : 23;
        const std::pair<int, int> group { 32, 127 }, own { number, c.value };
        for (const auto& [cc, value] : c.groupFirst ? std::vector { group, own } : std::vector { own, group })
            ASSERT_TRUE (ports.controlChange (kIn, 1, cc, value));
        settle();
        settle();   // the change messages the handling posted
        ASSERT_EQ (controller->setup->Active_Group, 2);

        const bool inEffect = c.dim ? DIMMED.load() : MUTED.load();
        std::optional<int> last;
        for (const auto& [n, v] : feedback())
            if (n == number)
                last = v;
        if (c.type == 0)
        {
            ASSERT_TRUE (last.has_value()) << "nothing echoed";
            EXPECT_EQ (*last, inEffect ? 127 : 0) << "in effect: " << inEffect;
        }
        else
            EXPECT_FALSE (last.has_value()) << "a momentary function got an echo";
    }
}

// A mute, dim or bypass press refused while a measurement runs, from every
// source that reaches it (the controller's on/off and momentary keys, the
// USB knob's press and long press, a key or a panel's button): the state
// stays, every view is told it, and the controller's last echo of the
// function is the state in effect, at once and again once the measurement
// has ended (a momentary key gets no echo, so none that is stale). The
// knob has no light of its own to set.
TEST_F (MidiControl, APressRefusedDuringAMeasurementLeavesTheControllersLastEchoTheStateInEffect)
{
    addBassManagedSubwoofer();
    if (HasFatalFailure())
        return;

    enum Toggle { mute, dim, bypass };
    enum Source { onOff, momentary, knobPress, keyOrPanel };
    struct Row
    {
        const char* what;
        Toggle toggle;
        Source source;
        bool startOn = false;
    };
    const Row rows[] = {
        { "on/off mute on", mute, onOff },
        { "on/off mute off", mute, onOff, true },
        { "momentary mute", mute, momentary },
        { "the knob's press", mute, knobPress },
        { "a key's or the panel's mute", mute, keyOrPanel, true },
        { "on/off dim on", dim, onOff },
        { "on/off dim off", dim, onOff, true },
        { "momentary dim", dim, momentary },
        { "a key's or the panel's dim", dim, keyOrPanel },
        { "on/off bypass on", bypass, onOff },
        { "on/off bypass off", bypass, onOff, true },
        { "momentary bypass", bypass, momentary },
        { "the knob's long press", bypass, knobPress, true },
        { "a key's or the panel's bypass", bypass, keyOrPanel },
    };
    auto* c = controller.get();
    const auto inEffect = [] (Toggle t) { return t == mute ? MUTED.load() : t == dim ? DIMMED.load() : BM_BYPASSED.load(); };
    const auto setTo = [c] (Toggle t, bool on) {
        t == mute ? c->level().setMute (on, true) : t == dim ? c->level().setDim (on, true) : c->setBypassBM (on);
    };
    bool knobOn = false;
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.what);
        const int number = r.toggle == mute ? 23 : r.toggle == dim ? 24 : 27;
        const char* type = r.toggle == mute ? "muteMessageType" : r.toggle == dim ? "dimMessageType" : "bmBypassMessageType";
        settings->setValue (type, juce::var (r.source == momentary ? 1 : 0));
        settle();
        if (r.source == knobPress && ! knobOn)
        {
            c->startControllerThread();
            UsbKnobSwitch::setEnabled (*c, true);
            ASSERT_NE (c->setup->knob, nullptr);
            ASSERT_TRUE (waitFor ([&] { return c->setup->knob->connected.load(); }, 8000));
            knobOn = true;
        }
        resetState (-30, false, false);
        setTo (r.toggle, r.startOn);
        settle();
        ASSERT_EQ (inEffect (r.toggle), r.startOn);
        ports.clearSent();
        ChangeCounter shown (r.toggle == mute ? c->level().muteBroadcaster
                             : r.toggle == dim ? c->level().dimBroadcaster
                                               : c->level().bypassBroadcaster);
        const auto lastEcho = [&]() -> std::optional<int> {
            std::optional<int> last;
            for (const auto& [n, v] : feedback())
                if (n == number)
                    last = v;
            return last;
        };
        const auto echoedInEffect = [&] {
            const auto last = lastEcho();
            return last.has_value() && *last == (inEffect (r.toggle) ? 127 : 0);
        };
        const auto expectLastEchoInEffect = [&] (const char* when) {
            if (r.source == momentary)
                EXPECT_FALSE (lastEcho().has_value()) << when << ": a momentary key got an echo";
            else
                EXPECT_TRUE (echoedInEffect()) << when << ": last echo "
                                               << (lastEcho().has_value() ? *lastEcho() : -1);
        };
        const auto refusalsTold = [this] {
            int told = 0;
            for (const auto& a : alerts.shown())
                told += a.title == "Measurement running" ? 1 : 0;
            return told;
        };
        const int toldBefore = refusalsTold();
        {
            MeasuringGate::Scope measuring (c->level().measuringGate);
            switch (r.source)
            {
                case onOff: controlChange (number, r.startOn ? 0 : 127); break;
                case momentary: controlChange (number, 127); break;
                case knobPress:
                    knob.hold (r.toggle == mute ? 2 : 8);
                    // The press is refused on the task thread once the reader has counted it.
                    ASSERT_TRUE (waitFor ([&] { return lastEcho().has_value(); }));
                    break;
                case keyOrPanel:
                    if (r.toggle == bypass)
                        c->bypassBeside (std::nullopt, c->bypassOrigin(), true);
                    else
                        ControllerTasks::shared().post ([c, r] {
                            r.toggle == mute ? c->level().toggleMute (false) : c->level().toggleDim();
                        });
                    break;
            }
            settle();
            EXPECT_EQ (inEffect (r.toggle), r.startOn) << "refused";
            EXPECT_TRUE (waitFor ([&] { return shown.calls() > 0; })) << "the views shown the state in effect";
            EXPECT_TRUE (waitFor ([&] { return refusalsTold() > toldBefore; })) << "the refusal told";
            expectLastEchoInEffect ("at the refusal");
            ports.clearSent();
        }
        settle();
        EXPECT_EQ (inEffect (r.toggle), r.startOn);
        expectLastEchoInEffect ("once the measurement ended");
        setTo (r.toggle, false);
    }
    if (knobOn)
        UsbKnobSwitch::setEnabled (*c, false);
    c->setBypassBM (false);
}

// Every other press the system does not carry out leaves the controller
// showing what is in effect: a group key during a measurement (again once it
// has ended) or for a group the setup lacks, a level past the setup's limit,
// a bypass where no unit needs bass management, and a bypass pressed for a
// setup since replaced ("Press not carried out").
TEST_F (MidiControl, EveryPressNotCarriedOutLeavesTheControllerShowingTheStateInEffect)
{
    settings->setValue ("bmBypassMessageType", juce::var (0));
    settle();
    auto* c = controller.get();
    using Echoes = std::vector<std::pair<int, int>>;
    struct Row
    {
        const char* what;
        std::function<void()> press;
        Echoes last;                  // the last echo of each of these numbers
        bool measuring = false;
        const char* told = nullptr;   // the alert's title
    };
    const Row rows[] = {
        { "a group key during a measurement", [this] { controlChange (32, 127); }, { { 31, 127 }, { 32, 0 } }, true,
          "Measurement running" },
        { "a group key for a group the setup lacks", [this] { controlChange (35, 127); }, { { 31, 127 }, { 35, 0 } } },
        { "a level past the setup's limit", [this] { controlChange (20, 117); }, { { 20, 107 } } },
        { "a level step at the setup's limit", [this] { controlChange (21, 127); }, { { 20, 107 } } },
        { "a bypass where no unit needs bass management", [this] { controlChange (27, 127); }, { { 27, 0 } } },
        { "a bypass pressed for a setup since replaced",
          [c] { c->bypassBeside (true, BypassOrigin { c->setupGeneration.load() - 1 }, false); }, { { 27, 0 } },
          false, "Press not carried out" },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.what);
        resetState (-20, false, false);
        c->setup->Volume_Max_Limit = -20.0f;
        const auto told = [&] {
            int n = 0;
            for (const auto& a : alerts.shown())
                n += r.told != nullptr && a.title == r.told ? 1 : 0;
            return n;
        };
        const int toldBefore = told();
        const auto expectLastEchoes = [&] (const char* when) {
            for (const auto& [number, value] : r.last)
            {
                std::optional<int> last;
                for (const auto& [n, v] : feedback())
                    if (n == number)
                        last = v;
                EXPECT_EQ (last, std::optional<int> (value)) << when << ": number " << number;
            }
        };
        {
            std::optional<MeasuringGate::Scope> measurement;
            if (r.measuring)
                measurement.emplace (c->level().measuringGate);
            r.press();
            settle();
            settle();   // the follow-ups the handling posted
            EXPECT_EQ (c->setup->Active_Group, 1);
            EXPECT_EQ (MASTER_LEVEL_POSITION.load(), -20.0f);
            EXPECT_FALSE (BM_BYPASSED.load());
            expectLastEchoes ("at the refusal");
            if (r.told != nullptr)
            {
                EXPECT_TRUE (waitFor ([&] { return told() > toldBefore; })) << "the refusal told";
            }
            ports.clearSent();
        }
        if (r.measuring)
        {
            settle();
            expectLastEchoes ("once the measurement ended");
        }
        c->setup->Volume_Max_Limit = 0.0f;
    }
}
