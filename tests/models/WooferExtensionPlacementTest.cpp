/*
 * Checks the placement tables themselves and then what the model does with them. Small predicates
 * recognise the kind of a section from its five numbers, and a few rows are pinned number for
 * number. The later tests set a mode on a WooferExtensionGen2 and compare its bsTrims, mdTrims and
 * room rows with the tables through expectPlacement. They rest on the table tests: a wrong number
 * in a table would reach both the model and its expectation and go unnoticed there.
 */
#include "models/gen2/WooferExtensionGen2.h"
#include "models/gen2/WooferExtensionTrims.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace WooferExtensionTrims;

namespace
{
using Table = const double (*)[5];

struct BankTables
{
    const char* name;
    Table bs;
    Table md;
};

const BankTables kPlacements[] {
    { "floor", FLOOR_FILTER_BS, FLOOR_FILTER_MD },
    { "side wall", SWALL_FILTER_BS, SWALL_FILTER_MD },
    { "back wall", BWALL_FILTER_BS, BWALL_FILTER_MD },
    { "continuous", CONTINUED_FILTER_BS, CONTINUED_FILTER_MD },
};

// The tables write an identity as { 1, 0, 0, -0, -0 }, as the last two numbers are stored negated.
// Since -0.0 == 0.0 holds, only signbit tells this form from { 1, 0, 0, 0, 0 }, which is refused
// here.
bool isTableIdentity (const double* r)
{
    return r[0] == 1.0 && r[1] == 0.0 && r[2] == 0.0 && r[3] == 0.0 && std::signbit (r[3]) && r[4] == 0.0
           && std::signbit (r[4]);
}

// Compares without tolerance, so both pointers must reach five doubles. A zero and a negative zero
// count as equal.
bool sameRow (const double* a, const double* b) { return std::equal (a, a + 5, b); }

// Second-order sections, each in the unit's order b0, b1, b2, -a1, -a2.
bool isPeaking (const double* r) { return r[1] == -r[3] && std::abs (r[0] - 1.0) < 0.01; }
// The numerator is b0 times 1, 2, 1, a double zero at half the sample rate. The tolerance covers
// rounding in the tenth decimal: twice 0.0004297399 is 0.0008594798, while the table has
// 0.0008594799.
bool isLowPass (const double* r) { return std::abs (r[1] - 2 * r[0]) < 1e-9 && r[0] == r[2]; }
// The same test with the middle number negative, which puts the double zero at 0 Hz.
bool isHighPass (const double* r) { return std::abs (r[1] + 2 * r[0]) < 1e-9 && r[0] == r[2]; }
// An all-pass numerator is its denominator reversed. With a1 and a2 stored negated, that means b0
// = -r[4] and b1 = -r[3], and it has to hold exactly.
bool isAllPass (const double* r) { return r[2] == 1.0 && r[0] == -r[4] && r[1] == -r[3]; }
// A flat gain times an all-pass: the all-pass numerator scaled by its third number.
bool isGainAllPass (const double* r)
{
    // Dividing by the third number takes the gain out again: 6.3058483027 / 6.3390689571 is about
    // 0.9947593795, which cancels r[4] of the same row. A third number of zero gives infinity or
    // NaN, and the comparisons then fail.
    const double k = r[2];
    return std::abs (r[0] / k + r[4]) < 1e-9 && std::abs (r[1] / k + r[3]) < 1e-9;
}
// The stability triangle, a2 < 1 and |a1| < 1 + a2, written for negated a1 and a2. It keeps both
// poles inside the unit circle. Floor BS row 2 passes narrowly: 1.9995075221 is below 1 +
// 0.9995144524 = 1.9995144524.
bool stable (const double* r) { return -r[4] < 1.0 && std::abs (r[3]) < 1.0 - r[4]; }
} // namespace

// Every table has the same row layout, whatever the placement.
TEST (WooferTrimTables, RowsFollowTheirLayout)
{
    for (const auto& p : kPlacements)
    {
        SCOPED_TRACE (p.name);
        // Positions without a filter must still hold the identity. BS has filters in rows 2 to 16,
        // MD only in rows 2 to 14.
        for (int i : { 0, 1, 17, 18, 19 })
            EXPECT_TRUE (isTableIdentity (p.bs[i])) << "BS " << i;
        for (int i : { 0, 1, 15, 16, 17, 18, 19 })
            EXPECT_TRUE (isTableIdentity (p.md[i])) << "MD " << i;
        for (Table t : { p.bs, p.md })
        {
            for (int i = 2; i <= 5; ++i)
                EXPECT_TRUE (isPeaking (t[i])) << i;
            // Each high-pass section is there twice, two rows apart: 6 equals 8 and 7 equals 9. A
            // change to one row must be made in its twin too.
            for (int i : { 6, 7 })
                EXPECT_TRUE (isHighPass (t[i]) && sameRow (t[i], t[i + 2])) << i;
            // The low-pass sections are paired in the same way, 10 with 12 and 11 with 13.
            for (int i : { 10, 11 })
                EXPECT_TRUE (isLowPass (t[i]) && sameRow (t[i], t[i + 2])) << i;
            for (int i = 2; i <= 16; ++i)
                EXPECT_TRUE (isTableIdentity (t[i]) || stable (t[i])) << i;
        }
        EXPECT_TRUE (isAllPass (p.bs[14]) && isAllPass (p.bs[15]));
        EXPECT_TRUE (isGainAllPass (p.bs[16]));
        // The limits lie just outside the smallest and largest gain rows pinned below, 3.4947 for
        // the back wall and 7.6551 for the continuous set.
        EXPECT_GE (p.bs[16][0], 3.49);
        EXPECT_LE (p.bs[16][0], 7.66);
        EXPECT_TRUE (isGainAllPass (p.md[14]));
        EXPECT_GE (p.md[14][0], 1.04);
        EXPECT_LE (p.md[14][0], 1.27);
    }
    // Three placements share their MD rows 2 to 13, while the floor differs in each of them. Row
    // 14 is left out because it varies: it starts with 1.1183784106 for the side wall and
    // 1.0479805246 for the continuous set.
    for (int i = 2; i <= 13; ++i)
    {
        EXPECT_TRUE (sameRow (SWALL_FILTER_MD[i], BWALL_FILTER_MD[i]) && sameRow (SWALL_FILTER_MD[i], CONTINUED_FILTER_MD[i]))
            << i;
        EXPECT_FALSE (sameRow (FLOOR_FILTER_MD[i], SWALL_FILTER_MD[i])) << i;
    }
    // The room rows are identities as well, so they differ from a cleared room trim only in the
    // sign of the last two zeros. expectRecord looks at that sign.
    EXPECT_TRUE (isTableIdentity (CONTINUED_FILTER_EQ[0]) && isTableIdentity (CONTINUED_FILTER_EQ[1]));
}

// The layout test accepts any row of the right form, so a mistyped digit could pass it. These rows
// are compared exactly to catch that.
TEST (WooferTrimTables, TunedRowsAreKeptExactly)
{
    struct Row { Table table; int index; double v[5]; };
    // clang-format off
    const Row rows[] {
        { FLOOR_FILTER_BS, 2, { 1.0011928171, -1.9995075221, 0.9983216353, 1.9995075221, -0.9995144524 } },
        { FLOOR_FILTER_BS, 6, { 0.9973699766, -1.9947399531, 0.9973699766, 1.9947358968, -0.9947440094 } },
        { FLOOR_FILTER_BS, 10, { 0.0004297399, 0.0008594799, 0.0004297399, 1.9231419562, -0.9248609159 } },
        { FLOOR_FILTER_BS, 14, { 0.9974008261, -1.9969678515, 1.0000000000, 1.9969678515, -0.9974008261 } },
        { FLOOR_FILTER_BS, 16, { 6.3058483027, -12.6337419788, 6.3390689571, 1.9929964580, -0.9947593795 } },
        { BWALL_FILTER_BS, 16, { 3.4947037438, -7.0187643497, 3.5316069406, 1.9874137943, -0.9895505934 } },
        { CONTINUED_FILTER_BS, 16, { 7.6551002167, -15.3448011177, 7.7022272015, 1.9922550603, -0.9938813821 } },
        { SWALL_FILTER_MD, 14, { 1.1183784106, -2.2534490953, 1.1359137675, 1.9838205679, -0.9845627746 } },
        { CONTINUED_FILTER_MD, 14, { 1.0479805246, -2.1820370895, 1.1359137675, 1.9209531146, -0.9225881001 } },
    };
    // clang-format on
    for (const auto& r : rows)
        EXPECT_TRUE (sameRow (r.table[r.index], r.v)) << r.index;
}

namespace
{
// The filters a mode must leave in the model. Other tests pick entries of kModes by position, and
// the first five positions equal their mode number, so new cases belong at the end. Modes 5 and -7
// lie outside 0 to 4 and are expected to give the continuous set, as mode 1 does.
struct ModeCase
{
    int mode;
    Table bs;     // nullptr: identity
    Table md;
    Table room;   // rows for room trims 12 and 13, nullptr: identity
};

// clang-format off
const ModeCase kModes[] {
    { 0, nullptr, nullptr, nullptr },
    { 1, CONTINUED_FILTER_BS, CONTINUED_FILTER_MD, CONTINUED_FILTER_EQ },
    { 2, BWALL_FILTER_BS, BWALL_FILTER_MD, nullptr },
    { 3, SWALL_FILTER_BS, SWALL_FILTER_MD, nullptr },
    { 4, FLOOR_FILTER_BS, FLOOR_FILTER_MD, nullptr },
    { 5, CONTINUED_FILTER_BS, CONTINUED_FILTER_MD, CONTINUED_FILTER_EQ },
    { -7, CONTINUED_FILTER_BS, CONTINUED_FILTER_MD, CONTINUED_FILTER_EQ },
};
// clang-format on

void expectRecord (const GFilter& f, int index, const double* row, const char* what)
{
    SCOPED_TRACE (std::string (what) + " " + std::to_string (index));
    EXPECT_EQ (f.index, index);
    for (int j = 0; j < 5; ++j)
    {
        // Table values are narrowed to float first, so that both sides are compared in single
        // precision. Without a row the expected record is 1, 0, 0, 0, 0 with positive zeros.
        const float expected = row != nullptr ? (float) row[j] : (j == 0 ? 1.0f : 0.0f);
        EXPECT_EQ (f.coeffs[j], expected) << j;
        // EXPECT_EQ takes -0 for 0, so the sign is compared separately. It is what shows whether
        // an identity came from a table or from clearing.
        EXPECT_EQ (std::signbit (f.coeffs[j]), std::signbit (expected)) << j;
    }
}

void expectPlacement (const WooferExtensionGen2& m, const ModeCase& c)
{
    for (int i = 0; i < 20; ++i)
    {
        expectRecord (m.bsTrims.filters[i], i, c.bs != nullptr ? c.bs[i] : nullptr, "BS");
        expectRecord (m.mdTrims.filters[i], i, c.md != nullptr ? c.md[i] : nullptr, "MD");
    }
    // Only room trims 12 and 13 can come from a table, as its rows 0 and 1. Trims 14 to 17 must be
    // the identity in every mode.
    for (int k = 12; k <= 17; ++k)
        expectRecord (m.mainBank.filters[k], k, c.room != nullptr && k < 14 ? c.room[k - 12] : nullptr, "room");
}
} // namespace

TEST (WooferPlacement, EachModeFillsItsTrimsAndClearsTheNotchGains)
{
    for (const auto& c : kModes)
    {
        SCOPED_TRACE ("mode " + std::to_string (c.mode));
        WooferExtensionGen2 m;
        for (int n = 0; n < 12; ++n)
        {
            // Every notch gets values that are easy to tell from cleared ones, so the checks below
            // show that setting a mode resets the gain and leaves frequency and q alone.
            m.mainBank.filters[n].fx = 40.0f + (float) n;
            m.mainBank.filters[n].db = -5.0f;
            m.mainBank.filters[n].q = 3.0f;
        }
        EXPECT_TRUE (m.setBassExtensionMode (c.mode, false));
        // 99 is not among the tested modes, so a getter that writes nothing would fail.
        int mode = 99, xo = 0;
        m.getBassExtension (&mode, &xo);
        // The mode is kept as given, even when it is out of range: -7 reads back as -7 although
        // the filters are those of the continuous set.
        EXPECT_EQ (mode, c.mode);
        expectPlacement (m, c);
        for (int n = 0; n < 12; ++n)
        {
            EXPECT_EQ (m.mainBank.filters[n].db, 0.0f);
            EXPECT_EQ (m.mainBank.filters[n].fx, 40.0f + (float) n);
            EXPECT_EQ (m.mainBank.filters[n].q, 3.0f);
        }
    }
}

TEST (WooferPlacement, NoStoreChangesTheFiltersButNotTheMode)
{
    WooferExtensionGen2 m;
    m.setBassExtensionMode (3, false);
    // With true as second argument the floor filters are loaded while the stored mode stays at 3,
    // so mode and filters disagree on purpose afterwards.
    m.setBassExtensionMode (4, true);
    EXPECT_EQ (m.bassExtensionMode, 3);
    expectPlacement (m, kModes[4]);
}

TEST (WooferPlacement, NewModelHoldsTheContinuousSetAndItsDefaults)
{
    WooferExtensionGen2 m;
    // The variables start with values other than the expected defaults, so each getter has to
    // write its result.
    int mode = 0, xo = 0, crossover = 0;
    float extra = -1;
    m.getBassExtension (&mode, &xo);
    m.getSubwooferCrossover (&crossover);
    m.getExtraGain (&extra);
    EXPECT_EQ (mode, -1);
    EXPECT_EQ (xo, 1);
    EXPECT_EQ (crossover, 1);
    EXPECT_EQ (extra, 0.0f);
    EXPECT_EQ (m.getSubwooferPhaseWith(), "0");
    EXPECT_EQ (m.getCalibrationLevel(), 0.0);
    EXPECT_EQ (m.className, "WooferExtensionGen2");
    expectPlacement (m, kModes[1]);
    // Room trims 12 to 17 carry no sample rate, while the other records up to 21 have 48000.
    for (int n = 0; n < 22; ++n)
        EXPECT_EQ (m.mainBank.filters[n].rate, n >= 12 && n <= 17 ? 0 : 48000) << n;
    EXPECT_EQ (m.bsTrims.integer2, 19);
}

TEST (WooferPlacement, GroupCopyWithoutFullKeepsPairingButNotFilters)
{
    WooferExtensionGen2 source;
    source.deviceId = 77;
    source.setBassExtensionMode (4, false);
    source.setBassExtensionXO (90, false);
    source.phaseCalibratedWith = "12345";
    source.optionalGain = 6;
    source.lpShelveGain[0] = -3;
    source.qualityFlatness = 0.8f;

    // The lean copy takes over the device, the crossover setting and the phase pairing. Gains,
    // quality figures, mode and filters are those of a new model.
    WooferExtensionGen2 lean (source, false);
    EXPECT_EQ (lean.deviceId, 77);
    EXPECT_EQ (lean.bassExtensionXO, 90);
    EXPECT_EQ (lean.phaseCalibratedWith, "12345");
    EXPECT_EQ (lean.optionalGain, 0);
    EXPECT_EQ (lean.lpShelveGain[0], 0.0f);
    EXPECT_EQ (lean.qualityFlatness, 0.0f);
    EXPECT_EQ (lean.bassExtensionMode, -1);
    expectPlacement (lean, kModes[1]);

    WooferExtensionGen2 full (source, true);
    // Even the full copy drops the optional gain, which is 6 in the source.
    EXPECT_EQ (full.optionalGain, 0);
    EXPECT_EQ (full.lpShelveGain[0], -3.0f);
    EXPECT_EQ (full.qualityFlatness, 0.8f);
    EXPECT_EQ (full.bassExtensionMode, 4);
    expectPlacement (full, kModes[4]);
    EXPECT_EQ (full.rid, 0);
}

TEST (WooferPlacement, BackupAndRestoreCoverTheAcousticSettingsOnly)
{
    WooferExtensionGen2 m;
    m.levelSensitivity = -6;
    m.lpShelveGain[1] = -2;
    m.setBassExtensionMode (2, false);
    m.backupAcousticSettings();

    // Everything the backup covers is overwritten, and videoDelay is changed as well to show that
    // restoring leaves it alone.
    m.levelSensitivity = 0;
    m.lpShelveGain[1] = 0;
    m.setBassExtensionMode (4, false);
    m.videoDelay = 12;
    m.restoreAcousticSettings();

    EXPECT_EQ (m.levelSensitivity, -6.0);
    EXPECT_EQ (m.lpShelveGain[1], -2.0f);
    EXPECT_EQ (m.bassExtensionMode, 2);
    // Restoring brings back the filters of mode 2 as well as its number.
    expectPlacement (m, kModes[2]);
    EXPECT_EQ (m.videoDelay, 12.0) << "not part of the backup";
}

TEST (WooferPlacement, DisplayFiltersAreTheShelvesAndFirstFourNotches)
{
    WooferExtensionGen2 m;
    m.lpShelveGain[0] = -4;
    // Notch n appears in the list at position n + 4, after the four shelves, so this one is read
    // back as list[6].
    m.mainBank.filters[2].db = -6;
    m.mainBank.filters[2].q = 4;
    m.mainBank.filters[3].db = -3;
    m.mainBank.filters[3].rate = 0;   // as a setup file may leave it
    const auto list = m.getFilterVector();
    ASSERT_EQ (list.size(), 8u);
    const char* types[] { "LOWSHELF", "LOWSHELF", "HISHELF", "HISHELF", "NOTCH", "NOTCH", "NOTCH", "NOTCH" };
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (list[(size_t) i].id, i);
        EXPECT_EQ (list[(size_t) i].type, types[i]);
    }
    EXPECT_EQ (list[0].q, 0.5);
    EXPECT_EQ (list[6].q, 4.0);
    EXPECT_EQ (list[6].sampleRate, 48000.0);
    EXPECT_NE (list[0].b0, 1.0) << "coefficients computed";
    // A rate of 0 in the model appears as 48000 in the list. Dividing by a zero rate could make
    // the coefficients infinite or NaN, which the next check would show.
    EXPECT_EQ (list[7].sampleRate, 48000.0);
    EXPECT_TRUE (std::isfinite (list[7].b0) && std::isfinite (list[7].a2));
}
