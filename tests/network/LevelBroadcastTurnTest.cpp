#include "EngineFixture.h"

#include <thread>

// A master-level change made while another thread's exchange waits for its
// reply goes out as soon as that exchange ends, before the next exchange the
// other thread has queued (a poll's retry, the next pass of a race).
class LevelBroadcastTurn : public EngineFixture
{
protected:
    bool waitForFrames (uint8_t address, uint8_t command, size_t n)
    {
        for (int i = 0; i < 2000; ++i)
        {
            if (network.sentFrames (address, command).size() >= n)
                return true;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        return false;
    }
};

TEST_F (LevelBroadcastTurn, GoesBeforeTheRetryOfASilentUnitsPoll)
{
    unitAt (9, 0x090909, "6240A").silentFrames = 2;
    network.setTimeScale (5.0);   // each unanswered poll waits 300 ms: time enough to queue the level

    std::thread poller ([this] {
        vrkMessageBuffer b;
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            build (b, { 9, 0x08 });
            engine->Send (&b);
        }
    });
    const bool firstPollOut = waitForFrames (9, 0x08, 1);
    engine->sendVolume (-20.0f);
    poller.join();
    ASSERT_TRUE (firstPollOut);

    const auto frames = network.sentFrames();
    ASSERT_EQ (frames.size(), 3u);
    EXPECT_EQ (frames[0], (sim::Bytes { 9, 0x08 }));
    ASSERT_GE (frames[1].size(), 2u);
    EXPECT_EQ (frames[1][0], 0xFF);
    EXPECT_EQ (frames[1][1], 0x1F) << "the level goes before the retry";
    EXPECT_EQ (frames[2], (sim::Bytes { 9, 0x08 }));
    EXPECT_EQ (network.lastMasterGain(), vrkVNetEngine::levelToGain (-20.0f));
}

TEST_F (LevelBroadcastTurn, GoesBeforeTheNextPassOfARaceNobodyAnswers)
{
    network.setTimeScale (5.0);
    std::thread racer ([this] {
        vrkMessageBuffer b;
        for (int pass = 0; pass < 2; ++pass)
        {
            build (b, { 0xFF, 0xFE });
            engine->Send (&b);
        }
    });
    const bool firstPassOut = waitForFrames (0xFF, 0xFE, 1);
    engine->sendVolume (-30.0f);
    racer.join();
    ASSERT_TRUE (firstPassOut);

    const auto frames = network.sentFrames();
    ASSERT_EQ (frames.size(), 3u);
    EXPECT_EQ (frames[0], (sim::Bytes { 0xFF, 0xFE }));
    ASSERT_GE (frames[1].size(), 2u);
    EXPECT_EQ (frames[1][1], 0x1F);
    EXPECT_EQ (frames[2], (sim::Bytes { 0xFF, 0xFE }));
}
