/*
 * Feeds calibration results into the second-generation models and checks which fields each import
 * writes, clears or leaves alone. Results arrive as bracketed text lines through SetTuneFitValues,
 * as parsed JSON through SetTuneFit2Values, or as a JSON stream through
 * SetWooferExtensionCalValues. Many tests first put telltale values into the model, so that a
 * cleared slot can be told from an untouched one, and then compare settings, delay, level and
 * status flag. The cloud test of the subwoofer also links the model to a simulated unit, because
 * delay and notch gain are limited only on the way there.
 */
#include "Gen2Fixture.h"
#include "StuckStream.h"
#include "TestLogger.h"
#include "models/gen2/SubwooferGen2.h"
#include "models/gen2/ThreewayGen2.h"
#include "models/gen2/TwowayGen2.h"

namespace
{
// A local optimiser result of a monitor, with lines it must pass over.
const char* const kMonitorLocal = "[Model] 6241A\r\n"
                                  "[Time_of_Flight_s] 0.0025\r\n"
                                  "[Level_dB] -2\r\n"
                                  "[Shelf_Offset_dB] 1.0\r\n"
                                  "[Notch_1_Frequency_Hz] 63\r\n"
                                  "[Notch_1_Gain_dB] -4.5\r\n"
                                  "[Notch_1_Q] 3\r\n"
                                  "[Notch_2_Gain_dB] 9\r\n"
                                  "[Notch_7_Gain_dB] -2\r\n"
                                  "[Notch_123456_Q] 5\r\n"
                                  "[Shelf_1_Frequency_Hz] 5000\r\n"
                                  "[Shelf_1_Gain_dB] -1.5\r\n"
                                  "[Shelf_4_Gain_dB] -2\r\n"
                                  "[Shelf_9_Gain_dB] -7\r\n"
                                  "a line of another form\r\n"
                                  "[Level_dB] -3,5\r\n";

// The 350 Hz notch has a gain that is no number, and the second HPS and the ALLPASS must not take
// a slot. That leaves four notches, which are stored in another order than listed.
const char* const kMonitorCloud = R"({ "uid": "2752513", "delayrel": 0.0031, "levelcorrdb": 2.5,
  "filter": { "sos": [
    { "type": "NOTCH", "fc": 100, "g": -3, "q": 2 },
    { "type": "NOTCH", "fc": 200, "g": 2, "q": 3 },
    { "type": "HPS", "fc": 8000, "g": -1.5 },
    { "type": "NOTCH", "fc": 300, "g": -4, "q": 4 },
    { "type": "NOTCH", "fc": 350, "g": "nan", "q": 4 },
    { "type": "HPS", "fc": 9000, "g": -3 },
    { "type": "NOTCH", "fc": 400, "g": 1, "q": 5 },
    { "type": "ALLPASS", "fc": 10 } ] } })";

const char* const kSubwooferLocal = "[Model] 3260A\r\n"
                                    "[Time_of_Flight_s] 0.0031\r\n"
                                    "[Level_dB] -4\r\n"
                                    "[Shelf_Offset_dB] 2\r\n"
                                    "[Notch_1_Frequency_Hz] 45\r\n"
                                    "[Notch_1_Gain_dB] -6,5\r\n"
                                    "[Notch_1_Q] 4\r\n"
                                    "[Notch_12_Gain_dB] -1\r\n"
                                    "[Notch_13_Gain_dB] -3\r\n";

// The HPS entry stands between the two notches to show that a shelf uses up a list position: the
// 70 Hz notch lands at index 2, not 1.
const char* const kSubwooferCloud = R"({ "uid": "2752515", "delayrel": 0.5, "levelcorrdb": 2,
  "filter": { "sos": [
    { "type": "NOTCH", "fc": 45, "g": 5, "q": 4 },
    { "type": "HPS", "fc": 30, "g": -3 },
    { "type": "NOTCH", "fc": 70, "g": -3, "q": 2 } ] } })";

// The length leaves out the terminating zero, so the stream ends with the text, and the last
// argument makes the stream keep its own copy. A JUCE stream cannot be copied, so returning it by
// value relies on C++17 building it directly in the caller's variable.
juce::MemoryInputStream textStream (const char* text) { return juce::MemoryInputStream (text, std::strlen (text), true); }

// Gives every notch slot the same non-zero gain before an import. Afterwards a 0 means that the
// import cleared the slot, and the preset value that it left the slot alone. Frequency and Q are
// not touched.
template <typename Model>
void presetNotchGains (Model& m, float gain)
{
    for (auto& g : m.settings.notchGain)
        g = gain;
}
} // namespace

TEST (Gen2Calibration, MonitorLocalResult)
{
    TestLogger logger;
    TwowayGen2 m;
    presetNotchGains (m, -1.0f);
    m.settings.loShelfGain[0] = -4.0f;
    auto in = textStream (kMonitorLocal);
    // False comes back although the values below were taken, so callers cannot read it as a failed
    // import.
    EXPECT_FALSE (m.SetTuneFitValues (&in));

    // 0.0025f widens to about 0.00249999994, so the delay is about 2.49999994 ms; comparing with a
    // plain 2.5 would fail.
    EXPECT_DOUBLE_EQ (m.delay, (double) 0.0025f * 1000.0);   // the seconds pass through single precision
    EXPECT_EQ (m.levelSensitivity, -3.5);                      // the later line wins, comma accepted
    EXPECT_EQ (m.settings.notchFreq[0], 63.0f);
    EXPECT_EQ (m.settings.notchGain[0], -4.5f);
    EXPECT_EQ (m.settings.notchQ[0], 3.0f);
    EXPECT_EQ (m.settings.notchGain[1], 9.0f);   // limited only when sent
    // The local result can fill notches 1 to 6. Slots past those are cleared, while slots 2 to 5,
    // which no accepted line mentions, keep their preset -1.
    for (int i = 6; i < 16; ++i)
        EXPECT_EQ (m.settings.notchGain[i], 0.0f) << i;
    for (int i = 2; i < 6; ++i)
        EXPECT_EQ (m.settings.notchGain[i], -1.0f) << i;
    // Shelf numbers run across both arrays: Shelf_1 is the first high shelf, Shelf_4 the second
    // low shelf. Shelf_9 fits neither, and the low shelf without a line keeps its -4.
    EXPECT_EQ (m.settings.hiShelfFreq[0], 5000.0f);
    EXPECT_EQ (m.settings.hiShelfGain[0], -1.5f);
    EXPECT_EQ (m.settings.loShelfGain[1], -2.0f);
    EXPECT_EQ (m.settings.loShelfGain[0], -4.0f);
    // The flag tells the source of the last import: 1 after a local result, 3 after a cloud
    // result.
    EXPECT_EQ (m.calibrationStatusFlag, 1);
    EXPECT_EQ (logger.countContaining ("[Notch_7_Gain_dB] beyond notch 6"), 1);
}

TEST (Gen2Calibration, ABrokenResultStreamIsGivenUpAtOnce)
{
    // A stream that claims bytes but never moves on must not hold the import.
    TwowayGen2 monitor;
    StuckStream forMonitor;
    monitor.SetTuneFitValues (&forMonitor);
    // The exact number of polls does not matter, only that it is bounded; a reader that loops
    // until the stream reports its end would never return here.
    EXPECT_LT (forMonitor.polls, 50);
    SubwooferGen2 subwoofer;
    StuckStream forSubwoofer;
    subwoofer.SetTuneFitValues (&forSubwoofer);
    EXPECT_LT (forSubwoofer.polls, 50);
}

TEST (Gen2Calibration, MonitorCloudResultOrdersNotchesAndTakesFirstShelves)
{
    TestLogger logger;
    ThreewayGen2 m;
    presetNotchGains (m, -1.0f);
    m.settings.loShelfFreq[1] = 120.0f;
    m.settings.loShelfGain[1] = -2.0f;
    m.settings.hiShelfGain[0] = -1.0f;
    EXPECT_FALSE (m.SetTuneFit2Values (juce::JSON::parse (kMonitorCloud)));

    // Seconds become milliseconds. The tolerance covers a pass through single precision, which
    // moves 3.1 by at most about 1.2e-7.
    EXPECT_NEAR (m.delay, 3.1, 1e-6);
    // The cloud gives a correction with the opposite sign: 2.5 is stored as -2.5.
    EXPECT_EQ (m.levelSensitivity, -2.5);
    struct Expected
    {
        // In slot order. The list order would be 100, 200, 300, 400 Hz, so an import that simply
        // copies entries one after another fails here.
        float hz, dB, q;
    } notches[] = { { 400, 1, 5 }, { 100, -3, 2 }, { 300, -4, 4 }, { 200, 2, 3 } };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (m.settings.notchFreq[i], notches[i].hz) << i;
        EXPECT_EQ (m.settings.notchGain[i], notches[i].dB) << i;
        EXPECT_EQ (m.settings.notchQ[i], notches[i].q) << i;
    }
    for (int i = 4; i < 16; ++i)
        EXPECT_EQ (m.settings.notchGain[i], 0.0f) << i;
    // The first HPS goes to the second high shelf, and the later one at 9000 Hz does not replace
    // it.
    EXPECT_EQ (m.settings.hiShelfFreq[1], 8000.0f);
    EXPECT_EQ (m.settings.hiShelfGain[1], -1.5f);
    // A shelf without an entry loses only its gain; its frequency stays, and a gain of 0 is enough
    // to make it flat.
    EXPECT_EQ (m.settings.loShelfFreq[1], 120.0f);
    EXPECT_EQ (m.settings.loShelfGain[1], 0.0f);
    EXPECT_EQ (m.settings.hiShelfGain[0], 0.0f);
    EXPECT_EQ (m.calibrationStatusFlag, 3);
    // Only the 350 Hz notch is refused, and the entries after it are still read.
    EXPECT_EQ (logger.countContaining ("not a finite number"), 1);
}

TEST (Gen2Calibration, MonitorCloudResultsThatDoNotFit)
{
    TestLogger logger;
    // More notches than the model holds: the first 16 are taken, the rest dropped.
    juce::String sos;
    // Frequencies run from 100 to 117 Hz, so the frequency found in a slot tells which entry it
    // came from: slot 15 must hold 115.
    for (int i = 0; i < 18; ++i)
        sos << (i ? "," : "") << "{\"type\":\"NOTCH\",\"fc\":" << (100 + i) << ",\"g\":-1,\"q\":1}";
    TwowayGen2 m;
    m.SetTuneFit2Values (juce::JSON::parse ("{\"filter\":{\"sos\":[" + sos + "]}}"));
    EXPECT_EQ (m.settings.notchFreq[15], 115.0f);
    // One line for each dropped notch, here those at 116 and 117 Hz.
    EXPECT_EQ (logger.countContaining ("notch beyond 16"), 2);
    EXPECT_EQ (m.levelSensitivity, 0.0);   // a missing member reads as 0

    // An empty list zeroes every notch and shelf gain.
    presetNotchGains (m, -2.0f);
    m.settings.hiShelfGain[1] = -3.0f;
    m.SetTuneFit2Values (juce::JSON::parse (R"({"filter":{"sos":[]}})"));
    for (float g : m.settings.notchGain)
        EXPECT_EQ (g, 0.0f);
    EXPECT_EQ (m.settings.hiShelfGain[1], 0.0f);

    // Something that is not a result object changes nothing.
    presetNotchGains (m, -2.0f);
    // A value that no import here sets, so any write to the flag would show.
    m.calibrationStatusFlag = -1;
    m.SetTuneFit2Values (juce::var());
    m.SetTuneFit2Values (juce::var ("text"));
    EXPECT_EQ (m.settings.notchGain[0], -2.0f);
    EXPECT_EQ (m.calibrationStatusFlag, -1);
    EXPECT_EQ (logger.countContaining ("is not an object"), 2);
}

TEST (Gen2Calibration, WooferSystemResultOfTheThreeway)
{
    ThreewayGen2 m;
    // The woofer system result is no calibration of its own: the flag must still say 3 afterwards.
    m.calibrationStatusFlag = 3;
    auto in = textStream (R"({ "targetuid": "1", "cal_mode": "x", "XO_to_main": 65, "RateFlatness": 0.8,
                               "RateCorrelated": 0.9, "filtergroups": [] })");
    EXPECT_FALSE (m.SetWooferExtensionCalValues (&in));
    EXPECT_EQ (m.bassExtensionXO, 65);
    EXPECT_EQ (m.qualityFlatness, 0.8f);
    EXPECT_EQ (m.qualityCorrelation, 0.9f);
    EXPECT_EQ (m.calibrationStatusFlag, 3);

    // Text that does not parse leaves the earlier crossover of 65 in place. A valid object without
    // the member, as in the next step, sets it to 0 instead.
    auto broken = textStream ("{ \"XO_to_main\": 70, ");
    m.SetWooferExtensionCalValues (&broken);
    EXPECT_EQ (m.bassExtensionXO, 65);

    auto without = textStream ("{ \"RateFlatness\": 0.5 }");
    m.SetWooferExtensionCalValues (&without);
    EXPECT_EQ (m.bassExtensionXO, 0);

    TwowayGen2 twoway;
    auto again = textStream ("{ \"XO_to_main\": 70 }");
    EXPECT_FALSE (twoway.SetWooferExtensionCalValues (&again));
    // The two-way accepts the call but does not take the 70 from the stream.
    EXPECT_EQ (twoway.bassExtensionXO, 1);
}

TEST (Gen2Calibration, WooferSystemCrossoverThatNoIntHoldsReadsAsZero)
{
    struct Case { const char* text; int xo; };
    // Fractions are cut off, not rounded, and a text value may use a comma. Converting a double
    // beyond the range of int is undefined in C++, so such values must be caught first: 3e9
    // exceeds 2147483647, and 1e999 exceeds even the largest double.
    const Case cases[] {
        { R"({"XO_to_main": 85.9})", 85 },
        { R"({"XO_to_main": "72,5"})", 72 },
        { R"({"XO_to_main": 1e999})", 0 },
        { R"({"XO_to_main": -1e300})", 0 },
        { R"({"XO_to_main": 3e9})", 0 },
        { R"({"XO_to_main": "1e400"})", 0 },
    };
    for (const auto& c : cases)
    {
        ThreewayGen2 m;
        // Not 0, so that the zeros expected below must have been written by the import.
        m.bassExtensionXO = 120;
        auto in = textStream (c.text);
        m.SetWooferExtensionCalValues (&in);
        EXPECT_EQ (m.bassExtensionXO, c.xo) << c.text;
    }
}

TEST (Gen2Calibration, SubwooferLocalResult)
{
    SubwooferGen2 m;
    presetNotchGains (m, -1.0f);
    m.delay = 7.0;
    auto in = textStream (kSubwooferLocal);
    EXPECT_FALSE (m.SetTuneFitValues (&in));
    // The time of flight in the text is not taken over; the old 7 ms is reset to 0.
    EXPECT_EQ (m.delay, 0.0);
    // The shelf offset is subtracted from the level read so far: -4 - 2 = -6.
    EXPECT_EQ (m.levelSensitivity, -6.0);
    EXPECT_EQ (m.settings.notchFreq[0], 45.0f);
    EXPECT_EQ (m.settings.notchGain[0], -6.5f);
    EXPECT_EQ (m.settings.notchQ[0], 4.0f);
    EXPECT_EQ (m.settings.notchGain[11], -1.0f);
    for (int i = 12; i < 20; ++i)
        EXPECT_EQ (m.settings.notchGain[i], 0.0f) << i;
    EXPECT_EQ (m.calibrationStatusFlag, 1);

    // Line order matters: a level line overwrites whatever the offset did before it, so the result
    // is -4 and not -6.
    auto reversed = textStream ("[Shelf_Offset_dB] 2\r\n[Level_dB] -4\r\n");
    m.SetTuneFitValues (&reversed);
    EXPECT_EQ (m.levelSensitivity, -4.0);
}

TEST_F (Gen2Fixture, SubwooferCloudResultIsLimitedWhenItReachesTheUnit)
{
    logger.clear();   // the fixture's logger: another one would replace it under the link thread
    SubwooferGen2 m;
    m.settings.notchFreq[1] = 33.0f;
    m.settings.notchGain[1] = -2.0f;
    presetNotchGains (m, -1.0f);
    EXPECT_FALSE (m.SetTuneFit2Values (juce::JSON::parse (kSubwooferCloud)));
    EXPECT_EQ (m.delay, 500.0);   // stored as given
    // The correction of 2 is negated and the gain of the HPS entry added: -2 - 3 = -5.
    EXPECT_EQ (m.levelSensitivity, -5.0);
    EXPECT_EQ (m.settings.notchGain[0], 5.0f);
    EXPECT_EQ (m.settings.notchFreq[1], 33.0f);   // the shelf entry uses up its position
    // Neither written nor cleared: the slot still has the preset gain, and clearing starts only
    // after the last list position.
    EXPECT_EQ (m.settings.notchGain[1], -1.0f);
    EXPECT_EQ (m.settings.notchFreq[2], 70.0f);
    for (int i = 3; i < 20; ++i)
        EXPECT_EQ (m.settings.notchGain[i], 0.0f) << i;
    EXPECT_EQ (m.calibrationStatusFlag, 3);

    // The model needs its unit before the settings are sent, or nothing would arrive to compare.
    auto& u = link (m);
    m.setLoadAcousticSettings();
    // The model held 500 ms, but the unit receives 200.
    EXPECT_EQ (state (u, "delay.ms"), 200.0);
    // Sending also writes the limited gain back into the model: the imported 5 dB is now 3, and
    // the slot is computed from that.
    EXPECT_EQ (m.settings.notchGain[0], 3.0f);
    expectSlot (u, 0, Gen2Messages::notch (45.0f, 3.0f, 4.0f, 12000));

    // At most 20 entries are taken.
    juce::String sos;
    for (int i = 0; i < 23; ++i)
        sos << (i ? "," : "") << "{\"type\":\"NOTCH\",\"fc\":" << (20 + i) << ",\"g\":-1,\"q\":1}";
    m.SetTuneFit2Values (juce::JSON::parse ("{\"filter\":{\"sos\":[" + sos + "]}}"));
    EXPECT_EQ (m.settings.notchFreq[19], 39.0f);
    // Nothing in this list gives -3; it is the gain of the HPS entry imported earlier into the
    // same model.
    EXPECT_EQ (m.levelSensitivity, -3.0);
    // One line covers all three dropped entries, unlike the monitors, which log each dropped
    // notch.
    EXPECT_EQ (logger.countContaining ("only the first 20 used"), 1);
}
