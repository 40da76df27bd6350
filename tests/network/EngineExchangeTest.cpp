#include "EngineFixture.h"

using sim::Bytes;

class Exchange : public EngineFixture
{
protected:
    sim::SimUnit& unitAt (int address, uint32_t id = 0x123456) { return EngineFixture::unitAt (address, id, "6240A"); }
};

TEST_F (Exchange, ReplyIsReassembledAcrossReportsAndUnescaped)
{
    unitAt (5);
    // A 150-byte payload full of bytes that need escaping: three or more reports.
    Bytes payload;
    for (int i = 0; i < 150; ++i)
        payload.push_back (i % 3 == 0 ? 0x7E : (i % 3 == 1 ? 0x7D : (uint8_t) i));
    network.onCommand (0x50, [&] (sim::SimNetwork&, sim::SimUnit&, const Bytes& f, Bytes& reply) {
        reply = { f[0], 0x09 };
        reply.insert (reply.end(), payload.begin(), payload.end());
        return true;
    });

    vrkMessageBuffer b;
    build (b, { 5, 0x50 });
    engine->Send (&b);
    ASSERT_TRUE (b.acknowledged());
    const Bytes rx = rxBytes (b);
    ASSERT_EQ (rx.size(), 2 + payload.size() + 3);   // CRC and flag stay in the reply
    EXPECT_EQ (Bytes (rx.begin() + 2, rx.begin() + 2 + (long) payload.size()), payload);
    EXPECT_EQ (rx.back(), 0x7E);
    EXPECT_EQ (b.rx.position, 0);
}

TEST_F (Exchange, BroadcastsGetNoReplyRead)
{
    unitAt (5);
    vrkMessageBuffer b;
    build (b, { 0xFF, 0x04 });
    b.rx.data[0] = 0xAA;
    engine->Send (&b);
    EXPECT_EQ (b.rx.length, 0);
    EXPECT_EQ (b.tx.writeResult, 65);
}

TEST_F (Exchange, SilentUnitGivesAnEmptyUnacknowledgedReply)
{
    auto& u = unitAt (7);
    u.silentFrames = 1;
    vrkMessageBuffer b;
    build (b, { 7, 0x08 });
    engine->Send (&b);
    EXPECT_FALSE (b.acknowledged());
    EXPECT_EQ (b.rx.length, 0);
}

TEST_F (Exchange, WithoutAnOpenLinkNothingIsWrittenAndTheReplyIsUntouched)
{
    network.unplug();
    engine->link->connected = false;
    vrkMessageBuffer b;
    build (b, { 7, 0x08 });
    b.rx.length = 0;
    engine->Send (&b);
    EXPECT_EQ (sim::hex (txBytes (b)), sim::hex (sim::encodeFrame ({ 7, 0x08 })));   // still framed
    EXPECT_FALSE (b.acknowledged());
}

TEST_F (Exchange, FailedWritesOfMiddleAndLastChunk)
{
    unitAt (9);
    // A 100-byte request is two reports. The first failing: printed, the next
    // chunk still written, the link stays up.
    vrkMessageBuffer b;
    auto longRequest = [&] {
        b.tx.clear();
        b.rx.clear();
        b.tx.put (9);
        b.tx.put (0x51);
        for (int i = 0; i < 95; ++i)
            b.tx.put ((uint8_t) i);
        b.tx.length = 100;
    };
    longRequest();
    network.failWriteOfChunk (0);
    const int before = network.reportsWritten();
    engine->Send (&b);
    EXPECT_EQ (network.reportsWritten() - before, 2);
    EXPECT_TRUE (engine->link->connected);

    // The last chunk failing closes the link; the reopen thread brings it back.
    longRequest();
    network.failWriteOfChunk (1);
    engine->Send (&b);
    EXPECT_EQ (b.tx.writeResult, -1);
    EXPECT_FALSE (b.acknowledged());
    EXPECT_GE (logger.count ("Closing USB connection."), 1);
    EXPECT_TRUE (waitForLink (true));
}

TEST_F (Exchange, ReplyLongerThanTheReceiveBufferIsTreatedAsFailed)
{
    unitAt (5);
    network.onCommand (0x52, [] (sim::SimNetwork&, sim::SimUnit&, const Bytes& f, Bytes& reply) {
        reply = { f[0], 0x09 };
        reply.insert (reply.end(), 300, 0x41);
        return true;
    });
    vrkMessageBuffer b;
    build (b, { 5, 0x52 });
    engine->Send (&b);
    EXPECT_FALSE (b.acknowledged());
    EXPECT_EQ (b.rx.length, 0);

    // The stream stays in step: the next exchange reads its own reply.
    build (b, { 5, 0x08 });
    engine->Send (&b);
    EXPECT_TRUE (b.acknowledged());
}

TEST_F (Exchange, InputCountAbove63IsClamped)
{
    unitAt (5);
    network.onCommand (0x53, [] (sim::SimNetwork& n, sim::SimUnit&, const Bytes&, Bytes&) {
        // A report claiming 127 data bytes: only 63 can follow the count byte.
        Bytes report (64, 0x41);
        report[0] = 0x7F;
        report[1] = 5;
        report[2] = 9;
        n.injectInputReport (report);
        Bytes last (64, 0);
        last[0] = 0x81;
        last[1] = 0x7E;
        n.injectInputReport (last);
        return true;   // no ordinary reply
    });
    vrkMessageBuffer b;
    build (b, { 5, 0x53 });
    engine->Send (&b);
    EXPECT_TRUE (b.acknowledged());
    EXPECT_EQ (b.rx.length, 64);
}

TEST_F (Exchange, StoreCommandsWaitLongerForTheirReply)
{
    unitAt (5);
    network.setReplyLatencyMs (150);
    vrkMessageBuffer b;
    build (b, { 5, 0x15, 0x06 });
    engine->Send (&b);
    EXPECT_TRUE (b.acknowledged()) << "0x15 waits 300 ms";

    build (b, { 5, 0x10, 0x01 });
    engine->Send (&b);
    EXPECT_FALSE (b.acknowledged()) << "an ordinary exchange waits 60 ms";
}

TEST_F (Exchange, ALateReplyIsNeverTakenForALaterExchange)
{
    unitAt (5);
    vrkMessageBuffer b;
    auto poll = [&] (int address) {
        build (b, { (uint8_t) address, 0x08 });
        engine->Send (&b);
        return b.acknowledged();
    };

    // Unit 5 answers after the 60 ms time-out; nothing holds address 6.
    // Asked at once, the late reply arrives while address 6 is awaited.
    // The simulator's time runs ten times slower here, so each of these
    // moments lies hundreds of real milliseconds from the next: a loaded
    // machine cannot move one past another.
    network.setTimeScale (10.0);
    network.setReplyLatencyMs (100);
    EXPECT_FALSE (poll (5));
    network.setReplyLatencyMs (0);
    EXPECT_FALSE (poll (6)) << "unit 5's late reply is not the answer of address 6";

    // Asked later, the late reply is already waiting before the request is written.
    network.setReplyLatencyMs (100);
    EXPECT_FALSE (poll (5));
    network.setReplyLatencyMs (0);
    std::this_thread::sleep_for (std::chrono::milliseconds (80 * 10));
    logger.clear();
    EXPECT_FALSE (poll (6));
    EXPECT_EQ (logger.countContaining ("left over from an earlier exchange"), 1);

    // A unit that answers in time is still heard.
    EXPECT_TRUE (poll (5));
    EXPECT_EQ (b.rx.data[0], 5);
}

TEST_F (Exchange, AnEndlessInputStreamEndsTheExchange)
{
    unitAt (5);
    network.onCommand (0x54, [] (sim::SimNetwork& n, sim::SimUnit&, const Bytes&, Bytes&) {
        // Report after report of data without the end flag.
        for (int i = 0; i < 200; ++i)
            n.injectInputReport (Bytes (64, 0x3F));
        return true;
    });
    vrkMessageBuffer b;
    build (b, { 5, 0x54 });
    engine->Send (&b);
    EXPECT_FALSE (b.acknowledged());
    EXPECT_LE (engine->link->reportCount, vrkVNetEngine::kMaxReplyReports);

    // What is left is drained (in bounded steps) before later requests: in
    // the end each reads its own reply.
    for (int i = 0; i < 4; ++i)
    {
        build (b, { 5, 0x08 });
        engine->Send (&b);
    }
    EXPECT_TRUE (b.acknowledged());
}

TEST_F (Exchange, MasterLevelValues)
{
    const std::pair<float, uint32_t> cases[] = {
        { 0.0f, 0x7FFFFF }, { -20.0f, 0x0CCCCC }, { -120.0f, 8 }, { -130.0f, 2 }, { -150.0f, 0 },
    };
    for (auto [dB, gain] : cases)
    {
        engine->sendVolume (dB);
        EXPECT_EQ (network.lastMasterGain(), gain) << dB;
        EXPECT_EQ (engine->lastLevel.load(), dB);
    }
    const auto frames = network.sentFrames (0xFF, 0x1F);
    ASSERT_FALSE (frames.empty());
    EXPECT_EQ (sim::hex (frames.front()), "FF 1F 7F FF FF");
}

TEST_F (Exchange, DeviceStringFields)
{
    auto& u = unitAt (6);
    struct Case
    {
        std::string text;
        bool ok;
        const char* o1;
        const char* o2;
        const char* o3;
        const char* o4;
        const char* o5;
    };
    const Case cases[] = {
        { "TYP-2;MOD-6240A;SW-1.2;HW-3;BLD-411", true, "6240A", "2", "3", "1.2", "411" },
        { "A-1;B-2;C-3;D-4", false, "", "", "", "", "" },                  // four fields
        { "A-1;B;C-3;D-4;E-5", true, "", "1", "4", "3", "5" },              // no '-' gives empty
        { "A-x-y;B-2;C-3;D-4;;", true, "2", "x", "4", "3", "" },            // two '-': text between; empty field counts
        { "", false, "", "", "", "", "" },
    };
    for (const auto& c : cases)
    {
        u.identity39 = c.text;
        juce::String o1 = "k1", o2 = "k2", o3 = "k3", o4 = "k4", o5 = "k5";
        const bool ok = engine->GetDeviceString2 (6, &o1, &o2, &o3, &o4, &o5);
        EXPECT_EQ (ok, c.ok) << c.text;
        if (c.ok)
        {
            EXPECT_EQ (o1, c.o1) << c.text;
            EXPECT_EQ (o2, c.o2) << c.text;
            EXPECT_EQ (o3, c.o3) << c.text;
            EXPECT_EQ (o4, c.o4) << c.text;
            EXPECT_EQ (o5, c.o5) << c.text;
        }
        else
        {
            EXPECT_EQ (o1, "k1");
            EXPECT_EQ (o5, "k5");
        }
    }
}
