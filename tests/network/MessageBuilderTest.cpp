/*
 * Checks the builders that turn parameters into request bytes, and the decoder that reads a notch
 * section back. A builder clears both halves of a vrkMessageBuffer, writes address, command and
 * payload into tx, and sets a length with room for the CRC and end flag. Table cases compare exact
 * bytes, while the notch cases recompute the coefficients in double and allow a few counts of
 * rounding. The last tests pass built buffers to the engine's Send() and compare what the
 * simulated unit received with what was built.
 */
#include "EngineFixture.h"
#include "network/vkMessageFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using sim::Bytes;

namespace
{
using Build = std::function<void (vrkMessageBuffer*)>;

// The request as a builder left it: [address][command][payload].
Bytes request (const vrkMessageBuffer& b)
{
    // position marks the end of what the builder wrote. length is no use here, because it also
    // counts the three bytes of CRC and end flag that are not filled in yet.
    return Bytes (b.tx.data, b.tx.data + b.tx.position);
}

// A buffer full of leftovers from an earlier exchange.
void dirty (vrkMessageBuffer& b)
{
    // The filler bytes differ from 0, so a builder that skips clearing is caught. The rx half
    // imitates an old reply: 0x09 in its second byte is what an acknowledged answer carries, so a
    // leftover could pass for the answer to the new request.
    std::memset (b.tx.data, 0xAA, sizeof (b.tx.data));
    std::memset (b.rx.data, 0x09, sizeof (b.rx.data));
    b.tx.position = 200;
    b.tx.length = 210;
    b.tx.writeResult = 65;
    b.rx.length = 40;
    b.rx.position = 2;
}

// Reads three bytes, high byte first, as a signed number. Bit 23 is the sign: FF FF B5 is
// 0xFFFFB5, less 0x1000000 gives -75, while 00 BB 80 stays 48000. The caller must make sure that
// at + 2 lies inside the message.
int32_t field24 (const Bytes& m, size_t at)
{
    int32_t v = (m[at] << 16) | (m[at + 1] << 8) | m[at + 2];
    return (v & 0x800000) ? v - 0x1000000 : v;
}

// Full scale is 2^23 - 1 = 0x7FFFFF, the largest positive value of a signed 24-bit field, so a
// factor of 1.0 still fits.
constexpr double kQ23 = 8388607.0;
constexpr double kPi = 3.14159265358979323846;

struct FrameCase
{
    const char* what;
    // Takes the buffer as its sole argument, so the parameters of a case are fixed inside its
    // lambda. The gain cases show the scaling: -20 dB is 0.1 * 8388607 = 838860.7, cut to 838860 =
    // 0C CC CC. In the gen2 extra gain the unit is a tenth of a dB: 6.5 gives 65 = 0x41, and 18.4
    // is held at 180 = 0xB4.
    Build build;
    // Compared as text, so it needs the spacing and capitals that sim::hex() produces. Packed
    // fields can be worked out by hand: bass management 1 2 3 1 puts two bits per argument, the
    // first lowest, so 1 + (2 << 2) + (3 << 4) + (1 << 6) = 0x79. In the mask case 7, 5 and 0x13
    // are cut to 3, 1 and 3, which with 2 on top gives 0xB7.
    const char* frame;   // [address][command][payload] in hex
};

// clang-format off
const FrameCase kFrames[] = {
    // Input selection: which of c and d each mode carries.
    { "input mode 0", [] (auto* b) { AudioInput::setGen2 (b, 5, 1, 0, 0x11, 0x22); }, "05 40 01 00 00 00" },
    { "input mode 1", [] (auto* b) { AudioInput::setGen2 (b, 5, 1, 1, 0x11, 0x22); }, "05 40 01 01 11 00" },
    { "input mode 2", [] (auto* b) { AudioInput::setGen2 (b, 5, 1, 2, 0x11, 0x22); }, "05 40 01 02 00 22" },
    { "input mode 3", [] (auto* b) { AudioInput::setGen2 (b, 5, 0, 3, 0x11, 0x22); }, "05 40 00 03 11 22" },
    { "input mode 4", [] (auto* b) { AudioInput::setGen2 (b, 5, 0, 4, 0x11, 0x22); }, "05 40 00 04 11 22" },
    { "input mode 5", [] (auto* b) { AudioInput::setGen2 (b, 5, 0, 5, 0x11, 0x22); }, "05 40 00 05 00 00" },
    { "24-bit input mode 2", [] (auto* b) { AudioInput::setGen2_24bit (b, 5, 0, 2, 0xA5F0); },
      "05 44 00 02 00 00 00 00 00 00 A5 F0" },
    { "24-bit input mode 4", [] (auto* b) { AudioInput::setGen2_24bit (b, 5, 1, 4, 0x01020304); },
      "05 44 01 04 00 00 00 00 01 02 03 04" },
    { "24-bit input off", [] (auto* b) { AudioInput::setGen2_24bit (b, 5, 1, 0, 0xA5F0); },
      "05 44 01 00 00 00 00 00 00 00 00 00" },

    // Level: Q23 gain, never above 0 dB.
    { "sensitivity 0 dB", [] (auto* b) { Sensitivity::set24bit (b, 5, 0.0f, false); }, "05 10 01 00 7F FF FF" },
    { "sensitivity +3 dB", [] (auto* b) { Sensitivity::set24bit (b, 5, 3.0f, true); }, "05 10 01 00 7F FF FF" },
    { "sensitivity -6 dB", [] (auto* b) { Sensitivity::set24bit (b, 5, -6.0f, false); }, "05 10 01 00 40 26 E6" },
    { "sensitivity -20 dB", [] (auto* b) { Sensitivity::set24bit (b, 5, -20.0f, false); }, "05 10 01 00 0C CC CC" },
    { "sensitivity NaN", [] (auto* b) { Sensitivity::set24bit (b, 5, std::nanf (""), false); }, "05 10 01 00 00 00 00" },

    { "extra gain 6", [] (auto* b) { ExtraGain::set24bit (b, 5, 6.0f); }, "05 10 01 FF 00 00 01" },
    { "extra gain 12", [] (auto* b) { ExtraGain::set24bit (b, 5, 12.0f); }, "05 10 01 FF 00 00 02" },
    { "extra gain 18", [] (auto* b) { ExtraGain::set24bit (b, 5, 18.0f); }, "05 10 01 FF 00 00 03" },
    { "extra gain 7", [] (auto* b) { ExtraGain::set24bit (b, 5, 7.0f); }, "05 10 01 FF 00 00 00" },
    { "gen2 extra gain 6.5", [] (auto* b) { ExtraGain::setGen2 (b, 5, 6.5f); }, "05 10 01 09 00 00 41" },
    { "gen2 extra gain 18.4", [] (auto* b) { ExtraGain::setGen2 (b, 5, 18.4f); }, "05 10 01 09 00 00 B4" },
    { "gen2 extra gain -1", [] (auto* b) { ExtraGain::setGen2 (b, 5, -1.0f); }, "05 10 01 09 00 00 00" },
    { "gen2 extra gain huge", [] (auto* b) { ExtraGain::setGen2 (b, 5, 1e30f); }, "05 10 01 09 00 00 B4" },

    // Delay in samples at 48 kHz, rounded half up.
    { "delay 1 ms", [] (auto* b) { gDelay::set24bit (b, 5, 1.0f, 7); }, "05 10 02 00 00 00 30" },
    { "delay 0.01 ms", [] (auto* b) { gDelay::set24bit (b, 5, 0.01f, 0); }, "05 10 02 00 00 00 00" },
    { "delay 200 ms", [] (auto* b) { gDelay::set24bit (b, 5, 200.0f, 0); }, "05 10 02 00 00 25 80" },

    { "location", [] (auto* b) { NetSettings::setLocationGen1 (b, 5); }, "05 10 02 81 00 00 03" },
    { "RSM gen1", [] (auto* b) { RSM::setRSMDelayGen1 (b, 5, 0x12, 0x34); }, "05 10 02 85 34 00 12" },
    { "RSM delay 300", [] (auto* b) { RSM::setRSMDelayGen2 (b, 5, 300); }, "05 3A 01 00 00 01 2C" },
    { "RSM delay 65536", [] (auto* b) { RSM::setRSMDelayGen2 (b, 5, 65536); }, "05 3A 01 00 01 00 00" },
    { "RSM sensitivity -75", [] (auto* b) { RSM::setRSMSensitivityGen2 (b, 5, -75); }, "05 3A 02 FF FF FF B5" },
    { "RSM sensitivity -68", [] (auto* b) { RSM::setRSMSensitivityGen2 (b, 5, -68); }, "05 3A 02 FF FF FF BC" },
    { "RSM sensitivity -61", [] (auto* b) { RSM::setRSMSensitivityGen2 (b, 5, -61); }, "05 3A 02 FF FF FF C3" },

    // Subwoofer bass handling.
    { "crossover 85", [] (auto* b) { CrossOver::setSubGen1 (b, 5, 85); }, "05 10 03 00 00 00 55" },
    { "LFE crossover", [] (auto* b) { LFECrossOver::setSubGen1 (b, 5, 80); }, "05 10 03 04 00 00 78" },
    { "roll-off 4", [] (auto* b) { BassRollOff::setSubGen1 (b, 5, 4); }, "05 10 08 00 00 00 FE" },
    { "roll-off 5", [] (auto* b) { BassRollOff::setSubGen1 (b, 5, 5); }, "05 10 08 00 00 00 FE" },
    { "roll-off 0", [] (auto* b) { BassRollOff::setSubGen1 (b, 5, 0); }, "05 10 08 00 00 00 00" },
    { "roll-off -3", [] (auto* b) { BassRollOff::setSubGen1 (b, 5, -3); }, "05 10 08 00 00 00 01" },
    { "bass management 1 2 3 1", [] (auto* b) { BassManagement::setSubGen1 (b, 5, 1, 2, 3, 1); }, "05 18 40 00 79" },
    { "bass management masks", [] (auto* b) { BassManagement::setSubGen1 (b, 5, 7, 5, 0x13, 2); }, "05 18 40 00 B7" },
    { "bass extension 1 Hz", [] (auto* b) { BassExtensionXO::setGen2 (b, 5, 1); }, "05 4B 00 00 00 01" },
    { "bass extension 45 Hz", [] (auto* b) { BassExtensionXO::setGen2 (b, 5, 45); }, "05 4B 00 00 00 2D" },

    // First-generation flash.
    { "flash read", [] (auto* b) { Flash::readFlashGen1 (b, 5, 0x00, 0x76, 0x20, 32); }, "05 07 00 76 20 20" },
    { "flash erase", [] (auto* b) { Flash::eraseFlashGen1 (b, 5, 0x00, 0x3C); }, "05 15 30 00 3C 00" },
    { "flash write", [] (auto* b) {
          // 0x7E is also the frame's end flag, yet the builder must store it as it is, since
          // escaping belongs to Send(). The closing 0x00 shows that the count decides how much is
          // copied, not the content.
          const uint8_t data[] = { 0x55, 0x7E, 0x00 };
          Flash::writeFlashGen1 (b, 5, 0x00, 0x7B, 0xFF, data, 3);
      }, "05 15 06 00 7B FF 55 7E 00" },

    // First-generation monitor generator: code, output mask, sine step.
    { "gen1 pink (F1)", [] (auto* b) { TestSignals::setGeneration1 (b, 5, true, false, false, false, false, false, false, false, 0); },
      "05 05 04 80 00 03" },
    { "gen1 pink (F2)", [] (auto* b) { TestSignals::setGeneration1 (b, 5, false, true, false, false, false, false, false, false, 0); },
      "05 05 04 80 00 03" },
    { "gen1 sweep", [] (auto* b) { TestSignals::setGeneration1 (b, 5, false, false, true, true, false, false, false, false, 0); },
      "05 05 05 80 00 03" },
    { "gen1 off", [] (auto* b) { TestSignals::setGeneration1 (b, 5, false, false, false, false, false, false, false, false, 1000); },
      "05 05 06 80 00 00" },
    { "gen1 off, mute F5", [] (auto* b) { TestSignals::setGeneration1 (b, 5, false, false, false, false, true, false, false, false, 0); },
      "05 05 06 80 00 03" },
    { "gen1 off, mute F6", [] (auto* b) { TestSignals::setGeneration1 (b, 5, false, false, false, false, false, true, false, false, 0); },
      "05 05 06 80 00 83" },
    { "gen1 off, mutes F7 F8", [] (auto* b) { TestSignals::setGeneration1 (b, 5, false, false, false, false, false, false, true, true, 0); },
      "05 05 06 80 00 63" },
    { "gen1 sine 1000", [] (auto* b) { TestSignals::setGeneration1 (b, 5, false, false, true, false, false, false, false, false, 1000); },
      "05 05 00 80 00 03 04 00 00 04 30 54" },
    { "gen1 sine 15000", [] (auto* b) { TestSignals::setGeneration1 (b, 5, false, false, true, false, false, false, true, true, 15000); },
      "05 05 00 80 00 63 04 00 00 3E D4 F3" },
    { "gen1 sine 30000", [] (auto* b) { TestSignals::setGeneration1 (b, 5, false, false, true, false, false, false, false, false, 30000); },
      "05 05 00 80 00 03 04 00 00 7D A9 E7" },

    // Second-generation generator.
    { "gen2 off", [] (auto* b) { TestSignals::setGeneration2 (b, 5, false, false, false, false, false, false, false, false, false, false, 46, 1000); },
      "05 05 04 00 00 00 FF FF EA 00 01 90 00 02 DA" },
    { "gen2 sweep", [] (auto* b) { TestSignals::setGeneration2 (b, 5, false, false, false, true, false, false, false, false, false, false, 0, 0); },
      "05 05 05 80 00 00 00 00 16 00 01 90 00 02 DA" },
    { "gen2 sweep with driver mutes", [] (auto* b) { TestSignals::setGeneration2 (b, 5, false, false, false, true, false, true, true, true, false, false, 0, 0); },
      "05 05 05 9C 00 00 00 00 16 00 01 90 00 02 DA" },
    { "gen2 pink level -10", [] (auto* b) { TestSignals::setGeneration2 (b, 5, true, false, false, false, false, false, false, false, false, false, -10, 0); },
      "05 05 04 80 00 00 FF FF F6 00 01 90 00 02 DA" },
    { "gen2 pink level 0", [] (auto* b) { TestSignals::setGeneration2 (b, 5, false, true, false, false, false, false, false, false, false, false, 0, 0); },
      "05 05 04 80 00 00 00 00 16 00 01 90 00 02 DA" },
    { "gen2 pink level 300", [] (auto* b) { TestSignals::setGeneration2 (b, 5, true, false, false, false, false, false, false, false, false, false, 300, 0); },
      "05 05 04 80 00 00 00 00 2C 00 01 90 00 02 DA" },
    { "gen2 pink with sine frequency", [] (auto* b) { TestSignals::setGeneration2 (b, 5, true, false, true, false, false, false, false, false, false, false, 5, 1000); },
      "05 05 04 80 00 00 00 00 05 00 03 E8 00 02 DA" },
    { "gen2 sine, first channel", [] (auto* b) { TestSignals::setGeneration2 (b, 5, false, false, true, false, false, false, false, false, true, false, 46, 60); },
      "05 05 08 A0 00 01 00 00 16 00 00 3C 00 02 DA" },
    { "gen2 sine, both channels, silence", [] (auto* b) { TestSignals::setGeneration2 (b, 5, false, false, true, false, true, false, false, false, true, true, 46, 60); },
      "05 05 08 BC 00 03 00 00 16 00 00 3C 00 02 DA" },
    { "gen2 off, second channel", [] (auto* b) { TestSignals::setGeneration2 (b, 5, false, false, false, false, false, false, false, false, false, true, 0, 0); },
      "05 05 04 20 00 02 FF FF EA 00 01 90 00 02 DA" },

    // First-generation subwoofer generator.
    { "sub sine 85 Hz", [] (auto* b) { TestSignals::setGeneration1Sub (b, 5, false, false, true, false, false, false, false, false, 0, 85); },
      "05 05 00 40 00 FF 04 8A A7 00 5B 25" },
    { "sub sine, negative level, mutes F7 F8", [] (auto* b) { TestSignals::setGeneration1Sub (b, 5, false, false, true, false, false, false, true, true, -3, 85); },
      "05 05 00 40 00 FF 00 00 06 00 5B 25" },
    { "sub sine 1000 Hz", [] (auto* b) { TestSignals::setGeneration1Sub (b, 5, false, false, true, false, false, false, false, false, 46, 1000); },
      "05 05 00 40 00 FF 04 8A A7 04 30 54" },
    { "sub sine 15000 Hz", [] (auto* b) { TestSignals::setGeneration1Sub (b, 5, false, false, true, false, false, false, false, false, 0, 15000); },
      "05 05 00 40 00 FF 04 8A A7 3E D4 F4" },
    { "sub identify", [] (auto* b) { TestSignals::setGeneration1Sub (b, 5, true, true, false, false, false, false, false, false, 0, 50); },
      "05 05 00 40 00 03 04 8A A7 00 35 9D" },
    { "sub pink -10 dB", [] (auto* b) { TestSignals::setGeneration1Sub (b, 5, false, true, false, false, false, false, false, false, -10, 0); },
      "05 05 01 40 00 FF 28 7A 26" },
    { "sub pink +6 dB is 0 dB", [] (auto* b) { TestSignals::setGeneration1Sub (b, 5, false, true, false, false, false, false, false, false, 6, 0); },
      "05 05 01 40 00 FF 7F FF FF" },
    { "sub sweep", [] (auto* b) { TestSignals::setGeneration1Sub (b, 5, false, false, false, true, false, false, false, false, -20, 0); },
      "05 05 05 40 00 FF 0C CC CC" },
    { "sub silence", [] (auto* b) { TestSignals::setGeneration1Sub (b, 5, false, false, false, false, true, false, false, false, 0, 0); },
      "05 05 00 40 00 83 04 8A A7 00 00 00" },
    { "sub silence, mute F7", [] (auto* b) { TestSignals::setGeneration1Sub (b, 5, false, false, false, false, true, false, true, false, 0, 0); },
      "05 05 00 40 00 00 04 8A A7 00 00 00" },
    { "sub identify, mute F6", [] (auto* b) { TestSignals::setGeneration1Sub (b, 5, true, false, false, false, false, true, false, false, 0, 0); },
      "05 05 00 40 00 83 04 8A A7 00 00 00" },
};
// clang-format on
} // namespace

// Every builder: exact bytes, length = bytes + 3, both messages cleared first.
TEST (MessageBuilders, WorkedFrames)
{
    for (const auto& c : kFrames)
    {
        SCOPED_TRACE (c.what);
        vrkMessageBuffer b;
        dirty (b);
        // The buffer must be dirtied before this call: the checks below prove clearing only
        // because both halves held leftovers.
        c.build (&b);

        EXPECT_EQ (sim::hex (request (b)), c.frame);
        // The three extra bytes are two of CRC and one end flag. Send() needs them counted in
        // advance: a request of 7 bytes has length 10.
        EXPECT_EQ (b.tx.length, b.tx.position + 3);
        EXPECT_EQ (b.tx.writeResult, 0);
        // Starts at position, so a payload that ends in zeros is not mistaken for cleared space.
        // The last byte of the buffer is left out of the check.
        for (int i = b.tx.position; i < b.tx.capacity - 1; ++i)
            ASSERT_EQ (b.tx.data[i], 0) << "stale byte at " << i;
        EXPECT_EQ (b.rx.length, 0);
        EXPECT_EQ (b.rx.position, 0);
        // With the old 0x09 reply gone, a request that gets no answer cannot look acknowledged.
        EXPECT_FALSE (b.acknowledged());
    }
}

// Higher bits are dropped without an error, so 0x1FF becomes 0xFF, which is the broadcast address.
// A caller has to keep addresses within one byte, or the request goes to somebody else.
TEST (MessageBuilders, AddressIsSentAsItsLowByte)
{
    vrkMessageBuffer b;
    NetSettings::setLocationGen1 (&b, 0x1FF);
    EXPECT_EQ (b.tx.data[0], 0xFF);
}

// ---------------------------------------------------------------------------
// Flash writes must fit one message: a too-long write is refused, not cut short.

TEST (FlashWrite, FillsTheMessageAtMostAndRefusesMore)
{
    // As long as the largest count a uint8_t can express, so even the refused calls are given a
    // real array of the size they claim. Each byte holds its own index, which lets a check at one
    // position show that the data was neither shifted nor cut.
    uint8_t data[255];
    for (int i = 0; i < 255; ++i)
        data[i] = (uint8_t) i;

    vrkMessageBuffer b;
    ASSERT_TRUE (Flash::writeFlashGen1 (&b, 9, 0x00, 0x40, 0x00, data, (uint8_t) Flash::kMaxWriteBytes));
    // Six header bytes (address, 0x15, 0x06 and three bytes of flash address), the data, and three
    // bytes of CRC and flag fill the buffer exactly. If the header or the capacity changes,
    // kMaxWriteBytes has to change with it.
    EXPECT_EQ (b.tx.length, b.tx.capacity);
    EXPECT_EQ (b.tx.data[6], 0);
    EXPECT_EQ (b.tx.data[6 + Flash::kMaxWriteBytes - 1], Flash::kMaxWriteBytes - 1);

    // One byte over the limit tests the boundary, and 255 is the largest value that survives the
    // cast to uint8_t.
    for (int n : { Flash::kMaxWriteBytes + 1, 255 })
    {
        SCOPED_TRACE (n);
        // A refusal must also clear the buffer. If the previous request stayed in it, a caller
        // that ignores the result would send that one again.
        dirty (b);
        EXPECT_FALSE (Flash::writeFlashGen1 (&b, 9, 0x00, 0x40, 0x00, data, (uint8_t) n));
        EXPECT_EQ (b.tx.length, 0);
        EXPECT_EQ (b.tx.position, 0);
        EXPECT_EQ (b.tx.data[0], 0);
        EXPECT_EQ (b.rx.length, 0);
    }

    // A null pointer is refused when bytes are expected from it, but is fine with a count of 0:
    // the request is then the six header bytes alone.
    EXPECT_FALSE (Flash::writeFlashGen1 (&b, 9, 0x00, 0x40, 0x00, nullptr, 4));
    EXPECT_TRUE (Flash::writeFlashGen1 (&b, 9, 0x00, 0x40, 0x00, nullptr, 0));
    EXPECT_EQ (sim::hex (request (b)), "09 15 06 00 40 00");
}

// ---------------------------------------------------------------------------
// Lattice notch sections, checked against the filter they stand for.

namespace
{
struct NotchCase
{
    float hz, dB, q;
    int fs;
};

// The set covers both signs of k1: 15000 Hz at 48000 lies above a quarter of the rate, so its
// cosine is negative and k1 positive, while the others give a negative k1. +6 dB is close to the
// top of the gain field: 1.995 halved is 0.998, and full scale is reached at about 6.02 dB.
const NotchCase kNotches[] = {
    { 100.0f, -6.0f, 4.0f, 48000 },  { 1000.0f, 3.0f, 0.7f, 48000 }, { 40.0f, -12.0f, 10.0f, 96000 },
    { 15000.0f, 0.0f, 2.0f, 48000 }, { 60.0f, 6.0f, 1.0f, 44100 },   { 30.0f, -20.0f, 8.0f, 48000 },
};

// The section the coefficients stand for, computed here in double with the true pi.
struct Section
{
    // Already scaled to Q23 but not rounded, so a comparison with the sent integers needs a
    // tolerance.
    double k1, gain, k2;
};

Section expected (const NotchCase& c)
{
    // fs / 2 is an integer division, exact for the even rates in the table. For 1000 Hz, q 0.7 at
    // 48000 the angle is pi * 1000 / 24000 / 0.7 * 0.5 = 0.0935, t is about 0.0938 and k2 about
    // 0.8285 before scaling.
    const double t = std::tan (kPi * c.hz / (c.fs / 2) / c.q * 0.5);
    // The gain is halved so that boosts up to about 6 dB fit a format that ends at 1.0. For +3 dB
    // the factor is 1.4125, stored as 0.7063 of full scale.
    return { -std::cos (2.0 * kPi * c.hz / c.fs) * kQ23, std::pow (10.0, c.dB / 20.0) * 0.5 * kQ23,
             (1.0 - t) / (1.0 + t) * kQ23 };
}
} // namespace

TEST (NotchBuilders, CoefficientsMatchTheSection)
{
    for (const auto& c : kNotches)
    {
        SCOPED_TRACE (testing::Message() << c.hz << " Hz " << c.dB << " dB Q " << c.q << " at " << c.fs);
        const Section s = expected (c);

        vrkMessageBuffer b;
        Notch::set24bit (&b, 0x21, 3, c.hz, c.dB, c.q, c.fs);
        const Bytes n = request (b);
        // Four header bytes and four fields of three bytes: k1 at 4, sample rate at 7, gain at 10
        // and k2 at 13. The fourth header byte is the section number passed in.
        ASSERT_EQ (n.size(), 16u);
        EXPECT_EQ (b.tx.length, 19);
        EXPECT_EQ (sim::hex (Bytes (n.begin(), n.begin() + 4)), "21 10 05 03");
        // Four counts are about 5e-7 of full scale, which leaves room for a builder working in
        // lower precision but not for a wrong formula.
        EXPECT_NEAR (field24 (n, 4), s.k1, 4.0);
        EXPECT_EQ (field24 (n, 7), c.fs);
        EXPECT_NEAR (field24 (n, 10), s.gain, 1.0);
        EXPECT_NEAR (field24 (n, 13), s.k2, 4.0);

        SqrNotch::set24bit (&b, 0x21, 2, c.hz, c.dB, c.q, c.fs);
        const Bytes r = request (b);
        // Two more fields than the plain section, s1 at 16 and s2 at 19, hence 22 bytes and a
        // length of 25.
        ASSERT_EQ (r.size(), 22u);
        EXPECT_EQ (b.tx.length, 25);
        EXPECT_EQ (sim::hex (Bytes (r.begin(), r.begin() + 4)), "21 10 07 02");
        // Same k1, rate and gain as the plain section; k2 differs only by rounding.
        EXPECT_EQ (Bytes (r.begin() + 4, r.begin() + 13), Bytes (n.begin() + 4, n.begin() + 13));
        EXPECT_NEAR (field24 (r, 13), field24 (n, 13), 2.0);
        // s1 and s2 complete k1 and k2 to unit length.
        const double k1 = field24 (r, 4), k2 = field24 (r, 13), s1 = field24 (r, 16), s2 = field24 (r, 19);
        // hypot() ignores signs, so the sign of s1 and s2 needs a check of its own: they are the
        // positive roots of 1 - k1^2 and 1 - k2^2.
        EXPECT_GE (s1, 0.0);
        EXPECT_GE (s2, 0.0);
        EXPECT_NEAR (std::hypot (k1, s1), kQ23, 4.0);
        EXPECT_NEAR (std::hypot (k2, s2), kQ23, 4.0);
    }
}

TEST (NotchBuilders, LowNotchesCarryNegativeCoefficientsAsTwosComplement)
{
    vrkMessageBuffer b;
    Notch::set24bit (&b, 5, 0, 100.0f, 0.0f, 4.0f, 48000);
    const Bytes n = request (b);
    EXPECT_GE (n[4], 0x80);          // k1 = -cos(small angle) < 0
    // Half of 8388607 is 4194303.5, cut to 4194303 = 3F FF FF; rounding up would give 40 00 00.
    EXPECT_EQ (sim::hex (Bytes (n.begin() + 7, n.begin() + 13)), "00 BB 80 3F FF FF");   // 48000, 0 dB halved
}

TEST (NotchDecoder, ReadsBackWhatTheBuilderWrote)
{
    for (const auto& c : kNotches)
    {
        SCOPED_TRACE (testing::Message() << c.hz << " Hz " << c.dB << " dB at " << c.fs);
        vrkMessageBuffer b;
        Notch::set24bit (&b, 5, 1, c.hz, c.dB, c.q, c.fs);

        // The unit answers a read with k1, rate and gain of the stored section.
        const Bytes sent = request (b);
        // Clearing rx does not touch tx, but sent is a copy anyway, so the reply is built from
        // bytes that no longer depend on the buffer.
        b.rx.clear();
        const uint8_t head[] = { 5, 0x09 };
        std::memcpy (b.rx.data, head, 2);
        // In the request the section starts after four header bytes, in the reply after two. Nine
        // bytes cover k1, rate and gain; k2 is left behind, so q cannot be recovered from the
        // reply.
        std::memcpy (b.rx.data + 2, sent.data() + 4, 9);
        // The three bytes of CRC and flag are counted but not filled in: the decoder is handed a
        // reply as it stands after reception, whose length includes them.
        b.rx.length = 2 + 9 + 3;

        double hz = 0, dB = 0, third = 0;
        int fs = 0;
        ASSERT_TRUE (Notch::get24bit (&b, 5, hz, dB, third, fs));
        EXPECT_EQ (fs, c.fs);
        // k1 = -cos(2*pi*f/fs) in Q23 resolves the frequency coarsely near DC,
        // where the cosine is flat: there a few percent is all the format holds.
        const double hzTolerance = c.hz / c.fs < 0.002 ? c.hz * 0.05 : std::max (0.3, c.hz * 1e-4);
        // At 40 Hz and 96000 one count of k1 moves the frequency by about 0.7 Hz, so that case is
        // allowed 5 percent, or 2 Hz. At 1000 Hz and 48000 the limit is 0.3 Hz, and at 15000 Hz it
        // is 1.5 Hz.
        EXPECT_NEAR (hz, c.hz, hzTolerance);
        EXPECT_NEAR (dB, c.dB, 1e-4);
        // Compared with the decoded hz, not with c.hz, so the coarse frequency steps do not count
        // here and the tolerance can be tight. For 1000 Hz at 48000 the value is about 0.0833.
        EXPECT_NEAR (third, 4.0 * hz / c.fs, 1e-6);
    }
}

TEST (NotchDecoder, RefusesRepliesItCannotDecodeAndLeavesOutputsAlone)
{
    struct Case
    {
        const char* what;
        Bytes reply;
    };
    // Each reply fails for a different reason: its length is zero, its second byte is 0x03 and not
    // 0x09, it is too short to hold nine section bytes, or its rate field decodes to 1.
    const Case cases[] = {
        { "no reply", {} },
        { "not acknowledged", { 5, 0x03, 0x80, 0, 0, 0x00, 0xBB, 0x80, 0x3F, 0xFF, 0xFF, 0, 0, 0x7E } },
        { "acknowledged without the section", { 5, 0x09, 0x12, 0x34, 0x7E } },
        { "no sample rate", { 5, 0x09, 0x80, 0, 0, 0x00, 0x00, 0x01, 0x3F, 0xFF, 0xFF, 0, 0, 0x7E } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        vrkMessageBuffer b;
        std::copy (c.reply.begin(), c.reply.end(), b.rx.data);
        b.rx.length = (int) c.reply.size();

        // Four different negative values, so a failed check also shows which output was written. A
        // caller may keep its previous values when the decoder returns false.
        double hz = -1, dB = -2, third = -3;
        int fs = -4;
        EXPECT_FALSE (Notch::get24bit (&b, 5, hz, dB, third, fs));
        EXPECT_EQ (hz, -1);
        EXPECT_EQ (dB, -2);
        EXPECT_EQ (third, -3);
        EXPECT_EQ (fs, -4);
    }
}

// ---------------------------------------------------------------------------
// Built requests go through the real exchange: the simulator decodes each one
// byte-exactly with its own CRC and escaping and sees the bytes the builder wrote.

class BuiltFramesOnTheNetwork : public EngineFixture
{
};

TEST_F (BuiltFramesOnTheNetwork, ArriveIntactAndAreAcknowledged)
{
    auto& unit = network.addUnit (0x0A0B0C, "6241A");
    // The address is set by hand on both sides, in the unit and in the engine's table, which takes
    // the place of a discovery race.
    unit.address = 0x7C;
    engine->ridTable[0x7C] = unit.id;

    uint8_t image[120];
    for (int i = 0; i < 120; ++i)
        image[i] = (uint8_t) (i % 2 == 0 ? 0x7E : 0x7D);   // every data byte escaped: three reports

    // The values are picked to put 0x7E and 0x7D into the fields: the crossover 0x7E7D holds both,
    // and the flash address ends in 0x7E. An error in escaping would change the bytes or the CRC
    // that the unit sees.
    const Build builds[] = {
        [] (auto* b) { CrossOver::setSubGen1 (b, 0x7C, 0x7E7D); },
        [] (auto* b) { RSM::setRSMSensitivityGen2 (b, 0x7C, -75); },
        [] (auto* b) { Notch::set24bit (b, 0x7C, 2, 63.0f, -9.5f, 6.0f, 48000); },
        [] (auto* b) { SqrNotch::set24bit (b, 0x7C, 4, 2500.0f, 4.0f, 3.0f, 96000); },
        [&] (auto* b) { Flash::writeFlashGen1 (b, 0x7C, 0x00, 0x40, 0x7E, image, 120); },
        [] (auto* b) { TestSignals::setGeneration1Sub (b, 0x7C, false, false, true, false, false, false, false, false, 0, 85); },
    };
    for (const auto& build : builds)
    {
        vrkMessageBuffer b;
        build (&b);
        // The copy must be taken before Send(), which frames the message inside the same buffer;
        // afterwards tx holds the CRC, the flag and the escaped bytes as well.
        const Bytes built = request (b);
        SCOPED_TRACE (sim::hex (built));

        engine->Send (&b);
        EXPECT_TRUE (b.acknowledged());
        EXPECT_EQ (sim::hex (unit.received.back()), sim::hex (built));
    }
    // One arrival per builder: an acknowledged request must not be sent a second time.
    EXPECT_EQ (unit.received.size(), std::size (builds));
}

TEST_F (BuiltFramesOnTheNetwork, ARefusedFlashWriteSendsNothing)
{
    auto& unit = network.addUnit (0x0A0B0D, "6241A");
    unit.address = 9;
    engine->ridTable[9] = unit.id;

    uint8_t data[255] {};
    vrkMessageBuffer b;
    ASSERT_FALSE (Flash::writeFlashGen1 (&b, 9, 0, 0x40, 0, data, 255));
    // The refused write left length 0, and Send() must take that as nothing to send. The unit is
    // present at address 9, so the silence comes from the empty request and not from a missing
    // receiver.
    engine->Send (&b);
    EXPECT_FALSE (b.acknowledged());
    EXPECT_TRUE (unit.received.empty());
    // Covers the whole network, so a stray frame to another address or a broadcast would be
    // noticed too.
    EXPECT_TRUE (network.sentFrames().empty());
}
