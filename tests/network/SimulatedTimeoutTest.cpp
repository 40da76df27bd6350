#include "EngineFixture.h"

#include <atomic>
#include <thread>

// The simulated adapter waits out a read that finds nothing, as the hardware
// does: a silent unit or a race nobody answers costs the exchange's time-out.
class SimulatedTimeout : public EngineFixture
{
protected:
    double timedExchange (std::initializer_list<uint8_t> request)
    {
        vrkMessageBuffer b;
        build (b, request);
        const auto t0 = std::chrono::steady_clock::now();
        engine->Send (&b);
        EXPECT_FALSE (b.acknowledged());
        return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - t0).count();
    }
};

TEST_F (SimulatedTimeout, SilentUnitAndUnansweredRaceWaitTheirTimeOut)
{
    unitAt (9, 0x090909, "6240A").silentFrames = 1;
    EXPECT_GE (timedExchange ({ 9, 0x08 }), 60.0);
    EXPECT_GE (timedExchange ({ 0xFF, 0xFE }), 60.0);   // every unit holds an address: nobody answers
    EXPECT_EQ (network.timeoutsWaited(), 2);
    EXPECT_DOUBLE_EQ (network.timeoutMsWaited(), 120.0);
}

TEST_F (SimulatedTimeout, ScaleShortensTheWaitAndAnAnswerEndsItAtOnce)
{
    auto& unit = unitAt (9, 0x090909, "6240A");
    network.setTimeScale (0.25);
    unit.silentFrames = 1;
    EXPECT_GE (timedExchange ({ 9, 0x08 }), 15.0);
    EXPECT_DOUBLE_EQ (network.timeoutMsWaited(), 15.0);

    vrkMessageBuffer b;
    build (b, { 9, 0x08 });
    engine->Send (&b);
    EXPECT_TRUE (b.acknowledged());
    EXPECT_EQ (network.timeoutsWaited(), 1) << "a reply that comes ends the read without a time-out";
}

// The bus model makes up the simulator's own lateness on later reports, but
// never runs ahead of its time line: a stream of exchanges takes at least
// its reports' bus time plus its time-outs, inside the simulator's calls.
TEST_F (SimulatedTimeout, BusModelNeverRunsAheadOfItsTimeLine)
{
    auto& unit = unitAt (9, 0x090909, "6240A");
    network.setBusModel (2.0);
    const auto before = network.hostTime();
    const int reports0 = network.reportsWritten() + network.reportsRead();

    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 12; ++i)
    {
        if (i == 5)
            network.locked ([&] { unit.silentFrames = 1; });
        vrkMessageBuffer b;
        build (b, { 9, 0x08 });
        engine->Send (&b);
        EXPECT_EQ (b.acknowledged(), i != 5) << i;
    }
    const double wallMs = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - t0).count();

    const int reports = network.reportsWritten() + network.reportsRead() - reports0;
    EXPECT_EQ (reports, 23);   // the silent poll wrote its request and read nothing
    const double floorMs = reports * 2.0 + network.timeoutMsWaited();
    EXPECT_DOUBLE_EQ (network.timeoutMsWaited(), 60.0);
    EXPECT_GE (wallMs, floorMs);
    EXPECT_GE (network.hostTime().inCallsMs - before.inCallsMs, floorMs);
    EXPECT_GE (network.hostTime().busLateMs, before.busLateMs);
}

// While a report is on the modelled bus the simulator's lock is free: a
// capture of thousands of reports at a hardware-like pace held it for
// seconds, and nothing (a test, the simulated program's status) could read a
// unit during a sweep. Two reports of 2.5 s here; the lock, asked for all the
// while, is never kept from the asker for most of a report.
TEST_F (SimulatedTimeout, AReportOnTheBusLeavesTheSimulatorsLockFree)
{
    unitAt (9, 0x090909, "6240A");
    network.setBusModel (2500.0);
    std::atomic<bool> sending { true };
    std::thread host ([&] {
        vrkMessageBuffer b;
        build (b, { 9, 0x08 });
        engine->Send (&b);
        EXPECT_TRUE (b.acknowledged());
        sending = false;
    });
    double longestWaitMs = 0;
    int taken = 0;
    while (sending)
    {
        const auto t0 = std::chrono::steady_clock::now();
        network.locked ([] { return 0; });
        longestWaitMs = std::max (longestWaitMs, std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - t0).count());
        ++taken;
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    host.join();
    EXPECT_GT (taken, 1);
    EXPECT_LT (longestWaitMs, 1500.0) << "the lock was held through a report's bus time";
}
