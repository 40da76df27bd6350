/*
 * Checks the pure building blocks of Gen2Messages without a linked unit: filter coefficients, the
 * limits on gain and Q, and the layout of a biquad frame. Coefficients are compared with fixed bit
 * patterns and also by their gain at the ends of the spectrum, so both a rounding change and a
 * wrong formula show up. Filters that cannot be computed must come back flat, and some of them
 * must leave a log line.
 */
#include "Gen2Fixture.h"
#include "TestLogger.h"
#include "models/gen2/Gen2Messages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

using Biquad = Gen2Messages::Biquad;
using Kind = Gen2Messages::ShelfKind;

namespace
{
// Writes the five coefficients in the order they are sent, each with its least significant byte
// first: 1.0f is 0x3F800000 and gives "00 00 80 3F". The longest piece is a separator of 2, 11
// characters and the ending zero, 14 in all, so 16 are enough.
std::string bytesOf (const Biquad& b)
{
    std::string s;
    for (float v : b.c)
    {
        uint32_t bits;
        std::memcpy (&bits, &v, 4);
        char t[16];
        std::snprintf (t, sizeof (t), "%s%02X %02X %02X %02X", s.empty() ? "" : ", ", bits & 0xFF, (bits >> 8) & 0xFF,
                       (bits >> 16) & 0xFF, bits >> 24);
        s += t;
    }
    return s;
}

// Compares as many coefficients as the list holds, so a shorter list leaves the rest unchecked and
// a longer one than five would read past the array.
void expectNear (const Biquad& b, std::initializer_list<double> expected, double tolerance)
{
    int k = 0;
    for (double e : expected)
    {
        EXPECT_NEAR (b.c[k], e, tolerance) << "coefficient " << k;
        ++k;
    }
}
} // namespace

TEST (Gen2Coefficients, WorkedExamplesMatchTheUnitsBytes)
{
    // A notch at 1000 Hz, -6 dB, Q 2 on a 48 kHz unit, byte for byte.
    EXPECT_EQ (bytesOf (Gen2Messages::notch (1000.0f, -6.0f, 2.0f, 48000)),
               "97 5F 7A 3F, 5E A0 F2 BF, 11 11 6F 3F, 5E A0 F2 3F, A9 70 69 BF");

    // The three-way's HF shelf: 6000 Hz, -2 dB, slope as the LF shelf, 96 kHz.
    expectNear (Gen2Messages::shelf (Kind::high, 6000.0f, -2.0f, 96000, 0.6),
                { 0.8352149, -0.9138673, 0.1635622, 1.161483, -0.2463932 }, 5e-7);

    // The same notch at 96 kHz has half the w0, so other coefficients.
    const Biquad at96 = Gen2Messages::notch (1000.0f, -6.0f, 2.0f, 96000);
    EXPECT_NE (bytesOf (at96), bytesOf (Gen2Messages::notch (1000.0f, -6.0f, 2.0f, 48000)));
    EXPECT_EQ (at96.c[3], -at96.c[1]);   // a1 equals b1 in the peaking form
}

TEST (Gen2Coefficients, IndependentReferenceValuesForEachKindAndRate)
{
    // Computed by a separate script from the formulas as written (w0 and the
    // gain exponent in single precision, trigonometry and terms in double,
    // each term rounded to single, quotients in single), not by this code.
    // Shelves: the LF slope (alpha = sin w0 / 0.6), the two-way's HF slope
    // (sin w0) and the three-way's HF slope (sin w0 / 0.6).
    struct Case
    {
        const char* what;
        // A callable and not a finished result, so each filter is computed in the loop, next to
        // the check that names it.
        std::function<Biquad()> compute;
        uint32_t bits[5];
    };
    // Bits are listed as whole words, so the first row is the worked example above with its bytes
    // turned round: 0x3F7A5F97 there reads 97 5F 7A 3F.
    const Case cases[] = {
        { "notch 1000 Hz -6 dB Q 2 at 48000", [] { return Gen2Messages::notch (1000.0f, -6.0f, 2.0f, 48000); }, { 0x3F7A5F97, 0xBFF2A05E, 0x3F6F1111, 0x3FF2A05E, 0xBF6970A9 } },
        { "notch 63 Hz -8 dB Q 1 at 48000", [] { return Gen2Messages::notch (63.0f, -8.0f, 1.0f, 48000); }, { 0x3F7EFFE6, 0xBFFE544C, 0x3F7DAD1D, 0x3FFE544C, 0xBF7CAD03 } },
        { "notch 250 Hz -3.5 dB Q 4.5 at 96000", [] { return Gen2Messages::notch (250.0f, -3.5f, 4.5f, 96000); }, { 0x3F7FCFC5, 0xBFFF65D6, 0x3F7F0D67, 0x3FFF65D6, 0xBF7EDD2E } },
        { "notch 5000 Hz -12 dB Q 0.7 at 96000", [] { return Gen2Messages::notch (5000.0f, -12.0f, 0.7f, 96000); }, { 0x3F43C5D4, 0xBFA6408A, 0x3F1B5DC9, 0x3FA6408A, 0xBEBE473B } },
        { "notch 40 Hz -10 dB Q 8 at 12000", [] { return Gen2Messages::notch (40.0f, -10.0f, 8.0f, 12000); }, { 0x3F7F97F0, 0xBFFF5979, 0x3F7F37B0, 0x3FFF5979, 0xBF7ECFA0 } },
        { "low shelf /0.6 100 Hz -6 dB at 48000", [] { return Gen2Messages::shelf (Kind::low, 100.0f, -6.0f, 48000, 0.6); }, { 0x3F7E1A5B, 0xBFF981EF, 0x3F74F142, 0x3FF98002, 0xBF730F78 } },
        { "low shelf /0.6 120 Hz 2.5 dB at 96000", [] { return Gen2Messages::shelf (Kind::low, 120.0f, 2.5f, 96000, 0.6); }, { 0x3F803D2E, 0xBFFCE94C, 0x3F795CD6, 0x3FFCE995, 0xBF79D69F } },
        { "low shelf /0.6 6000 Hz -2 dB at 48000", [] { return Gen2Messages::shelf (Kind::low, 6000.0f, -2.0f, 48000, 0.6); }, { 0x3F6CD8CC, 0xBF235A66, 0xBD6846AB, 0x3F1BB7C6, 0x3DD04800 } },
        { "low shelf /0.6 8000 Hz -4.5 dB at 96000", [] { return Gen2Messages::shelf (Kind::low, 8000.0f, -4.5f, 96000, 0.6); }, { 0x3F5F4842, 0xBF653DA3, 0x3E036ACF, 0x3F5C1CBF, 0xBD143D9C } },
        { "high shelf /1 100 Hz -6 dB at 48000", [] { return Gen2Messages::shelf (Kind::high, 100.0f, -6.0f, 48000, 1.0); }, { 0x3F00E265, 0xBF7DCA16, 0x3EF9DF1B, 0x3FFD3225, 0xBF7A6C25 } },
        { "high shelf /1 120 Hz 2.5 dB at 96000", [] { return Gen2Messages::shelf (Kind::high, 120.0f, 2.5f, 96000, 1.0); }, { 0x3FAA7F9F, 0xC02941C6, 0x3FA8063D, 0x3FFDD933, 0xBF7BB708 } },
        { "high shelf /1 6000 Hz -2 dB at 48000", [] { return Gen2Messages::shelf (Kind::high, 6000.0f, -2.0f, 48000, 1.0); }, { 0x3F598997, 0xBF29B7BE, 0x3E0468EE, 0x3F60236D, 0xBE443E03 } },
        { "high shelf /1 8000 Hz -4.5 dB at 96000", [] { return Gen2Messages::shelf (Kind::high, 8000.0f, -4.5f, 96000, 1.0); }, { 0x3F2A2810, 0xBF353D20, 0x3E410AF4, 0x3F9E70FF, 0xBEC41F59 } },
        { "high shelf /0.6 100 Hz -6 dB at 48000", [] { return Gen2Messages::shelf (Kind::high, 100.0f, -6.0f, 48000, 0.6); }, { 0x3F014306, 0xBF7BF5A5, 0x3EF574DC, 0x3FFB5ECD, 0xBF76C567 } },
        { "high shelf /0.6 120 Hz 2.5 dB at 96000", [] { return Gen2Messages::shelf (Kind::high, 120.0f, 2.5f, 96000, 0.6); }, { 0x3FAA5F65, 0xC028515B, 0x3FA6459F, 0x3FFC70A1, 0xBF78E5DC } },
        { "high shelf /0.6 6000 Hz -2 dB at 48000", [] { return Gen2Messages::shelf (Kind::high, 6000.0f, -2.0f, 48000, 0.6); }, { 0x3F5BCACF, 0xBF05B193, 0xBDB2D298, 0x3F309023, 0x3D7B0F3E } },
        { "high shelf /0.6 8000 Hz -4.5 dB at 96000", [] { return Gen2Messages::shelf (Kind::high, 8000.0f, -4.5f, 96000, 0.6); }, { 0x3F2ED57D, 0xBF165319, 0x3CCA7B00, 0x3F836A73, 0xBE16AC84 } },
    };
    for (const auto& c : cases)
    {
        const Biquad b = c.compute();
        for (int j = 0; j < 5; ++j)
        {
            uint32_t bits;
            std::memcpy (&bits, &b.c[j], 4);
            // Compared as integers, without tolerance: a difference in the last bit fails.
            // Changing the precision or the rounding of a single term in the formulas can
            // therefore break this test even if the filter sounds the same.
            EXPECT_EQ (bits, c.bits[j]) << c.what << ", coefficient " << j;
        }
    }
}

TEST (Gen2Coefficients, ShelvesBoostAndCutWhereTheyShould)
{
    // DC gain of a biquad as sent: (b0 + b1 + b2) / (1 - c1 - c2); Nyquist: (b0 - b1 + b2) / (1 + c1 - c2).
    auto dc = [] (const Biquad& b) { return (b.c[0] + b.c[1] + b.c[2]) / (1.0 - b.c[3] - b.c[4]); };
    auto nyq = [] (const Biquad& b) { return (b.c[0] - b.c[1] + b.c[2]) / (1.0 + b.c[3] - b.c[4]); };
    // The expected amplitude ratio, about 0.501.
    const double minus6 = std::pow (10.0, -6.0 / 20.0);

    const Biquad lo = Gen2Messages::shelf (Kind::low, 100.0f, -6.0f, 48000, 0.6);
    // At 100 Hz the sums nearly cancel, about 0.00012 over 0.00024, so the rounding of single
    // coefficients becomes visible in the quotient. A much tighter tolerance would fail on a
    // correct filter.
    EXPECT_NEAR (dc (lo), minus6, 1e-3);
    EXPECT_NEAR (nyq (lo), 1.0, 1e-3);
    const Biquad hi = Gen2Messages::shelf (Kind::high, 6000.0f, -6.0f, 48000, 1.0);
    EXPECT_NEAR (dc (hi), 1.0, 1e-3);
    // A high shelf mirrors the low one: DC stays at 1 and the cut appears at Nyquist.
    EXPECT_NEAR (nyq (hi), minus6, 1e-2);
}

TEST (Gen2Coefficients, FlatAndRefusedFilters)
{
    TestLogger logger;
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* what;
        std::function<Biquad()> make;
        // True if the flat result must also be reported. A gain of exactly 0 and a shelf at 10 Hz
        // are flat without a message, while values that allow no usable filter are logged. Half
        // the sample rate itself is already refused: 6000 Hz at 12000.
        bool logged;
    } cases[] = {
        { "notch gain exactly 0", [=] { return Gen2Messages::notch (1000.0f, 0.0f, 2.0f, 48000); }, false },
        { "shelf gain exactly 0", [=] { return Gen2Messages::shelf (Kind::low, 100.0f, 0.0f, 48000, 0.6); }, false },
        { "shelf at 10 Hz", [=] { return Gen2Messages::shelf (Kind::high, 10.0f, -6.0f, 48000, 1.0); }, false },
        { "notch Q 0", [=] { return Gen2Messages::notch (1000.0f, -6.0f, 0.0f, 12000); }, true },
        { "notch Q negative", [=] { return Gen2Messages::notch (1000.0f, -6.0f, -1.0f, 12000); }, true },
        { "notch at 0 Hz", [=] { return Gen2Messages::notch (0.0f, -6.0f, 2.0f, 12000); }, true },
        { "notch at half the rate", [=] { return Gen2Messages::notch (6000.0f, -6.0f, 2.0f, 12000); }, true },
        { "notch above the rate", [=] { return Gen2Messages::notch (30000.0f, -6.0f, 2.0f, 12000); }, true },
        { "shelf above half the rate", [=] { return Gen2Messages::shelf (Kind::low, 7000.0f, -6.0f, 12000, 0.6); }, true },
        { "gain too deep for single precision", [=] { return Gen2Messages::notch (1000.0f, -20000.0f, 2.0f, 48000); }, true },
        { "infinite gain", [=] { return Gen2Messages::notch (1000.0f, (float) inf, 2.0f, 48000); }, true },
        { "frequency not a number", [=] { return Gen2Messages::notch (std::nanf (""), -3.0f, 2.0f, 48000); }, true },
    };
    for (const auto& c : cases)
    {
        // Without this, a message from an earlier case would count for the quiet ones that follow.
        logger.clear();
        EXPECT_TRUE (c.make().isFlat()) << c.what;
        EXPECT_EQ (logger.countContaining ("sent flat") > 0, c.logged) << c.what;
    }
}

TEST (Gen2Coefficients, SetterClamps)
{
    struct Case
    {
        int index;
        // Shelf 0 may boost by up to 3 dB, shelf 1 not at all; a cut of 12 dB passes on both.
        float gain, expected;
    } shelves[] = { { 0, 5.0f, 3.0f }, { 0, -12.0f, -12.0f }, { 1, 2.0f, 0.0f }, { 1, -12.0f, -12.0f } };
    // Taken by value, since the clamp changes its argument in place.
    for (auto c : shelves)
    {
        Gen2Messages::clampShelfGain (c.index, c.gain);
        EXPECT_EQ (c.gain, c.expected) << "shelf " << c.index;
    }

    struct NotchCase
    {
        // Gain has an upper limit of 6 dB, but a cut of 20 dB passes unchanged. Q is held between
        // 0.1 and 30, and the last row shows that both upper limits are themselves allowed.
        float gain, q, gainOut, qOut;
    } notches[] = { { 9.0f, 0.0f, 6.0f, 0.1f }, { -20.0f, 40.0f, -20.0f, 30.0f }, { 3.0f, -2.0f, 3.0f, 0.1f },
                    { 6.0f, 30.0f, 6.0f, 30.0f } };
    for (auto c : notches)
    {
        Gen2Messages::clampMonitorNotch (c.gain, c.q);
        EXPECT_EQ (c.gain, c.gainOut);
        EXPECT_FLOAT_EQ (c.q, c.qOut);
    }
    // Another rule than the clamp above: a negative Q becomes 1 here, where the clamp turns -2
    // into 0.1.
    EXPECT_EQ (Gen2Messages::storableQ (-1.0f), 1.0f);
    EXPECT_EQ (Gen2Messages::storableQ (0.5f), 0.5f);
}

TEST (Gen2Frames, BiquadFrameCarriesFiveLittleEndianFloatsAndAPadByte)
{
    vrkMessageBuffer b;
    // A default biquad passes the signal unchanged: the first coefficient is 1 and the others are
    // 0.
    Biquad flat;
    Gen2Messages::buildBiquad (b, 7, 5, flat.c);
    // The buffer counts 28 bytes. The comparison below covers the first 25: 4 leading bytes, 5
    // floats of 4 bytes and the pad byte. The 7 and the 5 passed in appear as the first and fourth
    // byte.
    EXPECT_EQ (b.tx.length, 28);
    EXPECT_EQ (sim::hex (sim::Bytes (b.tx.data, b.tx.data + 25)),
               sim::hex ({ 0x07, 0x10, 0x0E, 0x05, 0x00, 0x00, 0x80, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                           0, 0x00 }));
}
