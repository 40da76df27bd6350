#include "MeasurementFixture.h"

#include "HangLimit.h"
#include "HeldLock.h"
#include "SimRoomAcoustics.h"
#include "StepAtBroadcast.h"
#include "calibration/MicrophoneCheck.h"
#include "calibration/ReferenceLevelRun.h"

#include <chrono>
#include <thread>

// The reference-level loop on the simulated room: the microphone hears the
// background and the unit playing its noise at the master level sent.
class ReferenceLevel : public MeasurementFixture
{
protected:
    static constexpr uint32_t kLeft = 0x400001, kRight = 0x400002, kSub = 0x400003;

    void startMonitors (const std::vector<std::pair<uint32_t, std::string>>& units = { { kLeft, "6240A" },
                                                                                         { kRight, "6240A" },
                                                                                         { kSub, "3270A" } })
    {
        startRoom (units);
        // The adapter reports its microphone connected after a few polls.
        for (int i = 0; i < 6; ++i)
            controller->OnRaceTimer();
        ASSERT_TRUE (MicrophoneCheck::connected (*controller->adapter));
        setTargets (-23, 73);
        network.clearLog();
    }

    GroupModel& group() { return *controller->setup->activeGroup(); }

    // What the page writes before it starts the run.
    void setTargets (int lufs, int spl)
    {
        group().Loudness_Signal_Level = lufs;
        group().Loudness_Target_Level = spl;
        group().Loudness_Calibrated_Level = -120.0f;
    }

    ReferenceLevelRun::Outcome runLoop()
    {
        ReferenceLevelRun run (*controller, controller->setupGeneration.load(), &group());
        run.run (progress);
        lastLevel = run.level;
        lastPasses = run.passes;
        return run.outcome;
    }

    // The levels the loop stepped through: the levels sent up to its closing
    // silence, repeats left out.
    std::vector<float> steps() const
    {
        std::vector<float> out;
        for (float dB : levelsSent())
        {
            if (dB == -130.0f)
                break;
            if (out.empty() || out.back() != dB)
                out.push_back (dB);
        }
        return out;
    }

    // Frames that switched the unit's generator to noise (second generation),
    // and whether its generator plays noise now.
    int noiseFrames (uint32_t id) const
    {
        int n = 0;
        for (const auto& f : network.snapshot (id).received)
            n += f.size() > 3 && f[1] == 0x05 && f[2] == 4 && (f[3] & 0x80) != 0 ? 1 : 0;
        return n;
    }
    bool playing (uint32_t id) const { return sim::SimRoomAcoustics::playsNoise (network.snapshot (id)); }

    // However the run ended: the noise off, solos and mutes cleared, the
    // user's level (-30 dB here) the last one sent, the gate open.
    void expectEndSteps()
    {
        for (auto* d : controller->getDevices())
        {
            EXPECT_EQ (d->placeState.get(), juce::String ("normal")) << d->deviceId;
            EXPECT_FALSE (playing ((uint32_t) d->deviceId)) << d->deviceId;
        }
        ASSERT_FALSE (levelsSent().empty());
        EXPECT_EQ (levelsSent().back(), -30.0f);
        EXPECT_EQ (MASTER_LEVEL_POSITION.load(), -30.0f);
        EXPECT_FALSE (controller->level().measuringGate.isClosed());
        // The page's grid is refreshed at the next poll: the solos and mutes are gone.
        EXPECT_TRUE (controller->devicesChanged.load());
    }

    sim::SimRoomAcoustics room { network, adapterNode };
    float lastLevel = 0.0f;
    int lastPasses = 0;
};

TEST_F (ReferenceLevel, StepsTowardsTheTargetAndEndsWhereTheRuleSays)
{
    using O = ReferenceLevelRun::Outcome;
    struct Case
    {
        const char* what;
        double noise, background;   // dB SPL at 0 dB master; with nothing playing
        int target;
        std::vector<float> steps;
        O outcome;
    };
    const Case cases[] {
        { "60 at -30: up in steps of 6, then the last decibel", 90, 35, 73, { -30, -24, -18, -17 }, O::calibrated },
        { "10 above at -30: down by the whole excess at once", 113, 35, 73, { -30, -40 }, O::calibrated },
        { "still too loud at -50: no lower", 100, 83, 73, { -30, -40, -50 }, O::failed },
        { "still too loud at -49: one step more", 100, 92, 73, { -30, -49, -68 }, O::failed },
        { "too quiet at 0 dB", 60, 35, 85, { -30, -24, -18, -12, -6, 0 }, O::failed },
    };
    startMonitors();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        room.setNoiseSpl (kLeft, c.noise);
        room.setBackground (c.background);
        setTargets (-23, c.target);
        network.clearLog();

        EXPECT_EQ (runLoop(), c.outcome);
        EXPECT_EQ (steps(), c.steps);
        expectEndSteps();
        if (c.outcome == O::failed)
        {
            EXPECT_EQ (group().Loudness_Calibrated_Level, -120.0f);
            EXPECT_FALSE (group().ReferenceLevelActive);   // set by the run before
        }
    }
}

TEST_F (ReferenceLevel, SuccessStoresTheCalibratedLevelAsPresetOne)
{
    startMonitors();
    room.setNoiseSpl (kLeft, 93);   // 63 at -30: -24, then -20 reads 73
    group().VolumePreset1 = -40.0f;
    group().ReferenceLevelActive = false;

    ASSERT_EQ (runLoop(), ReferenceLevelRun::Outcome::calibrated);
    EXPECT_EQ (lastLevel, -20.0f);
    EXPECT_EQ (group().Loudness_Signal_Level, -23);
    EXPECT_EQ (group().Loudness_Target_Level, 73);
    EXPECT_EQ (group().Loudness_Calibrated_Level, -28.0f);
    EXPECT_EQ (group().VolumePreset1, -28.0f);
    EXPECT_TRUE (group().ReferenceLevelActive);
    {
        // The store took the presets' copy again: a press while a poll step
        // holds the lock next reads what it stored.
        HeldLock poll (controller->controllerMutex);
        const auto presets = controller->levelPresets();
        ASSERT_TRUE (presets.has_value());
        EXPECT_EQ (presets->preset1, -28.0f);
        EXPECT_EQ (presets->calibratedLevel, -28.0f);
        EXPECT_TRUE (presets->referenceLevelActive);
        ASSERT_TRUE (poll.release());
    }
    // Only the monitor played, and only while the loop ran.
    EXPECT_GT (noiseFrames (kLeft), 0);
    EXPECT_EQ (noiseFrames (kRight), 0);
    expectEndSteps();
}

TEST_F (ReferenceLevel, CalibratedLevelFollowsTheStandardAndTheMonitorKind)
{
    struct Case
    {
        float level;
        int signal;
        bool kx;
        float stored;
    };
    for (const auto& c : { Case { -20, -23, false, -28 }, Case { -20, -23, true, -20 }, Case { -20, -20, false, -31 },
                           Case { 0, -30, false, -1 } })
        EXPECT_EQ (ReferenceLevelRun::calibratedLevel (c.level, c.signal, c.kx), c.stored)
            << c.level << " dB at " << c.signal << " LUFS" << (c.kx ? ", KX" : "");
}

TEST_F (ReferenceLevel, ASoloedMonitorIsPreferredAndSubwoofersNeverPlay)
{
    startMonitors();
    room.setNoiseSpl (kLeft, 90);
    room.setNoiseSpl (kRight, 103);   // reads the target at -30 at once
    {
        auto* right = device (kRight);
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        controller->setup->setDeviceSolo (right, true, false);
    }
    network.clearLog();
    ASSERT_EQ (runLoop(), ReferenceLevelRun::Outcome::calibrated);
    EXPECT_EQ (steps(), std::vector<float> ({ -30 }));
    EXPECT_EQ (noiseFrames (kLeft), 0);
    EXPECT_GT (noiseFrames (kRight), 0);
    expectEndSteps();
}

TEST_F (ReferenceLevel, WithoutAMonitorNothingPlaysAndTheRunFails)
{
    startMonitors ({ { kSub, "3270A" }, { kSub + 1, "3270A" } });
    room.setNoiseSpl (kSub, 103);
    EXPECT_EQ (runLoop(), ReferenceLevelRun::Outcome::noMonitor);
    EXPECT_EQ (noiseFrames (kSub), 0);
    EXPECT_TRUE (steps().empty());
    EXPECT_EQ (group().Loudness_Calibrated_Level, -120.0f);
    EXPECT_EQ (ReferenceLevelRun::reportFor (ReferenceLevelRun::Outcome::noMonitor).message, "Failed to calibrate!");
}

TEST_F (ReferenceLevel, TheSecondReadingMustConfirmTheFirst)
{
    startMonitors();
    room.setNoiseSpl (kLeft, 103);   // the target at -30 at once
    int settles = 0;
    progress.onWait = [&] (int ms) {
        // The room grows 2 dB louder while the loop waits for its confirming reading.
        if (ms == 1000 && ++settles == 2)
            room.setNoiseSpl (kLeft, 105);
    };
    ASSERT_EQ (runLoop(), ReferenceLevelRun::Outcome::calibrated);
    EXPECT_EQ (steps(), std::vector<float> ({ -30, -32 }));
    EXPECT_EQ (lastPasses, 2);
}

TEST_F (ReferenceLevel, AReadingThatKeepsSteppingOverTheTargetFailsAtTheBound)
{
    startMonitors();
    room.setNoiseSpl (kLeft, 102);
    room.setResolution (2);   // 72 at -30, 74 at -29: never 73
    EXPECT_EQ (runLoop(), ReferenceLevelRun::Outcome::failed);
    EXPECT_EQ (lastPasses, ReferenceLevelRun::kMaxPasses);
    EXPECT_EQ (steps(), std::vector<float> ({ -30, -29, -30, -29, -30, -29, -30, -29, -30, -29, -30, -29, -30, -29,
                                              -30, -29, -30, -29, -30, -29, -30, -29, -30, -29, -30, -29, -30, -29,
                                              -30, -29, -30 }));
    EXPECT_EQ (group().Loudness_Calibrated_Level, -120.0f);
    expectEndSteps();
}

TEST_F (ReferenceLevel, CancelOrALostMicrophoneEndsTheRunAtOnceWithTheEndSteps)
{
    startMonitors();
    room.setNoiseSpl (kLeft, 80);   // far too quiet: the loop would climb to 0 dB
    group().Loudness_Calibrated_Level = -25.0f;   // an earlier calibration

    int waits = 0;
    progress.onWait = [&] (int) {
        if (++waits == 4)
            progress.stop();
    };
    EXPECT_EQ (runLoop(), ReferenceLevelRun::Outcome::cancelled);
    EXPECT_EQ (steps(), std::vector<float> ({ -30, -24 }));
    EXPECT_EQ (group().Loudness_Calibrated_Level, -120.0f);
    EXPECT_EQ (group().Loudness_Target_Level, 73);
    expectEndSteps();

    // The microphone unplugged while the noise plays: no level is raised on a reading of nothing.
    progress.stopped = false;
    waits = 0;
    progress.onWait = [&] (int) {
        if (++waits == 1)
            adapterNode.micPresent = false;
    };
    network.clearLog();
    EXPECT_EQ (runLoop(), ReferenceLevelRun::Outcome::failed);
    EXPECT_EQ (steps(), std::vector<float> ({ -30 }));
    expectEndSteps();
}

// The run gives back the level in effect when it ends, not the one it found
// at its start: a setup put in place during the run that lowered the level
// to its limit keeps that level in the units and the setup, however the run ends.
TEST_F (ReferenceLevel, TheEndStepsGiveBackTheLevelInEffectNotTheOneAtTheStart)
{
    using O = ReferenceLevelRun::Outcome;
    struct Case
    {
        const char* what;
        double noise, background;
        int stopAtWait;   // 0: never stopped
        O outcome;
    };
    const Case cases[] {
        { "calibrated", 90, 35, 0, O::calibrated },
        { "failed: still too loud at its lowest", 100, 83, 0, O::failed },
        { "cancelled", 80, 35, 3, O::cancelled },
    };
    startMonitors();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        controller->level().sendUsersLevel (-30.0f);
        controller->setup->Volume = -30.0f;
        room.setNoiseSpl (kLeft, c.noise);
        room.setBackground (c.background);
        setTargets (-23, 73);
        network.clearLog();

        // At the first pause another setup's limit of -40 dB comes in: the
        // owner lowers the user's level and stores it in the setup put in place.
        int waits = 0;
        bool lowered = false;
        progress.stopped = false;
        progress.onWait = [&] (int) {
            ++waits;
            if (waits == 1)
                lowered = controller->level().keepAcrossSwap (-40.0f, [this] (float dB) { controller->setup->Volume = dB; });
            if (waits == c.stopAtWait)
                progress.stop();
        };
        EXPECT_EQ (runLoop(), c.outcome);
        EXPECT_TRUE (lowered);
        ASSERT_FALSE (levelsSent().empty());
        EXPECT_EQ (levelsSent().back(), -40.0f) << "the units";
        EXPECT_EQ (MASTER_LEVEL_POSITION.load(), -40.0f);
        EXPECT_EQ (controller->setup->Volume, -40.0f) << "the setup";
    }
}

TEST_F (ReferenceLevel, TheUsersDimAndMuteNeitherShiftTheMeasurementNorGetLost)
{
    startMonitors();
    room.setNoiseSpl (kLeft, 93);
    DIMMED = true;
    MUTED = false;
    ASSERT_EQ (runLoop(), ReferenceLevelRun::Outcome::calibrated);
    // Dimmed, the loop would have found a level 20 dB too high.
    EXPECT_EQ (lastLevel, -20.0f);
    EXPECT_EQ (steps(), std::vector<float> ({ -30, -24, -20 }));
    EXPECT_EQ (levelsSent().back(), -50.0f);   // the user's -30 dB, dimmed again
    DIMMED = false;

    MUTED = true;
    setTargets (-23, 73);
    network.clearLog();
    ASSERT_EQ (runLoop(), ReferenceLevelRun::Outcome::calibrated);
    EXPECT_EQ (levelsSent().back(), -130.0f);   // muted again
    MUTED = false;
}

// With the calibration bypassed on a calibrated group the units play every
// level 2 dB lower, the user's as the loop's own: the level found is the one
// at which the user's level plays the target.
TEST_F (ReferenceLevel, UnderTheCalibrationBypassTheLevelFoundPlaysTheTargetAsTheUsersLevel)
{
    startMonitors();
    room.setNoiseSpl (kLeft, 93);
    group().Group_Calibrated = "Calibrated 5 Mar 2021";
    controller->setBypassEQ (true);
    ASSERT_TRUE (EQ_Bypassed.load());
    network.clearLog();

    ASSERT_EQ (runLoop(), ReferenceLevelRun::Outcome::calibrated);
    // 61 dB SPL at -30 (played at -32): -24, then -18 (played at -20) reads 73.
    EXPECT_EQ (steps(), std::vector<float> ({ -32, -26, -20 })) << "what the units played";
    EXPECT_EQ (lastLevel, -18.0f);
    EXPECT_EQ (levelsSent().back(), -32.0f) << "the user's -30 dB, bypassed";

    controller->level().set (lastLevel, false);
    EXPECT_EQ (levelsSent().back(), steps().back()) << "the user's level at the level found plays as the loop's did";
    controller->setBypassEQ (false);
}

// A potentiometer move read by the run's own poll, which the message thread
// takes only once the run's end steps have begun (at their silence, the run
// waiting inside that send): it is refused, and only logged; "Measurement
// running" would come up after the run, with nothing left to cancel.
TEST_F (ReferenceLevel, APotentiometerMoveTakenInTheEndStepsIsRefusedWithoutTheMessage)
{
    startMonitors();
    room.setNoiseSpl (kLeft, 103);   // the target at -30 at once
    network.locked ([&] {
        adapterNode.potPresent = true;
        adapterNode.potTenths = -100;
    });
    const auto g = gainOf (-120.0f);
    const sim::Bytes silence { 0xFF, 0x1F, (uint8_t) (g >> 16), (uint8_t) (g >> 8), (uint8_t) g };
    // The run goes on once the message thread has handled the move (its MIDI
    // echo included), never while it still does.
    std::atomic<bool> ending { false }, taken { false };
    sim::StepAtBroadcast step (network, "the potentiometer move taken on the message thread", 0x1F, silence,
                               [&] { ending = true; }, [] {}, [&] { return taken.load(); });

    ReferenceLevelRun::Outcome outcome = ReferenceLevelRun::Outcome::noMonitor;
    std::thread worker ([&] { outcome = runLoop(); });
    // No message is delivered before the end steps.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds (kHangLimitMs);
    while (! ending && std::chrono::steady_clock::now() < limit)
        std::this_thread::yield();
    EXPECT_TRUE (ending.load());
    EXPECT_TRUE (messageLoop.dispatchUntil (
        [&] {
            if (logger.countContaining ("potentiometer refused") > 0)
                taken = true;
            return taken.load();
        },
        kHangLimitMs));
    worker.join();
    step.finish();
    messageLoop.dispatch (20);

    EXPECT_EQ (outcome, ReferenceLevelRun::Outcome::calibrated);
    EXPECT_EQ (adapterNode.potTenths, controller->adapter->potLevel.load()) << "the run's poll read the move";
    int told = 0;
    for (const auto& shown : alerts.shown())
        told += shown.title == "Measurement running" ? 1 : 0;
    EXPECT_EQ (told, 0) << "\"Measurement running\" after the run";
    EXPECT_EQ (MASTER_LEVEL_POSITION.load(), -30.0f) << "the measurement held the level";
    expectEndSteps();
}

// A MIDI preset press handled on the message thread while the run's worker
// stores the group's reference level and preset 1: delivered at the end
// steps' give-back of the user's level (the store's step before), the worker
// going on once the press is on its way. The handler reads the presets only as
// the controller copied them under its lock, so the race-checked build finds
// nothing; once the run has ended a press plays the preset the run stored.
TEST_F (ReferenceLevel, AMidiPresetPressDuringTheStoreReadsThePresetsUnderTheLock)
{
    startMonitors();
    room.setNoiseSpl (kLeft, 103);   // the target at -30 at once
    controller->level().set (-45.0f, false);
    constexpr int presetLevel1 = 25;
    const auto g = gainOf (-45.0f);
    const sim::Bytes usersLevel { 0xFF, 0x1F, (uint8_t) (g >> 16), (uint8_t) (g >> 8), (uint8_t) g };
    std::atomic<bool> pressed { false };
    sim::StepAtBroadcast step (
        network, "the MIDI preset press at the user's level given back", 0x1F, usersLevel, {},
        [&] {
            EXPECT_TRUE (ports.controlChange (kIn, 1, presetLevel1, 127));
            pressed = true;
        },
        [&] { return pressed.load(); });

    ReferenceLevelRun::Outcome outcome = ReferenceLevelRun::Outcome::noMonitor;
    std::thread worker ([&] { outcome = runLoop(); });
    EXPECT_TRUE (messageLoop.dispatchUntil ([&] { return pressed.load(); }));
    settleMessages();   // the press handled, the worker storing meanwhile
    worker.join();
    step.finish();
    ASSERT_TRUE (step.wasDelivered());
    settle();

    ASSERT_EQ (outcome, ReferenceLevelRun::Outcome::calibrated);
    const float stored = group().VolumePreset1;   // the worker has ended
    EXPECT_EQ (stored, group().Loudness_Calibrated_Level);
    controlChange (presetLevel1, 127);
    EXPECT_EQ (MASTER_LEVEL_POSITION.load(), stored) << "a press after the run plays the preset it stored";
}

TEST (MicrophoneCheck, ReadingAndLimits)
{
    using R = MicrophoneCheck::Result;
    EXPECT_EQ (MicrophoneCheck::splOf (0, 0.0), -72);
    EXPECT_EQ (MicrophoneCheck::splOf (1 << 30, -2.7), 114 - 6 - 2);
    EXPECT_EQ (MicrophoneCheck::splOf (sim::SimRoomAcoustics::rmsFor (73), 0.0), 73);
    EXPECT_EQ (MicrophoneCheck::splOf (sim::SimRoomAcoustics::rmsFor (25), 0.0), 25);
    for (const auto& [spl, expected] : std::vector<std::pair<int, R>> {
             { 24, R::levelTooLow }, { 25, R::ok }, { 65, R::ok }, { 66, R::noisy } })
        EXPECT_EQ (MicrophoneCheck::levelCheck (spl), expected) << spl;
}

TEST_F (ReferenceLevel, ASetupReplacedDuringTheRunIsNeitherDrivenNorStoredInto)
{
    startMonitors();
    room.setNoiseSpl (kLeft, 90);   // would step up to -17 dB and calibrate
    // An earlier calibration: what the run would clear or replace.
    group().VolumePreset1 = -40.0f;
    group().Loudness_Calibrated_Level = -60.0f;
    group().ReferenceLevelActive = true;

    // Another setup comes in at the first pause; its units sit where the
    // run's were (the worst case: only the generation tells them apart).
    bool swapped = false;
    progress.onWait = [&] (int) {
        if (! std::exchange (swapped, true))
            ++controller->setupGeneration;
    };
    EXPECT_EQ (runLoop(), ReferenceLevelRun::Outcome::failed);
    EXPECT_EQ (steps(), std::vector<float> { -30.0f }) << "no step up after the swap";
    EXPECT_EQ (levelsSent().back(), -30.0f) << "the user's level";
    // Nothing stored: not even the failure's clearing.
    EXPECT_EQ (group().VolumePreset1, -40.0f);
    EXPECT_EQ (group().Loudness_Calibrated_Level, -60.0f);
    EXPECT_TRUE (group().ReferenceLevelActive);
}

// The run is for the setup and group where Start was pressed (the page makes
// it then). Another setup that came in before the worker began is neither
// driven nor stored into; another group made active meanwhile is not measured
// (its units play that group's settings); and a setup that came in during the
// run keeps its own solos when the run ends.
TEST_F (ReferenceLevel, TheSetupAndGroupOfStartAreTheOnlyOnesMeasuredStoredOrCleared)
{
    startMonitors();
    room.setNoiseSpl (kLeft, 103);   // would calibrate at the first level
    auto earlierCalibration = [&] {
        group().VolumePreset1 = -40.0f;
        group().Loudness_Calibrated_Level = -60.0f;
        group().ReferenceLevelActive = true;
    };

    // A swap between Start and the worker.
    earlierCalibration();
    {
        ReferenceLevelRun run (*controller, controller->setupGeneration.load(), &group());
        ++controller->setupGeneration;
        run.run (progress);
        EXPECT_NE (run.outcome, ReferenceLevelRun::Outcome::calibrated);
    }
    EXPECT_EQ (noiseFrames (kLeft) + noiseFrames (kRight), 0);
    EXPECT_EQ (group().VolumePreset1, -40.0f);
    EXPECT_EQ (group().Loudness_Calibrated_Level, -60.0f);
    EXPECT_TRUE (group().ReferenceLevelActive);

    // A group change between Start and the worker: the group of Start only
    // loses the calibration Start cleared.
    {
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        controller->setup->AddGroup();   // now the active one
    }
    GroupModel* started = controller->setup->groups.front().get();
    const float activeCalibrated = group().Loudness_Calibrated_Level, activePreset = group().VolumePreset1;
    {
        ReferenceLevelRun run (*controller, controller->setupGeneration.load(), started);
        run.run (progress);
        EXPECT_NE (run.outcome, ReferenceLevelRun::Outcome::calibrated);
    }
    EXPECT_EQ (noiseFrames (kLeft) + noiseFrames (kRight), 0);
    EXPECT_FALSE (started->ReferenceLevelActive);
    EXPECT_EQ (started->VolumePreset1, -40.0f);
    EXPECT_EQ (group().Loudness_Calibrated_Level, activeCalibrated) << "the active group untouched";
    EXPECT_EQ (group().VolumePreset1, activePreset) << "the active group untouched";
    controller->changeGroup (1, false);

    // A swap during the run: the new setup's solo stays.
    auto* right = device (kRight);
    const auto swapped = swapAtFirstWait ([&] { controller->setup->setDeviceSolo (right, true, false); });
    {
        ReferenceLevelRun run (*controller, controller->setupGeneration.load(), &group());
        run.run (progress);
    }
    EXPECT_TRUE (*swapped);
    std::lock_guard<std::mutex> g (controller->controllerMutex);
    EXPECT_EQ (right->userPlaceState(), juce::String ("soloed"));
}
