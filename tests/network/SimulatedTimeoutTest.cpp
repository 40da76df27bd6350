#include "EngineFixture.h"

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
