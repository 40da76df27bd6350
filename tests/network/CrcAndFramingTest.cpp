#include "EngineFixture.h"

using sim::Bytes;

TEST (Crc, CheckValueAndTableAgreeWithBitwiseForm)
{
    const uint8_t check[] = { '1', '2', '3', '4', '5', '6', '7', '8', '9' };
    EXPECT_EQ (vrkVNetEngine::crc16 (check, 9), 0xCE3C);

    // The table-driven engine and the simulator's bit-by-bit form agree on every
    // single byte and on a long message.
    for (int b = 0; b < 256; ++b)
    {
        const uint8_t msg[] = { 0x10, (uint8_t) b };
        ASSERT_EQ (vrkVNetEngine::crc16 (msg, 2), sim::crc16 (msg, 2)) << b;
    }
    uint8_t longMsg[250];
    for (int i = 0; i < 250; ++i)
        longMsg[i] = (uint8_t) (i * 7 + 3);
    EXPECT_EQ (vrkVNetEngine::crc16 (longMsg, 250), sim::crc16 (longMsg, 250));
}

class Framing : public EngineFixture
{
};

// The worked frames: what Send leaves in the transmit message is the exact wire frame.
TEST_F (Framing, WorkedFrames)
{
    struct Case
    {
        const char* what;
        std::function<void (vrkMessageBuffer&)> request;
        Bytes wire;
    };
    const Case cases[] = {
        { "stay online", [] (vrkMessageBuffer& b) { build (b, { 0xFF, 0x04 }); }, { 0xFF, 0x04, 0xBC, 0x84, 0x7E } },
        { "race", [] (vrkMessageBuffer& b) { build (b, { 0xFF, 0xFE }); }, { 0xFF, 0xFE, 0xF2, 0xD1, 0x7E } },
        { "poll 16 (escaped 7D)", [] (vrkMessageBuffer& b) { build (b, { 0x10, 0x08 }); },
          { 0x10, 0x08, 0x7D, 0x5D, 0x84, 0x7E } },
        { "poll 27 (escaped 7E)", [] (vrkMessageBuffer& b) { build (b, { 0x1B, 0x08 }); },
          { 0x1B, 0x08, 0xA1, 0x7D, 0x5E, 0x7E } },
        { "master level 0 dB", [] (vrkMessageBuffer& b) { build (b, { 0xFF, 0x1F, 0x7F, 0xFF, 0xFF }); },
          { 0xFF, 0x1F, 0x7F, 0xFF, 0xFF, 0x83, 0x2F, 0x7E } },
        { "payload 7E and 7D escaped, address and command never",
          [] (vrkMessageBuffer& b) { build (b, { 0x7E, 0x7D, 0x7E, 0x7D }); },
          [] {
              Bytes m { 0x7E, 0x7D, 0x7E, 0x7D };
              return sim::encodeFrame (m);
          }() },
    };
    for (const auto& c : cases)
    {
        vrkMessageBuffer b;
        c.request (b);
        engine->Send (&b);
        EXPECT_EQ (sim::hex (txBytes (b)), sim::hex (c.wire)) << c.what;
    }
}

TEST_F (Framing, ChunkingAtTheReportBoundary)
{
    // A frame of n wire bytes goes out as full 0x3F reports and a last report
    // whose count is its byte count plus 0x80.
    struct Case
    {
        int wireBytes;
        std::vector<uint8_t> counts;
    };
    const Case cases[] = { { 5, { 0x85 } }, { 63, { 0xBF } }, { 64, { 0x3F, 0x81 } }, { 126, { 0x3F, 0xBF } },
                           { 127, { 0x3F, 0x3F, 0x81 } } };
    for (const auto& c : cases)
    {
        // A broadcast whose payload needs no escaping: wire = 2 + payload + 2 CRC + flag,
        // provided the CRC bytes need no escaping either; pick a payload that keeps it so.
        for (uint8_t fill = 0; fill < 200; ++fill)
        {
            vrkMessageBuffer b;
            b.tx.clear();
            b.tx.put (0xFF);
            b.tx.put (0x04);
            for (int i = 0; i < c.wireBytes - 5; ++i)
                b.tx.put (fill);
            b.tx.length = c.wireBytes;
            const uint16_t crc = vrkVNetEngine::crc16 (b.tx.data, c.wireBytes - 3);
            const uint8_t hi = (uint8_t) (crc >> 8), lo = (uint8_t) crc;
            if (fill == 0x7D || fill == 0x7E || hi == 0x7D || hi == 0x7E || lo == 0x7D || lo == 0x7E)
                continue;

            network.clearLog();
            const int before = network.reportsWritten();
            engine->Send (&b);
            EXPECT_EQ (b.tx.length, c.wireBytes);
            EXPECT_EQ (network.reportsWritten() - before, (int) c.counts.size()) << c.wireBytes;
            EXPECT_EQ (b.tx.writeResult, 65);
            ASSERT_EQ (network.sentFrames().size(), 1u) << c.wireBytes;
            break;
        }
    }
}

TEST_F (Framing, EscapedRequestLongerThanTheBufferIsNotSent)
{
    vrkMessageBuffer b;
    b.tx.clear();
    b.tx.put (0x05);
    b.tx.put (0x10);
    for (int i = 0; i < 200; ++i)
        b.tx.put (0x7E);   // each doubles when escaped
    b.tx.length = 205;
    network.clearLog();
    const int before = network.reportsWritten();
    engine->Send (&b);
    EXPECT_EQ (b.tx.writeResult, -1);
    EXPECT_FALSE (b.acknowledged());
    EXPECT_EQ (network.reportsWritten(), before);
}
