// Fixed-point coding and result reading shared by the first-generation models.
#include "models/gen1/Gen1Common.h"
#include "network/vkMessageFormat.h"
#include "SimFrameCodec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using sim::Bytes;

namespace
{
// Copies up to the write position, not up to tx.length, which counts 3 more than the bytes
// written.
Bytes request (const vrkMessageBuffer& b) { return Bytes (b.tx.data, b.tx.data + b.tx.position); }
} // namespace

// Pins whole shelf frames byte for byte: address, 0x10, 0x06, slot, then four 24-bit values. The
// second of these is the sample rate, 0x00BB80 = 48000. Bit 7 of the slot marks a high shelf, so
// 0x81 is the first one.
TEST (Gen1Coding, ShelfFramesMatchTheWorkedValues)
{
    struct Case { uint8_t slot; float hz, dB; Bytes frame; };
    const Case cases[] = {
        { 0x01, 100.0f, -6.0f, { 7, 0x10, 0x06, 0x01, 0x81, 0xAA, 0x28, 0x00, 0xBB, 0x80, 0x20, 0x13, 0x73, 0x14, 0x93, 0x7E } },
        { 0x81, 6000.0f, -3.0f, { 7, 0x10, 0x06, 0x81, 0xCA, 0xFB, 0x0E, 0x00, 0xBB, 0x80, 0x2D, 0x4E, 0xFB, 0x74, 0x80, 0xC4 } },
    };
    for (const auto& c : cases)
    {
        vrkMessageBuffer b;
        ASSERT_TRUE (Gen1Common::buildShelf (b, 7, c.slot, c.hz, c.dB, 48000));
        EXPECT_EQ (sim::hex (request (b)), sim::hex (c.frame)) << c.hz;
        // The frame has 16 bytes and tx.length counts 3 more.
        EXPECT_EQ (b.tx.length, 16 + 3);
    }

    vrkMessageBuffer b;
    EXPECT_FALSE (Gen1Common::buildShelf (b, 7, 1, 100.0f, -6.0f, 0)) << "no slot rate, no frame";
}

TEST (Gen1Coding, ShelfCoefficientStaysContinuousAtBothEndsOfTheBand)
{
    // At 48 kHz the formula's range ends near 15.5 kHz. Above it the
    // coefficient must hold its last value, not jump to a filter of the
    // opposite sign; below the bottom end likewise.
    const float top = (float) (Gen1Common::kShelfMaxAngle * 48000.0 / (2.0 * Gen1Common::kPi));
    const auto atTop = Gen1Common::shelfCoefficients (top, -3.0f, 48000);
    const auto nearTop = Gen1Common::shelfCoefficients (top - 20.0f, -3.0f, 48000);
    // Probes just past the limit, well above it, just under half the sample rate and beyond half
    // the sample rate.
    for (float hz : { top + 1.0f, 18000.0f, 23999.0f, 40000.0f })
    {
        const auto above = Gen1Common::shelfCoefficients (hz, -3.0f, 48000);
        EXPECT_GT (above.k, 0) << hz;
        EXPECT_NEAR (above.k, atTop.k, 8) << hz;
    }
    // The same check from below: 20 Hz under the limit the coefficient may differ by no more than
    // 1 % of full scale, so there is no step at the edge.
    EXPECT_NEAR (nearTop.k, atTop.k, 0.01 * Gen1Common::kFullScale);

    const auto bottom = Gen1Common::shelfCoefficients (0.0f, -3.0f, 48000);
    const auto low = Gen1Common::shelfCoefficients (1.0f, -3.0f, 48000);
    // k is negative at the bottom of the band and positive at the top, which is why a wrong sign
    // shows a filter that has flipped over.
    EXPECT_LT (bottom.k, 0);
    EXPECT_NEAR (bottom.k, low.k, 0.001 * Gen1Common::kFullScale);
    EXPECT_GT (bottom.s, 0) << "sqrt(1 - k^2) stays real";
}

// Both builders get the same settings, so their frames may differ in the sub-command alone. The
// refused cases must leave an empty buffer, because a caller could otherwise send half a frame.
TEST (Gen1Coding, LatticeNotchTakesTheSubCommandAndRefusesWhatWouldDivideByZero)
{
    vrkMessageBuffer monitor, kx;
    SqrNotch::set24bit (&monitor, 9, 2, 1000.0f, -6.0f, 2.0f, 48000);
    ASSERT_TRUE (Gen1Common::buildLatticeNotch (kx, 9, 0x0D, 2, 1000.0f, -6.0f, 2.0f, 48000));
    Bytes expected = request (monitor);
    // Byte 0 is the address, byte 1 the command, byte 2 the sub-command.
    expected[2] = 0x0D;
    EXPECT_EQ (sim::hex (request (kx)), sim::hex (expected));
    EXPECT_EQ (kx.tx.length, monitor.tx.length);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Refused { float hz, q; int fs; };
    // A nan fails every comparison, so a guard that only looked for q <= 0 would let it through.
    // At a rate of 1 Hz, 1000 Hz lies far above half the rate.
    for (const auto& r : { Refused { 1000.0f, 0.0f, 48000 }, Refused { 1000.0f, -1.0f, 48000 },
                           Refused { 1000.0f, nan, 48000 }, Refused { nan, 2.0f, 48000 },
                           Refused { 1000.0f, 2.0f, 0 }, Refused { 1000.0f, 2.0f, 1 } })
    {
        vrkMessageBuffer b;
        EXPECT_FALSE (Gen1Common::buildLatticeNotch (b, 9, 0x07, 1, r.hz, -6.0f, r.q, r.fs)) << r.q << " " << r.fs;
        EXPECT_EQ (b.tx.length, 0) << "nothing left to send";
    }
}

// A rate of 0 means that the unit has not reported yet; a negative one is treated alike, so
// drawing code never divides by such a rate.
TEST (Gen1Coding, DisplayRateFallsBackTo48kHzUntilTheUnitReports)
{
    EXPECT_EQ (Gen1Common::displayRate (0), 48000.0);
    EXPECT_EQ (Gen1Common::displayRate (-5), 48000.0);
    EXPECT_EQ (Gen1Common::displayRate (44100), 44100.0);
}

// Separates two outcomes: text without a number is a valid 0, whereas nan, infinity and overflow
// are invalid and leave the caller's field alone. The limit is that of a float: -1e39 would fit a
// double but is refused. "1,5e2" reads as 1.5 * 100, and "2e" drops its unfinished exponent.
TEST (Gen1Coding, ResultNumbers)
{
    struct Case { const char* text; float value; bool valid; };
    const Case cases[] = {
        { "-3,5", -3.5f, true },      { "0.0021", 0.0021f, true },   { "  12abc", 12.0f, true },
        { "abc", 0.0f, true },        { "", 0.0f, true },            { "+5", 5.0f, true },
        { "1,5e2", 150.0f, true },    { "2e", 2.0f, true },          { "-.5", -0.5f, true },
        { "nan", 0.0f, false },       { "NaN", 0.0f, false },        { "-inf", 0.0f, false },
        { "Infinity", 0.0f, false },  { "1e999", 0.0f, false },      { "-1e39", 0.0f, false },
    };
    for (const auto& c : cases)
    {
        const auto n = Gen1Common::resultNumber (juce::String (c.text));
        EXPECT_EQ (n.valid, c.valid) << c.text;
        // The value of an invalid result carries no meaning, so it is not compared.
        if (c.valid)
        {
            EXPECT_FLOAT_EQ (n.value, c.value) << c.text;
        }
    }

    // JSON members may arrive as integers, doubles, strings or not at all; strings follow the same
    // rules as the local text.
    EXPECT_FLOAT_EQ (Gen1Common::resultNumber (juce::var (4)).value, 4.0f);
    EXPECT_FLOAT_EQ (Gen1Common::resultNumber (juce::var (0.001)).value, 0.001f);
    EXPECT_FLOAT_EQ (Gen1Common::resultNumber (juce::var ("4,5")).value, 4.5f);
    EXPECT_FLOAT_EQ (Gen1Common::resultNumber (juce::var()).value, 0.0f) << "a missing member reads as 0";
    EXPECT_FALSE (Gen1Common::resultNumber (juce::var ("nan")).valid);
}

// Keys must match in full, with brackets and unit, and the number may have no sign or leading
// zero. 12 is accepted since the parser knows no model; limiting the number to the model's filters
// is left to the import.
TEST (Gen1Coding, ResultKeys)
{
    using F = Gen1Common::Field;
    struct Case { const char* key; bool notch; bool matches; int number; F field; };
    const Case cases[] = {
        { "[Notch_1_Frequency_Hz]", true, true, 1, F::frequency },
        { "[Notch_6_Gain_dB]", true, true, 6, F::gain },
        { "[Notch_12_Q]", true, true, 12, F::q },
        { "[Notch_01_Q]", true, false, 0, F::q },
        { "[Notch__Q]", true, false, 0, F::q },
        { "[Notch_-1_Q]", true, false, 0, F::q },
        { "[Notch_1_Gain]", true, false, 0, F::q },
        { "[Notch_1_Q", true, false, 0, F::q },
        { "[Shelf_4_Gain_dB]", false, true, 4, F::gain },
        { "[Shelf_1_Frequency_Hz]", false, true, 1, F::frequency },
        { "[Shelf_Offset_dB]", false, false, 0, F::q },
        { "[Shelf_2_Q]", false, false, 0, F::q },
    };
    for (const auto& c : cases)
    {
        int n = 0;
        F f = F::q;
        const bool got = c.notch ? Gen1Common::notchKey (c.key, n, f) : Gen1Common::shelfKey (c.key, n, f);
        EXPECT_EQ (got, c.matches) << c.key;
        // For a refused key the number and field in the table are fillers and stay unchecked.
        if (c.matches)
        {
            EXPECT_EQ (n, c.number) << c.key;
            EXPECT_EQ (f, c.field) << c.key;
        }
    }
}
