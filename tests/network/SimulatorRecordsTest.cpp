#include "EngineFixture.h"
#include "SimGen1MonitorDecoders.h"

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

// A broadcast is every unit's frame: each unit's decoders follow it (the
// measurement switch a sweep set is cleared for all by the bass-management
// broadcast), as the units on the bus do.
TEST_F (SimulatorRecords, ABroadcastIsDecodedIntoEveryUnitsState)
{
    sim::installGen1MonitorDecoders (network);
    auto& left = unitAt (9, 0x090909, "6150A");
    auto& right = unitAt (10, 0x0A0A0A, "6150A");
    for (const uint8_t address : { (uint8_t) 9, (uint8_t) 10 })
    {
        vrkMessageBuffer b;
        build (b, { address, 0x3D, 0x00, 0x01 });
        engine->Send (&b);
    }
    EXPECT_EQ (left.value ("measurementSwitch"), 1);
    EXPECT_EQ (right.value ("measurementSwitch"), 1);

    network.locked ([&] {
        network.clearLog();
        return 0;
    });
    vrkMessageBuffer b;
    build (b, { 0xFF, 0x3D, 0x00, 0x00 });
    engine->Send (&b);
    EXPECT_EQ (left.value ("measurementSwitch"), 0);
    EXPECT_EQ (right.value ("measurementSwitch"), 0);
    const auto log = network.log();
    ASSERT_EQ (log.size(), 1u) << "the broadcast, and nobody answers it";
    EXPECT_EQ (sim::hex (log[0].frame).substr (0, 5), "FF 3D");
}
