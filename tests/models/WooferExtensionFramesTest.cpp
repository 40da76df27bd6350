/*
 * Drives a woofer extension model against a simulated unit and checks both ends: the bytes on the
 * wire and what the model keeps. A setter limits its values, stores them and sends frames; the
 * simulator decodes these into its state and coefficient banks, which the tests read back. A table
 * of cases covers single calls byte for byte, and later tests cover sequences such as mode change,
 * full load, bypass and measurement. Main bank slots are the same throughout: LF shelves 0 and 1,
 * HF shelves 2 and 3, notches from 4, room trims from 16.
 */
#include "WooferExtensionFixture.h"
#include "models/gen2/WooferExtensionTrims.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <cmath>
#include <functional>

using sim::Bytes;

namespace
{
// Five little-endian floats, 1 0 0 0 0: 1.0 is 0x3F800000, so its bytes go out as 00 00 80 3F.
// With the first coefficient at 1 and the rest at 0 a biquad passes its input unchanged.
const std::string kFlat = "00 00 80 3F 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00";

// One call on the model and the whole traffic it must cause. A frame starts with the address, then
// the command. Levels are 24-bit fractions of full scale: -26 dB plus the 6 dB offset is -20 dB, a
// factor of 0.1, and 0.1 * 0x7FFFFF gives 0C CC CC. Delays are samples at 48 kHz: 100 ms is 4800,
// or 12 C0.
struct FrameCase
{
    const char* what;
    // The filter setters take frequency, gain and Q by reference and may change them, so the
    // lambdas pass local variables, not literals.
    std::function<void (WooferExtensionGen2&)> act;
    std::vector<std::string> frames;   // everything the host sends, in order
};

// clang-format off
const FrameCase kFrameCases[] = {
    { "notch at 1000 Hz, -6 dB, Q 2",
      [] (auto& m) { float f = 1000, g = -6, q = 2; m.setNotch (2, f, g, q, false); },
      { "07 10 0E 06 97 5F 7A 3F 5E A0 F2 BF 11 11 6F 3F 5E A0 F2 3F A9 70 69 BF 00" } },
    { "notch at gain 0 is flat",
      [] (auto& m) { float f = 1000, g = 0, q = 2; m.setNotch (0, f, g, q, false); },
      { "07 10 0E 04 " + kFlat + " 00" } },
    { "LF shelf at 10 Hz is flat",
      [] (auto& m) { float f = 10, g = -6; m.setLoShelve (1, f, g, false); },
      { "07 10 0E 01 " + kFlat + " 00" } },
    { "HF shelf 1 at +2 dB is limited to 0, flat",
      [] (auto& m) { float f = 6000, g = 2; m.setHiShelve (1, f, g, false); },
      { "07 10 0E 03 " + kFlat + " 00" } },
    { "crossover is always off",
      [] (auto& m) { m.setSubwooferCrossover (85, false); }, { "07 3B 00 01" } },
    { "start-up volume +3 dB is 0 dB, then stored",
      [] (auto& m) { m.setStartupVolume (3); }, { "07 10 01 05 7F FF FF", "07 15 33 00" } },
    { "start-up volume -6 dB",
      [] (auto& m) { m.setStartupVolume (-6); }, { "07 10 01 05 40 26 E6", "07 15 33 00" } },
    { "store group settings", [] (auto& m) { m.setStoreGroupSettings (1); }, { "07 15 33 00" } },
    { "store acoustic settings sends level + offset first",
      [] (auto& m) { m.levelSensitivity = -26; m.setStoreAcousticSettings (0, 6); },
      { "07 10 01 00 0C CC CC", "07 15 33 00" } },
    { "factory reset", [] (auto& m) { m.setFactorySettings (0); }, { "07 15 34 FF" } },
    { "front LED", [] (auto& m) { m.setLEDDisable (0x101); }, { "07 3A 06 01" } },
    { "RSM delay and sensitivity 1", [] (auto& m) { m.setRSMDelay (10, 1); },
      { "07 3A 01 00 00 00 0A", "07 3A 02 FF FF FF BC" } },
    { "extra gain 6.7 dB goes as 67 tenths", [] (auto& m) { m.setExtraGain (6.7f, false); },
      { "07 10 01 09 00 00 43" } },
    { "delay 80 ms plus video delay 30 ms is limited to 100 ms",
      [] (auto& m) { m.videoDelay = 30; m.setDelay (80, false); }, { "07 10 02 00 00 12 C0" } },
    { "level adds the group sensitivity",
      [] (auto& m) { m.groupSensitivity = -6; m.setLevelSensitivity (-14, false); }, { "07 10 01 00 0C CC CC" } },
    { "input 1, neither flag", [] (auto& m) { m.setInput (1, false, false, true, false); }, { "07 40 00 02 00 01" } },
    { "input 4, neither flag", [] (auto& m) { m.setInput (4, false, false, true, false); }, { "07 40 00 01 02 00" } },
    { "input 4, flag A", [] (auto& m) { m.setInput (4, true, false, true, false); }, { "07 40 00 03 02 00" } },
    { "input 2, flag B", [] (auto& m) { m.setInput (2, false, true, true, false); }, { "07 40 00 04 02 02" } },
    { "input 5 sends nothing", [] (auto& m) { m.setInput (5, false, false, true, false); }, {} },
    { "input without send sends nothing", [] (auto& m) { m.setInput (1, false, false, false, false); }, {} },
    { "bass-extension crossover is kept, not sent", [] (auto& m) { m.setBassExtensionXO (90, false); }, {} },
    { "pink noise", [] (auto& m) { m.setTestSignal (false, true, false, false, false, false, false, false, false, 0, 0); },
      { "07 05 04 80 00 00 00 00 16 00 01 90 00 02 DA" } },
    { "sweep with the crossover off",
      [] (auto& m) { m.Sweep (-20, 0, false, true); },
      { "07 3B 00 01", "07 4B 00 00 00 01", "FF 1F 0C CC CC", "07 05 05 80 00 00 00 00 16 00 01 90 00 02 DA" } },
    { "woofer-system sweep with the three driver flags",
      [] (auto& m) { m.Sweep2 (-20, 0, false, false, true, true, true); },
      { "07 10 01 09 00 00 3C", "FF 1F 0C CC CC", "07 05 05 9C 00 00 00 00 16 00 01 90 00 02 DA" } },
};
// clang-format on

// The decoded settings of a unit, without the frame counters.
std::map<std::string, double> settingsOf (const std::map<std::string, double>& state)
{
    // Counters go on rising with traffic, so two loads of equal settings would differ in them.
    std::map<std::string, double> out;
    // The length is tested first: for a key under five characters, size() - 5 would wrap round and
    // compare() would throw.
    for (const auto& [key, value] : state)
        if (key.size() < 5 || key.compare (key.size() - 5, 5, "count") != 0)
            out[key] = value;
    return out;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FrameCase. Without it a failing case is shown as raw bytes.
void PrintTo (const FrameCase& c, std::ostream* os) { *os << c.what; }

class WooferFrames : public WooferOnNetwork, public ::testing::WithParamInterface<FrameCase>
{
};
} // namespace

// Each case gets a fixture of its own, so values that one case sets, such as videoDelay, do not
// reach the next. The whole log is compared, so an extra frame or a wrong order fails as well.
TEST_P (WooferFrames, AreByteExact)
{
    GetParam().act (model);
    EXPECT_EQ (framesHex(), GetParam().frames);
}

// Test names may hold only letters, digits and underscores and must be unique. "notch at 1000 Hz,
// -6 dB, Q 2" at index 0 becomes notch_at_1000_Hz___6_dB__Q_2_0; the index keeps apart texts that
// turn out alike.
std::string caseName (const ::testing::TestParamInfo<FrameCase>& p)
{
    std::string name = p.param.what;
    // The cast below matters because isalnum is undefined for negative values, which a plain char
    // can hold.
    for (auto& c : name)
        if (! std::isalnum ((unsigned char) c))
            c = '_';
    return name + "_" + std::to_string (p.index);
}

INSTANTIATE_TEST_SUITE_P (Woofer, WooferFrames, ::testing::ValuesIn (kFrameCases), caseName);

using Woofer = WooferOnNetwork;

// The first LF shelf stops at +3 dB and the second at 0 dB, while a cut of -12 dB passes. The
// limited gain must reach both the caller's variable and the model.
TEST_F (Woofer, ShelfGainsAreLimitedAndWrittenBack)
{
    float f = 100, g = 5;
    model.setLoShelve (0, f, g, false);
    EXPECT_EQ (g, 3.0f);
    EXPECT_EQ (model.lpShelveGain[0], 3.0f);

    g = 2;
    model.setLoShelve (1, f, g, false);
    EXPECT_EQ (model.lpShelveGain[1], 0.0f);

    g = -12;
    model.setHiShelve (1, f, g, false);
    EXPECT_EQ (model.hpShelveGain[1], -12.0f);

    // +3 dB at DC for the LF shelf, at Nyquist for the HF shelf.
    auto gainAt = [this] (int slot, double z) {
        // Evaluates the slot's transfer function at a real z: 1.0 is DC and -1.0 is Nyquist. The
        // numerator is c0 + c1/z + c2/z^2.
        double num = 0, den = 1;
        for (int j = 0; j < 3; ++j)
            num += sim::bankCoefficient (*unit, "main", slot, j) * std::pow (z, -j);
        // The feedback coefficients travel with their sign turned, so the denominator is 1 - c3/z
        // - c4/z^2. Adding them here would give a wrong gain.
        den -= sim::bankCoefficient (*unit, "main", slot, 3) / z + sim::bankCoefficient (*unit, "main", slot, 4) / (z * z);
        return 20.0 * std::log10 (std::abs (num / den));
    };
    float hf = 100, hg = 3;
    model.setHiShelve (0, hf, hg, false);
    // Slot 0 still holds the +3 dB shelf from the first call, because the later calls wrote to
    // slots 1, 3 and 2.
    EXPECT_NEAR (gainAt (0, 1.0), 3.0, 0.02);
    EXPECT_NEAR (gainAt (2, -1.0), 3.0, 0.02);
    // The LF shelf's slope is Q 0.3, the HF shelf's Q 0.5: not mirror images.
    EXPECT_NE (sim::bankCoefficient (*unit, "main", 0, 4), sim::bankCoefficient (*unit, "main", 2, 4));
}

TEST_F (Woofer, ShelfCoefficientsAreThoseOfItsFormulaBitForBit)
{
    // Reference values from a separate script that follows the formula
    // step by step: w0 in single precision, the gain exponent dB/20 and every
    // term in double, each term rounded to single, the quotients in single.
    // At these gains a single-precision exponent moves the last bits.
    struct Case
    {
        bool low;
        float hz, dB;
        uint32_t bits[5];
    };
    // Bits run from c0 to c4 in the order in which they are sent.
    const Case cases[] = {
        { true, 100.0f, -19.8f, { 0x3F79812E, 0xBFF674E9, 0x3F736C1B, 0x3FF66D54, 0xBF6CFC74 } },
        { false, 6000.0f, -19.9f, { 0x3E4CC74F, 0xBD7ACBC0, 0x3B9993BC, 0x3F9F0B8D, 0xBEC59EB3 } },
    };
    for (const auto& c : cases)
    {
        float f = c.hz, g = c.dB;
        if (c.low)
            model.setLoShelve (0, f, g, false);
        else
            model.setHiShelve (0, f, g, false);
        for (int j = 0; j < 5; ++j)
        {
            // The simulator's value is brought back to single precision before its bits are taken,
            // as the reference is a single-precision pattern.
            const float sent = (float) sim::bankCoefficient (*unit, "main", c.low ? 0 : 2, j);
            uint32_t bits;
            std::memcpy (&bits, &sent, 4);
            // Comparing bits rather than values catches a difference in the last place, which a
            // tolerance would hide.
            EXPECT_EQ (bits, c.bits[j]) << (c.low ? "LF" : "HF") << " c" << j;
        }
    }
}

// A Q of 0 is replaced by 1 and stored that way. The gain of +12 dB is kept, unlike a shelf's,
// which is cut at its upper limit.
TEST_F (Woofer, NotchKeepsItsGainAndTakesQ1ForQ0)
{
    float f = 1000, g = 12, q = 0;
    model.setNotch (5, f, g, q, false);
    EXPECT_EQ (model.mainBank.filters[5].q, 1.0f);
    EXPECT_EQ (model.mainBank.filters[5].db, 12.0f);

    // A second model on the same unit sends the same notch with Q 1 given outright, so equal
    // coefficients show that the replacement was also used for the frame.
    WooferExtensionGen2 reference;
    link (reference);
    float rf = 1000, rg = 12, rq = 1;
    // Read before the reference sends, since its notch 5 overwrites the same slot: 4 + 5 = 9.
    const double sent = sim::bankCoefficient (*unit, "main", 9, 0);
    reference.setNotch (5, rf, rg, rq, true);
    EXPECT_EQ (sim::bankCoefficient (*unit, "main", 9, 0), sent);
    EXPECT_GT (sent, 1.0);   // a boost, not limited
}

TEST_F (Woofer, DelayLimitsAndRoomForTheVideoDelay)
{
    model.setDelay (120, false);
    EXPECT_EQ (model.getDelay(), 100.0);
    // The user's delay and the video delay share 100 ms. With 80 ms set, 20 ms are left; asking
    // for 30 ms makes 110 ms, and the unit gets 100.
    model.setDelay (80, false);
    EXPECT_EQ (model.getMaximumVDCDelay(), 20);
    model.setVDCDelay (30, false);
    EXPECT_EQ (unit->state["delay.ms"], 100.0);
}

TEST_F (Woofer, FloorModeSendsNotchesRoomTrimsThenBothBanks)
{
    model.setBassExtensionMode (WooferExtensionGen2::floorReduction, false);
    const auto frames = unitFrames();
    // 12 notches, 6 room trims and two banks of 20 make 58 frames.
    ASSERT_EQ (frames.size(), 58u);
    for (size_t i = 0; i < frames.size(); ++i)
    {
        const Bytes& m = frames[i];
        ASSERT_EQ (m[1], 0x10);
        if (i < 18)
        {
            EXPECT_EQ (m[2], 0x0E);
            EXPECT_EQ (m[3], 4 + i) << "notches 0..11 then room trims 12..17";
            // Four header bytes, five floats of four bytes and a closing 00 make 25. The frames of
            // the two trim banks lack that last byte and have 24.
            EXPECT_EQ (m.size(), 25u);
            EXPECT_EQ (m.back(), 0x00);
        }
        else
        {
            // Frames 18 to 37 fill slots 0 to 19 of bank 0x11, then frame 38 starts at slot 0 of
            // bank 0x12.
            const int slot = (int) (i - 18) % 20;
            EXPECT_EQ (m[2], i < 38 ? 0x11 : 0x12);
            EXPECT_EQ (m[3], slot);
            EXPECT_EQ (m.size(), 24u);
        }
    }
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 5; ++j)
        {
            // The cast rounds the table's value to the single precision that the wire carries; the
            // comparison is then exact.
            EXPECT_EQ (sim::bankCoefficient (*unit, "bs", i, j), (float) WooferExtensionTrims::FLOOR_FILTER_BS[i][j]);
            EXPECT_EQ (sim::bankCoefficient (*unit, "md", i, j), (float) WooferExtensionTrims::FLOOR_FILTER_MD[i][j]);
        }
}

// A float compare takes -0 and +0 as equal, so only the bytes show which zero was sent. Row 17
// (0x11) of bank 0x11 ends in two values 00 00 00 80, each a negative zero.
TEST_F (Woofer, TableIdentityRowsCarryNegativeZeroOnTheWire)
{
    model.setBassExtensionMode (WooferExtensionGen2::sideWallReduction, true);
    const auto bs = network.sentFrames (kAddress, 0x10);
    const std::string row17 = "07 10 11 11 00 00 80 3F 00 00 00 00 00 00 00 00 00 00 00 80 00 00 00 80";
    EXPECT_NE (std::find_if (bs.begin(), bs.end(), [&] (const Bytes& f) { return sim::hex (f) == row17; }), bs.end());
    // The identity the model builds itself (room trims, mode 0) carries +0.
    clearFrames();
    model.setBassExtensionMode (WooferExtensionGen2::complementary, true);
    // Twelve notches come first, so frame 12 is the first room trim, slot 16 or 0x10.
    EXPECT_EQ (sim::hex (network.sentFrames (kAddress, 0x10)[12]), "07 10 0E 10 " + kFlat + " 00");
}

// The position argument picks the record and slot; the index inside the filter is only checked for
// range and then stored. Index 25 is refused, while index 7 at position 3 is accepted and goes to
// slot 3.
TEST_F (Woofer, BankTrimsCheckTheFiltersOwnIndex)
{
    GFilter f;
    f.coeffs[0] = 0.5f;
    f.index = 25;
    model.setBS_Trim (3, f, false);
    EXPECT_TRUE (unitFrames().empty());
    EXPECT_EQ (model.bsTrims.filters[3].index, 3);

    f.index = 7;
    model.setBS_Trim (3, f, false);
    EXPECT_EQ (model.bsTrims.filters[3].index, 7);
    EXPECT_EQ (model.bsTrims.filters[3].coeffs[0], 0.5f);
    EXPECT_EQ (sim::bankCoefficient (*unit, "bs", 3, 0), 0.5);

    // Positions past the bank's 40 records and coefficients that are not finite are refused.
    clearFrames();
    // The filter's own index is still 7 here, so it is the position that gets the call refused.
    model.setMD_Trim (40, f, false);
    model.setRoom_Trim (-1, f, false);
    f.coeffs[2] = std::numeric_limits<float>::infinity();
    model.setRoom_Trim (14, f, false);
    EXPECT_TRUE (network.sentFrames().empty());
    EXPECT_EQ (model.mainBank.filters[14].coeffs[2], 0.0f);
    // One entry, from the infinite coefficient: the two refused positions do not log this text.
    EXPECT_EQ (logger.countContaining ("not finite"), 1);
}

TEST_F (Woofer, FullSettingsLoadGivesTheUnitTheModelsSettings)
{
    // The mode is set through its setter to fill the trims. The fields after it are written
    // directly, which sends nothing, so the load has to deliver them.
    model.setBassExtensionMode (WooferExtensionGen2::backWallReduction, false);
    model.levelSensitivity = -12;
    model.groupSensitivity = -3;
    model.delay = 4.5;
    model.optionalGain = 6;
    model.lpShelveGain[0] = 2;
    model.hpShelveGain[1] = -4;
    model.mainBank.filters[3].db = -8;
    model.mainBank.filters[3].fx = 63;
    model.mainBank.filters[15].coeffs[1] = -0.25f;
    model.bypassed = true;
    clearFrames();

    model.setLoadAcousticSettings();

    const auto frames = unitFrames();
    ASSERT_EQ (frames.size(), 68u);
    EXPECT_EQ (sim::hex (frames.front()), "07 17 01");
    EXPECT_EQ (sim::hex (frames[66]), "07 3D 00 00");
    EXPECT_EQ (sim::hex (frames[67]).substr (0, 11), "07 10 01 00") << "the level last";
    // The load also ends a bypass.
    EXPECT_FALSE (model.bypassed);

    // Level and group sensitivity are added: -12 + -3 = -15 dB.
    EXPECT_NEAR (unit->state["level.dB"], -15.0, 1e-4);
    EXPECT_NEAR (unit->state["delay.ms"], 4.5, 1e-9);
    EXPECT_EQ (unit->state["extraGain.tenths"], 60.0);
    EXPECT_EQ (unit->state["crossover"], 1.0);
    // count() asks whether the key exists, so the sum is 0 only if the simulator noted no
    // malformed frame of either sort.
    EXPECT_EQ (unit->state.count ("bq.malformed") + unit->state.count ("bank.malformed"), 0u);
    auto expectSlot = [this] (const char* bank, int slot, const float* coeffs) {
        for (int j = 0; j < 5; ++j)
            EXPECT_EQ (sim::bankCoefficient (*unit, bank, slot, j), coeffs[j]) << bank << slot << " c" << j;
    };
    // Frequencies of 100 and 6000 Hz and the notch's Q of 1 are not set above; they are the
    // model's defaults.
    expectSlot ("main", 0, Gen2Messages::shelf (Gen2Messages::ShelfKind::low, 100, 2, 48000, 0.6, true).c);
    expectSlot ("main", 3, Gen2Messages::shelf (Gen2Messages::ShelfKind::high, 6000, -4, 48000, 1.0, true).c);
    expectSlot ("main", 7, Gen2Messages::notch (63, -8, 1, 48000).c);
    // Room trims sit in records 12 to 17 of the main bank but in slots 16 to 21, as the four
    // shelves come first on the unit.
    for (int k = 12; k <= 17; ++k)
        expectSlot ("main", k + 4, model.mainBank.filters[k].coeffs);
    for (int i = 0; i < 20; ++i)
    {
        expectSlot ("bs", i, model.bsTrims.filters[i].coeffs);
        expectSlot ("md", i, model.mdTrims.filters[i].coeffs);
    }
}

TEST_F (Woofer, BypassSendsFlatWithoutStoringAndLoadBringsAllBack)
{
    model.levelSensitivity = -10;
    model.optionalGain = 3;
    model.videoDelay = 5;
    model.delay = 2;
    model.lpShelveGain[1] = -5;
    model.hpShelveGain[0] = 2;
    for (int n = 0; n < 12; ++n)
        model.mainBank.filters[n].db = -3;
    model.setLoadAcousticSettings();
    // A copy of the state, so that the bypass below cannot change it.
    const auto loaded = unit->state;

    model.setBypassAcousticSettings (true);
    EXPECT_EQ (unit->state["level.dB"], 0.0);
    EXPECT_EQ (unit->state["delay.ms"], 5.0) << "the video delay still applies";
    EXPECT_EQ (unit->state["extraGain.tenths"], 0.0);
    // These are both LF shelves, the first HF shelf and notches 0 to 3, whose slots are 4 to 7.
    for (int slot : { 0, 1, 2, 4, 5, 6, 7 })
        EXPECT_EQ (sim::bankCoefficient (*unit, "main", slot, 0), 1.0) << slot;
    EXPECT_NE (sim::bankCoefficient (*unit, "main", 8, 0), 1.0) << "notch 4 is left alone";
    // The model's own values must outlast the bypass, because the next load rebuilds the unit from
    // them.
    EXPECT_EQ (model.levelSensitivity, -10.0);
    EXPECT_EQ (model.lpShelveGain[1], -5.0f);
    EXPECT_EQ (model.mainBank.filters[2].db, -3.0f);

    model.setLoadAcousticSettings();
    // Frame counters are left out: the bypass and the second load have raised them.
    EXPECT_EQ (settingsOf (unit->state), settingsOf (loaded));
}

// Unlike the bypass, a measurement sets gains to zero in the model itself, so the user's values
// must be put aside and brought back by restoreMeasurementGains().
TEST_F (Woofer, MeasurementSweepKeepsTheUserGainsToRestore)
{
    model.lpShelveGain[0] = 2;
    model.lpShelveGain[1] = -4;
    model.hpShelveGain[0] = -1;
    model.hpShelveGain[1] = -6;
    for (int n = 0; n < 12; ++n)
        model.mainBank.filters[n].db = -2.0f - (float) n;

    ASSERT_TRUE (model.Sweep2 (-30, 0, true, false, false, false, false));
    EXPECT_EQ (model.lpShelveGain[0], 0.0f);
    EXPECT_EQ (model.lpShelveGain[1], 0.0f);
    EXPECT_EQ (model.hpShelveGain[0], 0.0f);
    EXPECT_EQ (model.hpShelveGain[1], -6.0f);
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ (model.mainBank.filters[n].db, 0.0f) << n;
    // Notch 4 was given -2 - 4 = -6 dB and is not among those flattened.
    EXPECT_EQ (model.mainBank.filters[4].db, -6.0f);
    // The sweep sends an extra gain of 0x3C, 60 tenths of a dB.
    EXPECT_EQ (unit->state["extraGain.tenths"], 60.0);

    // Measuring again before the restore keeps the user's gains, not the zeros.
    ASSERT_TRUE (model.Sweep2 (-30, 0, true, false, false, false, false));
    ASSERT_TRUE (model.restoreMeasurementGains());
    EXPECT_EQ (model.lpShelveGain[0], 2.0f);
    EXPECT_EQ (model.lpShelveGain[1], -4.0f);
    EXPECT_EQ (model.hpShelveGain[0], -1.0f);
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ (model.mainBank.filters[n].db, -2.0f - (float) n) << n;
    EXPECT_NE (sim::bankCoefficient (*unit, "main", 0, 0), 1.0) << "and the unit has them again";
    // The first restore used up the saved gains, so a second finds nothing and reports false.
    EXPECT_FALSE (model.restoreMeasurementGains());
}

TEST_F (Woofer, TestSignalWithIdentifyPlaysThroughTheContinuousSetAndKeepsTheModelsFilters)
{
    model.setBassExtensionMode (WooferExtensionGen2::floorReduction, false);
    model.mainBank.filters[2].db = -4;
    model.mainBank.filters[14].coeffs[0] = 0.75f;
    clearFrames();
    EXPECT_TRUE (model.setTestSignal (true, false, false, false, false, false, false, false, false, 0, 0));
    EXPECT_EQ (model.bassExtensionMode, WooferExtensionGen2::floorReduction);
    EXPECT_EQ (sim::bankCoefficient (*unit, "bs", 16, 0), (float) WooferExtensionTrims::CONTINUED_FILTER_BS[16][0]);
    // Notch 2 is slot 6.
    EXPECT_EQ (sim::bankCoefficient (*unit, "main", 6, 0), 1.0) << "notch sent flat";
    EXPECT_EQ (model.bsTrims.filters[16].coeffs[0], (float) WooferExtensionTrims::FLOOR_FILTER_BS[16][0]);
    EXPECT_EQ (model.mainBank.filters[2].db, -4.0f);
    EXPECT_EQ (model.mainBank.filters[14].coeffs[0], 0.75f);
    // The unit plays with 6 dB of extra gain, but that value is sent without being stored, so a
    // later load goes back to the model's 0.
    EXPECT_EQ (model.optionalGain, 0);
    EXPECT_EQ (unit->state["extraGain.tenths"], 60.0);
    // Byte 2 is 04 for a test signal, as in the pink noise case above; the sweeps send 05 there.
    EXPECT_EQ (unit->last (0x05)[2], 0x04);
}

TEST_F (Woofer, DipSwitchesAndStoredSettingsSwitch)
{
    unit->state["dip.3"] = 0x10;
    unit->state["dip.7"] = 0xA5;
    unit->state["dip.levelByte"] = 25;
    int dips[8] {};
    double level = 0;
    ASSERT_TRUE (model.ReadDips (dips, &level));
    EXPECT_EQ (dips[3], 0x10);
    EXPECT_EQ (dips[7], 0xA5);
    // The level byte counts tenths of a dB downwards: 25 is -2.5 dB.
    EXPECT_DOUBLE_EQ (level, -2.5);
    EXPECT_TRUE (model.storedDipON());
    // 0xEF has every bit set but 0x10, so this shows that the switch depends on that one bit and
    // not on the byte being non-zero.
    unit->state["dip.3"] = 0xEF;
    EXPECT_FALSE (model.storedDipON());
}

TEST_F (Woofer, UnacknowledgedFramesEndTheSequenceAndReportFalse)
{
    unit->silentFrames = 1;
    // This call sends two 0x3A frames when acknowledged. With the first unanswered the second must
    // not follow: the log holds one frame, and the unit counted none.
    EXPECT_FALSE (model.setRSMDelay (10, 0));
    EXPECT_EQ (unit->count (0x3A), 0);
    EXPECT_EQ (network.sentFrames (kAddress, 0x3A).size(), 1u);

    unit->silentFrames = 1;
    EXPECT_FALSE (model.setStartupVolume (-6));
    // Command 0x15 stores the settings; it is held back because the volume before it was not
    // confirmed.
    EXPECT_EQ (network.sentFrames (kAddress, 0x15).size(), 0u);
}

TEST_F (Woofer, AnAddressGivenToAnotherUnitSilencesTheModel)
{
    // The table now gives the model's address to another unit, so a frame sent there would change
    // the settings of the wrong one.
    engine->ridTable[kAddress] = 0x111111;
    float f = 100, g = -3;
    model.setLoShelve (0, f, g, false);
    EXPECT_EQ (model.rid, 0);
    EXPECT_EQ (model.lpShelveGain[0], -3.0f) << "stored all the same";
    EXPECT_FALSE (model.setBassExtensionXO (90, false));
    // The setter reports false yet keeps the value, so false here means not delivered rather than
    // refused.
    EXPECT_EQ (model.bassExtensionXO, 90);
    EXPECT_FALSE (model.Sweep (-20, 0, true, true));
    // The log covers the whole network, so the sweep's broadcast to FF is held back too.
    EXPECT_TRUE (network.sentFrames().empty());
}
