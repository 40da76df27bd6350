#include "EngineFixture.h"

// The simulator's frame log and each unit's received frames: complete by
// default (tests read whole exchanges), bounded to the newest frames for a
// program that polls it for hours, without losing what was sent last.
class SimulatorRecords : public EngineFixture
{
};

TEST_F (SimulatorRecords, KeptWholeByDefaultAndBoundedToTheNewestWhenAsked)
{
    constexpr int kExchanges = 600;
    auto& unit = unitAt (9, 0x090909, "6240A");
    for (const size_t kept : { (size_t) 0, (size_t) 50 })
    {
        network.locked ([&] {
            network.clearLog();
            unit.received.clear();
            return 0;
        });
        network.keepNewestFrames (kept);
        for (int i = 0; i < kExchanges; ++i)
        {
            vrkMessageBuffer b;
            build (b, { 9, 0x08 });
            engine->Send (&b);
            engine->sendVolume (-40.0f - (float) (i % 10));
        }
        const auto log = network.log();
        const auto received = network.snapshot (unit.id).received;
        if (kept == 0)
        {
            // A request, its reply and a level broadcast per turn.
            EXPECT_EQ (log.size(), (size_t) kExchanges * 3);
            EXPECT_EQ (received.size(), (size_t) kExchanges * 2);
        }
        else
        {
            EXPECT_GE (log.size(), kept);
            EXPECT_LT (log.size(), 2 * kept);
            EXPECT_GE (received.size(), kept);
            EXPECT_LT (received.size(), 2 * kept);
        }
        // The newest frames are the ones kept.
        ASSERT_FALSE (log.empty());
        EXPECT_EQ (sim::hex (log.back().frame).substr (0, 5), "FF 1F");
        EXPECT_EQ (network.lastMasterGain(), vrkVNetEngine::levelToGain (-49.0f));
        EXPECT_EQ (sim::hex (network.snapshot (unit.id).last (0x1F)), sim::hex (network.sentFrames (0xFF, 0x1F).back()));
    }
}
