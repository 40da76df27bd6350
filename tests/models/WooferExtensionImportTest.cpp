/*
 * Feeds woofer-system result files to a woofer extension model and checks what lands in it. The
 * import only changes the model; the unit learns of it at the next full load, which the last test
 * checks. Most tests take a snapshot of the filter banks first and compare afterwards, so that a
 * stray write shows as well as a missing one. Text that is no JSON object is refused as a whole,
 * while in an accepted file faulty filters are skipped one by one and missing numbers count as 0.
 */
#include "TestLogger.h"
#include "WooferExtensionFixture.h"

#include "controller/DeviceModelFactory.h"
#include "models/gen2/WooferSystemResult.h"
#include "outside/OutsideFile.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// A woofer-system result as the optimiser writes it, with the usual groups
// and a few entries that must not land anywhere.
const char* const kResult = R"({
  "targetuid": "658188", "cal_mode": "LowReach", "XO_to_main": 85.9,
  "RateFlatness": 0.82, "RateCorrelated": "0,91",
  "filtergroups": [
    { "name": "bs_trim", "filters": [
        { "fx": 40, "db": -3, "q": 2, "ndx": 3, "coeffs": [1.01, -1.99, 0.98, 1.99, -0.99] },
        { "fx": 40, "db": -3, "q": 2, "ndx": 20, "coeffs": [2, 0, 0, 0, 0] },
        { "fx": 40, "db": -3, "q": 2, "ndx": -1, "coeffs": [2, 0, 0, 0, 0] },
        { "fx": 40, "db": -3, "q": 2, "ndx": 4, "coeffs": [2, 0, 0, 0] },
        { "fx": 40, "db": -3, "q": 2, "ndx": 5, "coeffs": [2, 0, 1e39, 0, 0] },
        { "fx": 40, "db": -3, "q": 2, "ndx": 6, "coeffs": [2, 0, 1e999, 0, 0] },
        { "fx": 1e300, "db": -3, "q": 2, "ndx": 7, "coeffs": [2, 0, 0, 0, 0] } ] },
    { "name": "MD_TRIM", "filters": { "fx": 60, "db": 2, "q": 1, "ndx": 19, "coeffs": [0.5, 0, 0, -0.0, 0] } },
    { "name": "room_trim", "filters": [
        { "fx": 70, "db": 1, "q": 3, "ndx": 16, "coeffs": [1.1, -1.9, 0.9, 1.9, -0.95] },
        { "fx": 70, "db": 1, "q": 3, "ndx": 22, "coeffs": [2, 0, 0, 0, 0] },
        { "fx": 125, "db": -4.5, "q": 5, "ndx": 7, "coeffs": [2, 0, 0, 0, 0] } ] },
    { "name": "lowallpass_trim", "filters": [
        { "fx": 30, "db": 0, "q": 0.7, "ndx": 25, "coeffs": [0.9, -1.8, 1, 1.8, -0.9] },
        { "fx": 30, "db": 0, "q": 0.7, "ndx": 26, "coeffs": [2, 0, 0, 0, 0] } ] },
    { "name": "shelf_trim", "filters": [ { "ndx": 1, "coeffs": [2, 0, 0, 0, 0] } ] }
  ]
})";

bool import (WooferExtensionGen2& m, const juce::String& text)
{
    // The stream reads the string's own memory (false means no copy), so the text must outlive it,
    // as it does for this call.
    juce::MemoryInputStream in (text.toRawUTF8(), text.getNumBytesAsUTF8(), false);
    return m.SetWooferExtensionCalValues (&in);
}

// Records that the import may change: any other change is a fault.
struct Snapshot
{
    // Held by value: references would follow the import and show no change.
    FilterGroup bs, md, main;
    explicit Snapshot (const WooferExtensionGen2& m) : bs (m.bsTrims), md (m.mdTrims), main (m.mainBank) {}
};

bool sameFilter (const GFilter& a, const GFilter& b)
{
    // Coefficients compare as numbers, so a change from +0 to -0 goes unseen here; the sign needs
    // a check of its own.
    return a.index == b.index && a.rate == b.rate && a.fx == b.fx && a.db == b.db && a.q == b.q && a.type == b.type
           && std::equal (std::begin (a.coeffs), std::end (a.coeffs), std::begin (b.coeffs));
}

// Positions of each group that differ from the snapshot.
std::vector<int> changed (const FilterGroup& now, const FilterGroup& before)
{
    std::vector<int> out;
    // Runs over the whole group, not only the records sent to the unit, so a filter put in a wrong
    // place further up is found too.
    for (int i = 0; i < FilterGroup::kSize; ++i)
        if (! sameFilter (now.filters[i], before.filters[i]))
            out.push_back (i);
    return out;
}
} // namespace

// The file numbers main bank filters by slot, four above the record: ndx 16 goes to record 12, 25
// to 21 and 7 to 3. Skipped are indices outside the group's range (20, -1, 22, 26), a filter with
// four coefficients, numbers too large for a float and the unknown group shelf_trim.
TEST (WooferImport, PlacesEachFilterByItsGroupAndSkipsTheRest)
{
    TestLogger log;
    WooferExtensionGen2 m;
    // Comes before the snapshot, so that what the mode writes to the trims does not count as a
    // change.
    m.setBassExtensionMode (4, false);
    const Snapshot before (m);

    ASSERT_TRUE (import (m, kResult));
    // The fraction is cut off, not rounded: 85.9 gives 85.
    EXPECT_EQ (m.bassExtensionXO, 85);
    EXPECT_FLOAT_EQ (m.qualityFlatness, 0.82f);
    // The file has this as the text "0,91", so a number in quotes with a decimal comma must be
    // read too.
    EXPECT_FLOAT_EQ (m.qualityCorrelation, 0.91f);
    float flatness = 0, correlation = 0;
    EXPECT_TRUE (m.getQualityNumbers (&flatness, &correlation));
    EXPECT_EQ (flatness, m.qualityFlatness);

    EXPECT_EQ (changed (m.bsTrims, before.bs), std::vector<int> ({ 3 }));
    // This group's name is in capitals and its filters entry is a single object instead of an
    // array; both forms are accepted.
    EXPECT_EQ (changed (m.mdTrims, before.md), std::vector<int> ({ 19 }));
    EXPECT_EQ (changed (m.mainBank, before.main), std::vector<int> ({ 3, 12, 21 }));

    const GFilter& bs = m.bsTrims.filters[3];
    EXPECT_EQ (bs.index, 3);
    EXPECT_EQ (bs.fx, 40.0f);
    EXPECT_EQ (bs.coeffs[1], -1.99f);
    const GFilter& md = m.mdTrims.filters[19];
    EXPECT_EQ (md.coeffs[0], 0.5f);
    // -0.0 equals 0.0 in a comparison, so only the sign bit shows that the file's -0.0 was kept.
    EXPECT_TRUE (std::signbit (md.coeffs[3]));
    const GFilter& room = m.mainBank.filters[12];
    EXPECT_EQ (room.index, 12);
    EXPECT_EQ (room.rate, before.main.filters[12].rate) << "the rate stays";
    EXPECT_EQ (room.coeffs[4], -0.95f);
    EXPECT_EQ (m.mainBank.filters[21].index, 21);
    // ndx 7 of the room trims is notch 3: it takes frequency, gain and Q.
    EXPECT_EQ (m.mainBank.filters[3].fx, 125.0f);
    EXPECT_EQ (m.mainBank.filters[3].db, -4.5f);
    EXPECT_EQ (m.mainBank.filters[3].q, 5.0f);

    EXPECT_EQ (log.countContaining ("not finite"), 3) << "1e39, 1e999 and the frequency 1e300";
}

TEST (WooferImport, WhatIsMissingCountsAsZero)
{
    struct Case { const char* text; int xo; };
    // Text that is no number, an infinite value and 3e9, which is beyond a 32-bit int, all end as
    // 0 rather than as an error.
    const Case cases[] {
        { R"({"XO_to_main": 85.9})", 85 },
        { R"({})", 0 },
        { R"({"XO_to_main": "abc", "filtergroups": {"name": "bs_trim"}})", 0 },
        { R"({"XO_to_main": 1e999, "RateFlatness": 1e999})", 0 },
        { R"({"XO_to_main": 3e9})", 0 },
    };
    for (const auto& c : cases)
    {
        WooferExtensionGen2 m;
        // Values other than 0 to start with, so that a 0 afterwards proves the import wrote it and
        // did not just leave the field alone.
        m.bassExtensionXO = 120;
        m.setQualityNumbers (0.5f, 0.5f);
        const Snapshot before (m);
        ASSERT_TRUE (import (m, c.text)) << c.text;
        EXPECT_EQ (m.bassExtensionXO, c.xo) << c.text;
        EXPECT_EQ (m.qualityFlatness, 0.0f) << c.text;
        EXPECT_EQ (m.qualityCorrelation, 0.0f) << c.text;
        EXPECT_TRUE (changed (m.bsTrims, before.bs).empty() && changed (m.mainBank, before.main).empty()) << c.text;
    }
}

TEST (WooferImport, TextThatIsNotJsonChangesNothing)
{
    WooferExtensionGen2 m;
    m.bassExtensionXO = 120;
    EXPECT_FALSE (import (m, "XO_to_main 85"));
    EXPECT_FALSE (import (m, R"({"XO_to_main": 85,)"));
    EXPECT_FALSE (import (m, R"([1, 2, 3])")) << "JSON, but no object";
    // A null stream is refused like unreadable text.
    EXPECT_FALSE (m.SetWooferExtensionCalValues (nullptr));
    EXPECT_EQ (m.bassExtensionXO, 120);
}

// The woofer-system import decides a pair by the reader's verdict on the
// woofer extension's file and then hands the same bytes to its model: the
// pair is whole or nothing only while the model takes exactly what the reader
// accepts. Every model the import visits (class "WooferExtensionGen2", from
// a model string or a setup file's section) is this class, which reads with
// that reader; so a woofer file accepted and then refused by its model, with
// the main monitor already given its file, cannot happen.
TEST (WooferImport, TheModelTakesExactlyWhatTheReaderAccepts)
{
    // 5000 objects inside each other, none of them closed, try the reader with deep nesting.
    juce::String deep;
    for (int i = 0; i < 5000; ++i)
        deep << "{\"a\":";
    // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 is no continuation byte. The last 0 ends the
    // string for fromUTF8.
    const char invalidUtf8[] = { '{', '"', 'X', 'O', '"', ':', (char) 0xC3, (char) 0x28, '}', 0 };
    const juce::String texts[] = {
        kResult,
        R"({})",
        R"({"XO_to_main": "abc"})",
        "",
        "   ",
        "<html>502 Bad Gateway</html>",
        R"({"XO_to_main": 85,)",
        R"([1, 2, 3])",
        "null",
        deep,
        juce::String::fromUTF8 (invalidUtf8),
        "{\"pad\": \"" + juce::String::repeatedString ("x", (int) OutsideFile::kMaxBytes) + "\"}",
    };
    // The test does not state which texts are accepted, only that reader and model agree on each
    // one. The last text is longer than kMaxBytes, as its padding alone has that length.
    for (const auto& text : texts)
    {
        // Keeps failure messages short, since one of the texts is as large as the size limit.
        const auto shown = text.substring (0, 40);
        WooferSystemResult result;
        // The reader gets a stream of its own, because import() opens a fresh one at the start of
        // the same bytes.
        juce::MemoryInputStream check (text.toRawUTF8(), text.getNumBytesAsUTF8(), false);
        const bool accepted = WooferSystemResult::read (check, result);
        WooferExtensionGen2 m;
        m.bassExtensionXO = 120;
        EXPECT_EQ (import (m, text), accepted) << shown;
        if (! accepted)
        {
            EXPECT_EQ (m.bassExtensionXO, 120) << shown << ": a refused file changes nothing";
        }
    }
    for (const char* modelString : { "R550A", "R540A" })
    {
        auto chosen = DeviceModelFactory::forModelString (modelString);
        ASSERT_NE (chosen.model, nullptr) << modelString;
        EXPECT_EQ (chosen.model->className, "WooferExtensionGen2") << modelString;
        EXPECT_NE (dynamic_cast<WooferExtensionGen2*> (chosen.model.get()), nullptr) << modelString;
    }
    auto read = DeviceModelFactory::forClassName (juce::String ("WooferExtensionGen2"));
    EXPECT_NE (dynamic_cast<WooferExtensionGen2*> (read.get()), nullptr);
}

TEST (WooferImport, RoomCalibrationImportsDoNothing)
{
    WooferExtensionGen2 m;
    // The length of 15 covers the text with its line end but not the terminating zero.
    juce::MemoryInputStream in ("[Level_dB] -3\r\n", 15, false);
    EXPECT_FALSE (m.SetTuneFitValues (&in));
    EXPECT_FALSE (m.SetTuneFit2Values (juce::var()));
    // The text asks for -3 dB, so a level still at 0 shows that it was not applied.
    EXPECT_EQ (m.levelSensitivity, 0.0);
}

using WooferImportOnNetwork = WooferOnNetwork;

TEST_F (WooferImportOnNetwork, ImportSendsNothingAndTheReloadTakesItToTheUnit)
{
    ASSERT_TRUE (import (model, kResult));
    // The model is linked here, so the empty log means the import holds back its frames and not
    // that there was no unit to send to.
    EXPECT_TRUE (network.sentFrames().empty());

    model.setLoadAcousticSettings();
    // ndx 16 in the file became record 12 and goes out to slot 16 again.
    EXPECT_EQ (sim::bankCoefficient (*unit, "main", 16, 0), 1.1f);
    EXPECT_EQ (sim::bankCoefficient (*unit, "bs", 3, 1), -1.99f);
    EXPECT_EQ (sim::bankCoefficient (*unit, "md", 19, 0), 0.5f);
    // An entry that lands on a notch gives only frequency, gain and Q; the coefficients in the
    // file, with 2 first, are not used, and the model works out its own.
    const auto notch3 = Gen2Messages::notch (125, -4.5f, 5, 48000);
    EXPECT_EQ (sim::bankCoefficient (*unit, "main", 7, 0), notch3.c[0]) << "sent as a notch, not as coefficients";
    // Byte 3 is the slot in filter frames. Record 21, filled from ndx 25, would go to slot 25,
    // while the last room trim is slot 21.
    for (const auto& f : network.sentFrames (kAddress, 0x10))
        EXPECT_LE (f[3], 21) << "the low all-pass trims are never sent";
}
