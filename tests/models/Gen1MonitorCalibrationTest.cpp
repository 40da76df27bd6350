// Calibration import of the first-generation monitors: the local result text
// and the cloud result entry.
#include "models/gen1/ThreewayGen1.h"
#include "models/gen1/ThreewayGen1_1.h"
#include "models/gen1/TwowayGen1.h"

#include <gtest/gtest.h>

namespace
{
// Feeds a result text to the model as a UTF-8 stream. The import returns false here even for a
// text it reads in full, so the tests judge it by the model's fields and by calibrationStatusFlag.
void importLocal (DeviceModel& m, const juce::String& text)
{
    // The byte count leaves out the terminating zero, so the import sees just the text; the last
    // argument makes the stream keep its own copy.
    juce::MemoryInputStream in (text.toRawUTF8(), text.getNumBytesAsUTF8(), true);
    EXPECT_FALSE (m.SetTuneFitValues (&in));
}

// Uses EXPECT because a fatal ASSERT needs a function that returns void. On a parse error the text
// is printed and the caller gets a void var.
juce::var json (const char* text)
{
    juce::var v;
    EXPECT_TRUE (juce::JSON::parse (juce::String (text), v).wasOk()) << text;
    return v;
}

// A stream whose length is unknown.
struct UnknownLengthStream : juce::InputStream
{
    // A negative length is how a JUCE stream says that its size is unknown, so no buffer can be
    // sized from it.
    juce::int64 getTotalLength() override { return -1; }
    // Never exhausted while read() delivers nothing: an import that looped until the end of the
    // stream would hang here.
    bool isExhausted() override { return false; }
    int read (void*, int) override { return 0; }
    juce::int64 getPosition() override { return 0; }
    bool setPosition (juce::int64) override { return false; }
};
} // namespace

// Mixes both line endings and a decimal comma in one text. Result numbers count from 1 and the
// arrays from 0, so Notch_6 lands at index 5.
TEST (Gen1MonitorCalibration, LocalResultFillsLevelDelayNotchesAndShelves)
{
    ThreewayGen1 m;
    importLocal (m, "[Model] 6160A\r\n"
                    "[Time_of_Flight_s] 0.0021\r\n"
                    "[Level_dB] -3,5\r\n"
                    "[Shelf_Offset_dB] 4\r\n"
                    "[Notch_1_Frequency_Hz] 120\n[Notch_1_Gain_dB] -4.5\n[Notch_1_Q] 3\n"
                    "[Notch_6_Frequency_Hz] 660\n[Notch_6_Gain_dB] 2\n[Notch_6_Q] 0\n"
                    "[Shelf_1_Frequency_Hz] 5000\n[Shelf_1_Gain_dB] -1\n"
                    "[Shelf_2_Frequency_Hz] 9000\n[Shelf_2_Gain_dB] -2\n"
                    "[Shelf_3_Frequency_Hz] 80\n[Shelf_3_Gain_dB] -3\n"
                    "[Shelf_4_Frequency_Hz] 150\n[Shelf_4_Gain_dB] -4\n");
    // The text gives seconds and the model keeps milliseconds: 0.0021 s becomes 2.1.
    EXPECT_NEAR (m.delay, 2.1, 1e-6);
    // The local level keeps its sign, unlike the cloud's levelcorrdb, which is negated.
    EXPECT_EQ (m.levelSensitivity, -3.5);
    EXPECT_EQ (m.notchFrequency[0], 120.0f);
    EXPECT_EQ (m.notchGain[0], -4.5f);
    EXPECT_EQ (m.notchQ[0], 3.0f);
    EXPECT_EQ (m.notchFrequency[5], 660.0f);
    EXPECT_EQ (m.notchGain[5], 2.0f) << "no limits here; the setters apply them";
    EXPECT_EQ (m.notchQ[5], 0.0f);
    // The text has no line for notch 2, so index 1 keeps its constructed 1000 Hz.
    EXPECT_EQ (m.notchFrequency[1], 1000.0f);
    // Result shelves 1 and 2 are the high shelves, 3 and 4 the low ones.
    EXPECT_EQ (m.hpShelveFrequency[0], 5000.0f);
    EXPECT_EQ (m.hpShelveGain[1], -2.0f);
    EXPECT_EQ (m.lpShelveFrequency[0], 80.0f);
    EXPECT_EQ (m.lpShelveGain[1], -4.0f);
    EXPECT_EQ (m.calibrationStatusFlag, 1);
}

// Level and delay start at values other than 0, so a field that was left alone can be told from
// one that was overwritten with 0.
TEST (Gen1MonitorCalibration, LocalResultPassesOverWhatItCannotPlace)
{
    TwowayGen1 m;
    m.levelSensitivity = -1.0;
    m.delay = 3.0;
    importLocal (m, "no bracket here\n"
                    "[Level_dB] nan\n"
                    "[Time_of_Flight_s] inf\n"
                    "[Notch_5_Frequency_Hz] 555\n"         // the two-way model has four notches
                    "[Notch_0_Q] 9\n[Notch_01_Q] 9\n"
                    "[Shelf_5_Gain_dB] -9\n"
                    "[Notch_2_Gain_dB] -1e999\n"
                    "[Notch_3_Frequency_Hz] 300\n[Notch_3_Frequency_Hz] 310\n"   // the later line wins
                    "[Notch_4_Gain_dB] text\n"
                    "[Bass_Roll_Off] 2.9\n");
    EXPECT_EQ (m.levelSensitivity, -1.0) << "nan is not a number";
    EXPECT_EQ (m.delay, 3.0);
    // -1e999 does not fit a float, so the line is dropped and the gain stays at 0.
    EXPECT_EQ (m.notchGain[1], 0.0f);
    EXPECT_EQ (m.notchFrequency[2], 310.0f);
    EXPECT_EQ (m.notchGain[3], 0.0f) << "a known key without a number reads 0";
    // Index 2 is left out because its frequency was set to 310. The Q of 9 under the numbers 0 and
    // 01 must not reach index 0 either.
    for (int i : { 0, 1, 3 })
    {
        EXPECT_EQ (m.notchFrequency[i], 1000.0f);
        EXPECT_EQ (m.notchQ[i], 1.0f);
    }
    // The array is longer than the four notches of this model; 555 Hz for notch 5 must not slip
    // into index 4.
    EXPECT_EQ (m.notchFrequency[4], 1000.0f);
    EXPECT_EQ (m.lpShelveGain[0], 0.0f);
    EXPECT_EQ (m.calibrationStatusFlag, 1);

    // The flag becomes 1 even when the text is empty or the stream has no known length: it tells
    // that an import ran, not that values were found.
    TwowayGen1 empty;
    importLocal (empty, "");
    EXPECT_EQ (empty.calibrationStatusFlag, 1);
    TwowayGen1 unknown;
    UnknownLengthStream in;
    unknown.SetTuneFitValues (&in);
    EXPECT_EQ (unknown.calibrationStatusFlag, 1);
}

// Each entry has g = -fc / 100 and q = fc / 100 + 0.5, so the frequency found at an index tells
// which gain and Q belong there. There are seven notches, one more than the largest model takes.
TEST (Gen1MonitorCalibration, CloudResultLevelDelayAndNotchOrder)
{
    const char* entry = R"({ "delayrel": 0.001, "levelcorrdb": 4, "filter": { "sos": [
        { "type": "NOTCH", "fc": 100, "g": -1, "q": 1.5 },
        { "type": "NOTCH", "fc": 200, "g": -2, "q": 2.5 },
        { "type": "NOTCH", "fc": 300, "g": -3, "q": 3.5 },
        { "type": "NOTCH", "fc": 400, "g": -4, "q": 4.5 },
        { "type": "NOTCH", "fc": 500, "g": -5, "q": 5.5 },
        { "type": "NOTCH", "fc": 600, "g": -6, "q": 6.5 },
        { "type": "NOTCH", "fc": 700, "g": -7, "q": 7.5 } ] } })";

    // frequencies[i] is the fc expected at notch index i. With four notches, entries 1 to 4 go to
    // indexes 1, 3, 0, 2; with six, entries 1 to 6 go to 1, 3, 4, 5, 0, 2.
    struct Case { int kind; std::vector<float> frequencies; };
    for (const auto& c : { Case { 0, { 300, 100, 400, 200 } }, Case { 1, { 500, 100, 600, 200, 300, 400 } },
                           Case { 2, { 500, 100, 600, 200, 300, 400 } } })
    {
        std::unique_ptr<Gen1Monitor> m;
        if (c.kind == 0)
            m = std::make_unique<TwowayGen1>();
        else if (c.kind == 1)
            m = std::make_unique<ThreewayGen1>();
        else
            m = std::make_unique<ThreewayGen1_1>();
        // Set beforehand to show that the import leaves the optional gain alone.
        m->optionalGain = 6;
        EXPECT_FALSE (m->SetTuneFit2Values (json (entry)));
        EXPECT_NEAR (m->delay, 1.0, 1e-6);
        // The cloud gives a correction, stored with the opposite sign: 4 becomes -4.
        EXPECT_EQ (m->levelSensitivity, -4.0);
        for (size_t i = 0; i < c.frequencies.size(); ++i)
        {
            EXPECT_EQ (m->notchFrequency[i], c.frequencies[i]) << c.kind << " " << i;
            EXPECT_EQ (m->notchGain[i], -c.frequencies[i] / 100.0f);
            EXPECT_EQ (m->notchQ[i], c.frequencies[i] / 100.0f + 0.5f);
        }
        EXPECT_EQ (m->calibrationStatusFlag, 3);
        EXPECT_EQ (m->optionalGain, 6);
    }
}

// The shelf gains and the level start away from 0, so the test sees which of them the import
// resets. The shelves of the result go to index 1 of each pair.
TEST (Gen1MonitorCalibration, CloudResultShelvesAndMalformedEntries)
{
    TwowayGen1 m;
    m.hpShelveGain[0] = -5.0f;
    m.lpShelveGain[0] = -5.0f;
    m.levelSensitivity = 7.0;
    m.SetTuneFit2Values (json (R"({ "delayrel": "nan", "filter": { "sos": [
        { "type": "HPS", "fc": "8000,5", "g": -2 },
        { "type": "HPS", "fc": 9000, "g": -3 },
        { "type": "LPS", "fc": 90, "g": "-1,5" },
        { "fc": 50, "g": -9, "q": 2 },
        { "type": "notch", "fc": 60, "g": -9, "q": 2 },
        { "type": "NOTCH", "fc": "inf", "g": -9, "q": 2 },
        "not an entry" ] } })"));
    EXPECT_EQ (m.hpShelveFrequency[1], 8000.5f) << "a string with a decimal comma";
    EXPECT_EQ (m.hpShelveGain[1], -2.0f) << "only the first HPS counts";
    EXPECT_EQ (m.lpShelveFrequency[1], 90.0f);
    EXPECT_EQ (m.lpShelveGain[1], -1.5f);
    // Index 0 of both pairs loses its old -5 dB, while its frequency stays as constructed.
    EXPECT_EQ (m.hpShelveGain[0], 0.0f);
    EXPECT_EQ (m.lpShelveGain[0], 0.0f);
    EXPECT_EQ (m.hpShelveFrequency[0], 6000.0f);
    EXPECT_EQ (m.delay, 0.0) << "an invalid delay leaves the field";
    EXPECT_EQ (m.levelSensitivity, 0.0) << "a missing member reads 0";
    // The NOTCH entry with an invalid frequency took notch index 1 but kept its frequency.
    EXPECT_EQ (m.notchFrequency[1], 1000.0f);
    EXPECT_EQ (m.notchGain[1], -9.0f);
    EXPECT_EQ (m.notchFrequency[0], 1000.0f);
    EXPECT_EQ (m.calibrationStatusFlag, 3);

    // A void var has no members at all, yet the import still completes and sets the flag to 3.
    TwowayGen1 bare;
    bare.SetTuneFit2Values (juce::var());
    EXPECT_EQ (bare.calibrationStatusFlag, 3);
    EXPECT_EQ (bare.delay, 0.0);
    EXPECT_EQ (bare.notchFrequency[0], 1000.0f);

    juce::MemoryInputStream none ("", 0, false);
    EXPECT_FALSE (bare.SetWooferExtensionCalValues (&none));
}
