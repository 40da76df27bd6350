#include "MeasurementFixture.h"

#include "SimGen1MonitorDecoders.h"
#include "SimGen1SubDecoders.h"
#include "SimRoomAcoustics.h"
#include "calibration/MicrophoneCheck.h"
#include "calibration/SubAlignPhaseSearch.h"
#include "controller/TilePairing.h"

#include <future>

// The phase search on the simulated room: a subwoofer and its monitor play
// the alignment tone, and the microphone hears their sum, deepest where the
// subwoofer's phase is the pair's known minimum.
class SubAlignSearch : public MeasurementFixture
{
protected:
    static constexpr uint32_t kMonitor = 0x500001, kSubGen2 = 0x500002, kSubGen1 = 0x500003, kOther = 0x500004;

    void SetUp() override
    {
        MeasurementFixture::SetUp();
        sim::installGen1MonitorDecoders (network);
        sim::installGen1SubDecoders (network);
    }

    void startPairs (const std::vector<std::pair<uint32_t, std::string>>& units)
    {
        startRoom (units);
        for (int i = 0; i < 6; ++i)
            controller->OnRaceTimer();
        ASSERT_TRUE (MicrophoneCheck::connected (*controller->adapter));
        network.clearLog();
    }

    void pairWith (uint32_t sub, uint32_t monitor)
    {
        auto* d = device (sub);
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        d->model->setSubwooferPhaseWith (juce::String ((juce::int64) monitor), false);
    }

    // The adapter's build starts both generators together; the second
    // generation's subwoofer then plays 6 ms ahead of a first-generation monitor.
    void roomMinimum (uint32_t sub, double quietestPhase, double subSpl = 80, double monitorSpl = 80)
    {
        sim::SimRoomAcoustics::PhasePair p;
        p.subwoofer = sub;
        p.monitor = kMonitor;
        p.subwooferSpl = subSpl;
        p.monitorSpl = monitorSpl;
        p.quietestPhase = quietestPhase;
        p.ownDelayMs = network.snapshot (sub).model == "3270A" ? 6.0 : 0.0;
        room.setPhasePair (p);
    }

    SubAlignPhaseSearch::Outcome search()
    {
        SubAlignPhaseSearch s (*controller);
        s.run (progress);
        last.subwoofers = s.subwoofers;
        last.pairs = s.pairs;
        return s.outcome;
    }

    // The input the monitor's last input frame selected (-1: none sent).
    double decodedInput() const
    {
        const auto unit = network.snapshot (kMonitor);
        const auto it = unit.state.find ("input");
        return it == unit.state.end() ? -1 : it->second;
    }

    int storedPhase (uint32_t sub)
    {
        int phase = -999;
        device (sub)->model->getSubwooferPhase (&phase);
        return phase;
    }

    double phaseOnTheUnit (uint32_t sub) const
    {
        return sim::SimRoomAcoustics::decodedPhase (network.snapshot (sub), 85.0, 0.0);
    }

    // However the search ended: nothing plays, every solo and mute cleared,
    // the system silenced and then at the user's level again (which the
    // search never overwrote), the monitor's own input sent back, the gate open.
    void expectEndSteps()
    {
        for (auto* d : controller->getDevices())
        {
            const auto unit = network.snapshot ((uint32_t) d->deviceId);
            EXPECT_EQ (d->placeState.get(), juce::String ("normal")) << d->deviceId;
            EXPECT_FALSE (sim::SimRoomAcoustics::playsSine (unit)) << d->deviceId;
        }
        ASSERT_GE (levelsSent().size(), 2u);
        EXPECT_EQ (levelsSent()[levelsSent().size() - 2], -130.0f);
        EXPECT_EQ (levelsSent().back(), -30.0f);
        EXPECT_EQ (MASTER_LEVEL_POSITION.load(), -30.0f);
        EXPECT_FALSE (controller->level().measuringGate.isClosed());
        EXPECT_EQ (controller->setup->phaseSubwoofer, nullptr);
        EXPECT_EQ (controller->setup->phaseMonitor, nullptr);
        EXPECT_EQ (decodedInput(), inputBefore);
        EXPECT_EQ (roomNow(), 35) << "the room is quiet again";
    }

    int roomNow() const { return (int) std::round (room.splNow()); }

    sim::SimRoomAcoustics room { network, adapterNode };
    struct
    {
        int subwoofers = 0;
        std::vector<SubAlignPhaseSearch::Pair> pairs;
    } last;
    double inputBefore = -1;
};

TEST_F (SubAlignSearch, TheQuietestPhaseIsTurnedByHalfATurnExceptForOldTwoWayMonitors)
{
    struct Case
    {
        int quietest;
        const char* model;
        int build;
        int stored;
    };
    const Case cases[] {
        { -180, "6240A", 0, 0 },      { -15, "6240A", 0, 165 },    { 0, "6240A", 0, 180 },
        { 15, "6240A", 0, -165 },     { 180, "6240A", 0, 0 },      { -90, "6220A", 1675, -90 },
        { 45, "6220A", 1675, 45 },    { -90, "6220A", 1676, 90 },  { 45, "6220A", 5047, -135 },
        { -90, "6140A", 100, 90 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (SubAlignPhaseSearch::turned (c.quietest, c.model, c.build), c.stored)
            << c.quietest << " against " << c.model << " build " << c.build;

    // Every phase tried turns into -180..180.
    EXPECT_EQ (SubAlignPhaseSearch::phaseAt (0), -180);
    EXPECT_EQ (SubAlignPhaseSearch::phaseAt (SubAlignPhaseSearch::kSteps - 1), 180);
    for (int k = 0; k < SubAlignPhaseSearch::kSteps; ++k)
    {
        const int t = SubAlignPhaseSearch::turned (SubAlignPhaseSearch::phaseAt (k), "6240A", 0);
        EXPECT_TRUE (t >= -180 && t <= 180) << t;
    }

    Device unit;
    for (const auto& [text, build] : std::vector<std::pair<const char*, int>> { { "1675", 1675 }, { " 1676", 1676 },
                                                                                { "", 0 }, { "12a", 0 } })
    {
        unit.dspVersion = text;
        EXPECT_EQ (SubAlignPhaseSearch::buildOf (unit), build) << text;
    }
    // Microphone levels are whole dBFS cut toward zero; a reading below 1 is -186.
    EXPECT_EQ (SubAlignPhaseSearch::levelOf (0), -186);
    EXPECT_EQ (SubAlignPhaseSearch::levelOf (sim::SimRoomAcoustics::rmsFor (80)), -34);
}

TEST_F (SubAlignSearch, FindsEachSubwoofersMinimumAgainstTheSharedMonitor)
{
    startPairs ({ { kMonitor, "6140A" }, { kSubGen2, "3270A" }, { kSubGen1, "3160A" }, { kOther, "6140A" } });
    pairWith (kSubGen2, kMonitor);
    pairWith (kSubGen1, kMonitor);
    inputBefore = decodedInput();
    ASSERT_NE (inputBefore, -1);
    roomMinimum (kSubGen2, -45);
    roomMinimum (kSubGen1, 120, 84, 80);
    room.setNoiseSpl (kOther, 90);   // never plays

    ASSERT_EQ (search(), SubAlignPhaseSearch::Outcome::completed);
    EXPECT_EQ (last.subwoofers, 2);
    ASSERT_EQ (last.pairs.size(), 2u);
    const juce::String monitorSerial ((juce::int64) kMonitor);
    // Device-list order: the second-generation subwoofer first.
    EXPECT_EQ (last.pairs[0].subwoofer, juce::String ((juce::int64) kSubGen2));
    EXPECT_EQ (last.pairs[0].monitor, monitorSerial);
    EXPECT_EQ (last.pairs[0].quietest, -45);
    EXPECT_EQ (last.pairs[0].stored, 135);
    EXPECT_EQ (last.pairs[1].quietest, 120);
    EXPECT_EQ (last.pairs[1].stored, -60);
    for (const auto& p : last.pairs)
    {
        EXPECT_EQ (p.levels.size(), 25u);
        // The tone really cancels at the minimum: far below its loudest.
        EXPECT_LT (*std::min_element (p.levels.begin(), p.levels.end()) + 10,
                   *std::max_element (p.levels.begin(), p.levels.end()));
    }

    // Stored in the models, and the units play the stored phase.
    EXPECT_EQ (storedPhase (kSubGen2), 135);
    EXPECT_EQ (storedPhase (kSubGen1), -60);
    EXPECT_NEAR (phaseOnTheUnit (kSubGen2), 135, 1.0);
    EXPECT_NEAR (phaseOnTheUnit (kSubGen1), -60, 1.0);

    // The search ran at 0 dB, counted down, and showed each pair's progress.
    EXPECT_TRUE (progress.showed ("Measurement starts in 5 Seconds"));
    EXPECT_TRUE (progress.showed ("Calibrating subwoofer 1 / 2, please wait..."));
    EXPECT_TRUE (progress.showed ("Calibrating subwoofer 2 / 2, please wait..."));
    ASSERT_FALSE (progress.progress.empty());
    EXPECT_EQ (progress.progress.back(), 1.0);
    EXPECT_EQ (progress.waitedMs,
               5 * 1000 + 2 * 25 * (SubAlignPhaseSearch::kSettleMs + 2 * SubAlignPhaseSearch::kPhasePauseMs));
    EXPECT_EQ (levelsSent().front(), 0.0f);
    expectEndSteps();
}

TEST_F (SubAlignSearch, APhaseChangeLetsTheControllersLockGoForItsPauses)
{
    startPairs ({ { kMonitor, "6140A" }, { kSubGen2, "3270A" } });
    pairWith (kSubGen2, kMonitor);
    inputBefore = decodedInput();
    roomMinimum (kSubGen2, -45);
    // In each pause of a phase change another thread takes the controller's
    // lock (as a poll step or a page's task would); a lock held across the
    // pause keeps it out, and the search is stopped.
    std::vector<std::future<void>> takers;
    int pauses = 0, gotIn = 0;
    progress.onWait = [&] (int ms) {
        if (ms != SubAlignPhaseSearch::kPhasePauseMs)
            return;
        ++pauses;
        takers.push_back (std::async (std::launch::async, [this] { std::lock_guard<std::mutex> g (controller->controllerMutex); }));
        if (takers.back().wait_for (std::chrono::seconds (10)) == std::future_status::ready)
            ++gotIn;
        else
            progress.stop();
    };
    ASSERT_EQ (search(), SubAlignPhaseSearch::Outcome::completed);
    EXPECT_EQ (pauses, 2 * SubAlignPhaseSearch::kSteps);
    EXPECT_EQ (gotIn, pauses);
    ASSERT_EQ (last.pairs.size(), 1u);
    EXPECT_EQ (last.pairs[0].quietest, -45);
    expectEndSteps();
}

TEST_F (SubAlignSearch, EqualReadingsKeepTheEarlierPhase)
{
    startPairs ({ { kMonitor, "6140A" }, { kSubGen2, "3270A" } });
    pairWith (kSubGen2, kMonitor);
    inputBefore = decodedInput();

    // Half-way between the first two phases, with a shallow dip: both read alike.
    roomMinimum (kSubGen2, -172.5, 85, 80);
    ASSERT_EQ (search(), SubAlignPhaseSearch::Outcome::completed);
    ASSERT_EQ (last.pairs.size(), 1u);
    const auto& levels = last.pairs[0].levels;
    ASSERT_EQ (levels[0], levels[1]) << "the room must read the two phases alike";
    EXPECT_LT (levels[0], *std::max_element (levels.begin(), levels.end()) - 3) << "and they lie in the dip";
    EXPECT_LT (levels[0], levels[2]);
    EXPECT_EQ (last.pairs[0].quietest, -180);
    EXPECT_EQ (storedPhase (kSubGen2), 0);

    // A silent microphone reads -186 everywhere: the first phase stays, stored as 0.
    room.setBackground (-200);
    roomMinimum (kSubGen2, 60, -200, -200);
    {
        auto* d = device (kSubGen2);
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        d->model->setSubwooferPhase (90, false);
    }
    network.clearLog();
    ASSERT_EQ (search(), SubAlignPhaseSearch::Outcome::completed);
    EXPECT_EQ (last.pairs[0].levels, std::vector<int> (25, -186));
    EXPECT_EQ (last.pairs[0].quietest, -180);
    EXPECT_EQ (storedPhase (kSubGen2), 0);
}

TEST_F (SubAlignSearch, CancelMidSearchKeepsTheStoredPhaseAndRunsTheEndSteps)
{
    startPairs ({ { kMonitor, "6140A" }, { kSubGen1, "3160A" } });
    pairWith (kSubGen1, kMonitor);
    inputBefore = decodedInput();
    roomMinimum (kSubGen1, 30);
    {
        auto* d = device (kSubGen1);
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        d->model->setSubwooferPhase (-90, false);
    }
    int settles = 0;
    bool loudWhileSearching = false;
    double inputWhileSearching = -1;
    progress.onWait = [&] (int ms) {
        if (ms != SubAlignPhaseSearch::kSettleMs)
            return;
        // The pair plays, soloed, at 0 dB while the search waits, the
        // monitor fed on digital channel A by the first-generation subwoofer.
        loudWhileSearching = loudWhileSearching || roomNow() > 60;
        inputWhileSearching = decodedInput();
        if (++settles == 10)
            progress.stop();
    };
    network.clearLog();

    EXPECT_EQ (search(), SubAlignPhaseSearch::Outcome::cancelled);
    EXPECT_TRUE (loudWhileSearching);
    EXPECT_NE (inputWhileSearching, inputBefore);
    EXPECT_EQ (settles, 10);
    EXPECT_EQ (last.pairs.size(), 1u);
    EXPECT_EQ (last.pairs[0].levels.size(), 9u);
    EXPECT_EQ (storedPhase (kSubGen1), -90);
    EXPECT_NEAR (phaseOnTheUnit (kSubGen1), -90, 1.0);
    expectEndSteps();

    // A cancel during the countdown plays nothing at all.
    progress.stopped = false;
    settles = 0;
    progress.onWait = [&] (int) {
        if (++settles == 2)
            progress.stop();
    };
    network.clearLog();
    const int generatorFrames = network.snapshot (kSubGen1).count (0x05);
    EXPECT_EQ (search(), SubAlignPhaseSearch::Outcome::cancelled);
    EXPECT_TRUE (last.pairs.empty());
    EXPECT_EQ (network.snapshot (kSubGen1).count (0x05), generatorFrames);
    expectEndSteps();
}

TEST_F (SubAlignSearch, WithoutSubwoofersOnlyTheEndStepsRun)
{
    startPairs ({ { kMonitor, "6140A" }, { kOther, "6140A" } });
    inputBefore = decodedInput();
    ASSERT_EQ (search(), SubAlignPhaseSearch::Outcome::completed);
    EXPECT_EQ (last.subwoofers, 0);
    EXPECT_TRUE (last.pairs.empty());
    EXPECT_EQ (progress.waitedMs, 5000);
    expectEndSteps();
}

TEST_F (SubAlignSearch, EveryActiveSubwooferNeedsAnActiveMonitorOnLine)
{
    startPairs ({ { kMonitor, "6140A" }, { kSubGen2, "3270A" }, { kOther, "6140A" } });
    auto* sub = device (kSubGen2);
    auto* monitor = device (kMonitor);
    const auto devices = controller->getDevices();
    std::lock_guard<std::mutex> g (controller->controllerMutex);
    auto ready = [&] { return SubAlignPhaseSearch::pairsReady (devices); };

    EXPECT_FALSE (SubAlignPhaseSearch::pairsReady ({})) << "a setup without units";
    EXPECT_FALSE (ready()) << "no partner chosen";
    sub->model->setSubwooferPhaseWith ("12345", false);
    EXPECT_FALSE (ready()) << "a partner that is not in the setup";
    sub->model->setSubwooferPhaseWith (monitor->getSerialString(), false);
    EXPECT_TRUE (ready());

    monitor->model->groupOn = false;
    EXPECT_FALSE (ready()) << "the partner is not in the group";
    monitor->model->groupOn = true;
    monitor->initialised = false;
    EXPECT_FALSE (ready()) << "the partner is off line";
    monitor->initialised = true;

    // A subwoofer outside the group needs no partner.
    sub->model->setSubwooferPhaseWith ({}, false);
    sub->model->groupOn = false;
    EXPECT_TRUE (ready());
    sub->model->groupOn = true;
}

TEST_F (SubAlignSearch, TheTilesNumberEverySubwooferAndListThemUnderTheirMonitor)
{
    startPairs ({ { kMonitor, "6140A" }, { kSubGen2, "3270A" }, { kSubGen1, "3160A" }, { kOther, "6140A" } });
    auto captions = [&] {
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        std::map<uint32_t, juce::String> byId;
        for (const auto& [unit, text] : TilePairing::pairNumbers (*controller->setup, false))
            byId[(uint32_t) unit->deviceId] = text;
        return byId;
    };
    using Captions = std::map<uint32_t, juce::String>;
    EXPECT_EQ (captions(), (Captions { { kSubGen2, "[1]" }, { kSubGen1, "[2]" } })) << "numbered before they have partners";
    pairWith (kSubGen1, kMonitor);
    EXPECT_EQ (captions(), (Captions { { kMonitor, "[2]" }, { kSubGen2, "[1]" }, { kSubGen1, "[2]" } }));
    pairWith (kSubGen2, kMonitor);
    EXPECT_EQ (captions(), (Captions { { kMonitor, "[1,2]" }, { kSubGen2, "[1]" }, { kSubGen1, "[2]" } }));
    // A subwoofer outside the group is not counted.
    auto* sub = device (kSubGen2);
    {
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        sub->model->groupOn = false;
    }
    EXPECT_EQ (captions(), (Captions { { kMonitor, "[1]" }, { kSubGen1, "[1]" } }));
}

// With the calibration bypass on, the search still plays the pair as the
// group has it: the monitor keeps its stored delay at every phase, and the
// bypass holds again once the search is over.
TEST_F (SubAlignSearch, WithTheCalibrationBypassOnThePairPlaysTheGroupsDelays)
{
    startPairs ({ { kMonitor, "6140A" }, { kSubGen2, "3270A" } });
    pairWith (kSubGen2, kMonitor);
    roomMinimum (kSubGen2, -45);
    auto* monitor = device (kMonitor);
    {
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        monitor->model->setDelay (1.8, false);
    }
    auto delayOnTheUnit = [&] { return network.snapshot (kMonitor).state["delay.samples"]; };
    const double groupDelay = delayOnTheUnit();
    controller->setBypassEQ (true);
    const double bypassedDelay = delayOnTheUnit();
    ASSERT_NE (groupDelay, bypassedDelay);

    std::vector<double> delays;
    progress.onWait = [&] (int ms) {
        if (ms == SubAlignPhaseSearch::kSettleMs)
            delays.push_back (delayOnTheUnit());
    };
    EXPECT_EQ (search(), SubAlignPhaseSearch::Outcome::completed);
    EXPECT_EQ (delays, std::vector<double> ((size_t) SubAlignPhaseSearch::kSteps, groupDelay));
    EXPECT_EQ (delayOnTheUnit(), bypassedDelay);
    controller->setBypassEQ (false);
    EXPECT_EQ (delayOnTheUnit(), groupDelay);
}

// The search is for the setup that was current where the user started it
// (its window makes it then): another that came in before the worker began is
// not played, and one that came in during the search keeps its own solos.
TEST_F (SubAlignSearch, AnotherSetupThatCameInIsNeitherPlayedNorCleared)
{
    startPairs ({ { kMonitor, "6140A" }, { kSubGen1, "3160A" } });
    pairWith (kSubGen1, kMonitor);
    roomMinimum (kSubGen1, 30);
    const int generatorFrames = network.snapshot (kSubGen1).count (0x05);
    {
        SubAlignPhaseSearch s (*controller);
        ++controller->setupGeneration;   // the swap, delivered before the worker
        s.run (progress);
        EXPECT_TRUE (s.pairs.empty());
    }
    EXPECT_EQ (network.snapshot (kSubGen1).count (0x05), generatorFrames) << "nothing played";

    auto* monitor = device (kMonitor);
    const auto swapped = swapAtFirstWait ([&] { controller->setup->setDeviceSolo (monitor, true, false); });
    search();
    EXPECT_TRUE (*swapped);
    std::lock_guard<std::mutex> g (controller->controllerMutex);
    EXPECT_EQ (monitor->userPlaceState(), juce::String ("soloed")) << "the new setup's solo";
}
