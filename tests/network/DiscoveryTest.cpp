#include "EngineFixture.h"

using sim::Bytes;

class Discovery : public EngineFixture
{
protected:
    int count (uint8_t address, uint8_t command) { return (int) network.sentFrames (address, command).size(); }
};

TEST_F (Discovery, RaceWithNoUnitSendsOneRequest)
{
    EXPECT_FALSE (engine->Race());
    EXPECT_EQ (network.sentFrames().size(), 1u);
    EXPECT_EQ (count (0xFF, 0xFE), 1);
}

TEST_F (Discovery, RaceWithThreeNewUnits)
{
    network.addUnit (0x000101, "6240A");
    network.addUnit (0x000202, "6250A");
    network.addUnit (0x7E7D7E, "3260A");   // an id that needs escaping in the assignment
    EXPECT_TRUE (engine->Race());
    EXPECT_EQ (count (0xFF, 0xFE), 4);
    EXPECT_EQ (count (0xF0, 0x02), 3);
    EXPECT_EQ (engine->ridTable[2].load(), 0x000101u);
    EXPECT_EQ (engine->ridTable[3].load(), 0x000202u);
    EXPECT_EQ (engine->ridTable[4].load(), 0x7E7D7Eu);
    EXPECT_EQ (network.unitById (0x7E7D7E)->address, 4);
    EXPECT_EQ (sim::hex (network.sentFrames (0xF0, 0x02)[2]), "F0 02 7E 7D 7E 04");

    // Units that hold an address no longer answer.
    network.clearLog();
    EXPECT_FALSE (engine->Race());
    EXPECT_EQ (network.sentFrames().size(), 1u);
}

TEST_F (Discovery, AddressesContinueAroundTheRingAfterAReset)
{
    engine->nextRid = 123;
    engine->ridTable[2] = 0xABCDEF;   // still taken by a unit we keep
    network.addUnit (1, "6240A");
    network.addUnit (2, "6240A");
    network.addUnit (3, "6240A");
    network.addUnit (4, "6240A");
    EXPECT_TRUE (engine->Race());
    EXPECT_EQ (network.unitById (1)->address, 123);
    EXPECT_EQ (network.unitById (2)->address, 124);
    EXPECT_EQ (network.unitById (3)->address, 3);   // 2 is skipped
    EXPECT_EQ (network.unitById (4)->address, 4);
    EXPECT_EQ (engine->nextRid, 5);

    // A network reset drops every address but does not rewind the ring.
    engine->Send_Reset_RID (0);
    for (int a = 0; a < 256; ++a)
        engine->ridTable[a] = 0;
    EXPECT_TRUE (engine->Race());
    EXPECT_EQ (network.unitById (1)->address, 5);
    EXPECT_EQ (network.unitById (4)->address, 8);
    EXPECT_EQ (count (0xFF, 0x03), 1);
}

TEST_F (Discovery, RaceEndsWhenEveryAddressIsTaken)
{
    for (int a = 2; a <= 124; ++a)
        engine->ridTable[a] = (uint32_t) (0x100000 + a);
    network.addUnit (0x000999, "6240A");
    EXPECT_FALSE (engine->Race());
    EXPECT_EQ (count (0xF0, 0x02), 0);
    EXPECT_EQ (network.unitById (0x000999)->address, 0);
}

TEST_F (Discovery, UnitThatNeverTakesItsAddressDoesNotHoldTheRaceForEver)
{
    network.addUnit (0x000555, "6240A").ignoresAssignment = true;
    network.setTimeScale (0.05);   // some 250 unanswered assignments
    EXPECT_FALSE (engine->Race());
    EXPECT_LE (count (0xFF, 0xFE), 2 * 123 + 1);
    for (int a = 2; a <= 124; ++a)
        EXPECT_EQ (engine->ridTable[a].load(), 0u);
}

TEST_F (Discovery, PollRetriesOnceWithTheIdenticalFrameAndFreesSilentUnits)
{
    for (uint32_t id : { 0x10u, 0x1Bu, 0x20u })
        network.addUnit (id, "6240A");
    engine->nextRid = 16;
    ASSERT_TRUE (engine->Race());
    ASSERT_EQ (network.unitById (0x10)->address, 16);
    ASSERT_EQ (network.unitById (0x1B)->address, 17);
    network.unitById (0x1B)->address = 0;   // pretend it moved: nobody answers at 17 now

    // Unit at 16 misses the first poll only; address 27 needs escaping in its CRC.
    engine->ridTable[27] = 0x99;
    auto& at27 = network.addUnit (0x99, "6240A");
    at27.address = 27;
    at27.silentFrames = 1;
    network.unitById (0x10)->silentFrames = 1;

    network.clearLog();
    engine->Poll();

    EXPECT_EQ (engine->ridTable[16].load(), 0x10u);
    EXPECT_EQ (engine->ridTable[27].load(), 0x99u);
    EXPECT_EQ (engine->ridTable[17].load(), 0u) << "two silent polls free the address";
    EXPECT_EQ (engine->ridTable[18].load(), 0x20u);
    EXPECT_EQ (count (16, 0x08), 2);
    EXPECT_EQ (count (17, 0x08), 2);
    EXPECT_EQ (count (18, 0x08), 1);
    EXPECT_EQ (count (27, 0x08), 2);

    // Both polls of 27 were the same valid frame (the simulator checked their CRC).
    const auto polls = network.sentFrames (27, 0x08);
    EXPECT_EQ (polls[0], polls[1]);
}
