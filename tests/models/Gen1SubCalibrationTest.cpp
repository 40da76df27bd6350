/*
 * Checks how calibration results are applied to the first-generation subwoofers and the KX
 * monitor. Results arrive in two forms: a local text of bracketed keys, read from a stream, and a
 * cloud result, passed as parsed JSON. Each import writes level, delay and notches into the model
 * and marks the source in calibrationStatusFlag, 1 for local and 3 for cloud. The models differ in
 * level offsets and in how notch numbers map to their own, so the same input is often given to
 * several of them.
 */
#include "models/gen1/KXMonitorGen1.h"
#include "models/gen1/KXSubwooferGen1.h"
#include "models/gen1/SubwooferGen1.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// The stream keeps its own copy of the text, without the terminating zero. The returned value is
// passed on as it is.
bool importLocal (DeviceModel& m, const char* text)
{
    juce::MemoryInputStream in (text, std::strlen (text), true);
    return m.SetTuneFitValues (&in);
}

juce::var json (const char* text)
{
    return juce::JSON::parse (text);
}

// A local result with every kind of entry a subwoofer reads, a few it
// passes over, and malformed or out-of-range ones.
const char* const kSubwooferLocal = "[Model] 3160A\r\n"
                                    "[Time_of_Flight_s] 0.0021\r\n"
                                    "[Level_dB] 2\r\n"
                                    "[Shelf_Offset_dB] 1,5\r\n"
                                    "[Bass_Roll_Off] 2.9\r\n"
                                    "[Notch_1_Frequency_Hz] 45\r\n"
                                    "[Notch_1_Gain_dB] -6\r\n"
                                    "[Notch_1_Q] 4\r\n"
                                    "[Notch_2_Frequency_Hz]\r\n"
                                    "[Notch_2_Q] abc\r\n"
                                    "[Notch_4_Frequency_Hz] nan\r\n"
                                    "[Notch_4_Gain_dB] -inf\r\n"
                                    "[Notch_4_Q] 1e40\r\n"
                                    "[Notch_5_Frequency_Hz] 99\r\n"
                                    "[Notch_0_Frequency_Hz] 99\r\n"
                                    "[Shelf_1_Frequency_Hz] 300\r\n"
                                    "a line without a key\r\n"
                                    "\r\n";
} // namespace

TEST (Gen1SubCalibration, SubwooferLocalResult)
{
    SubwooferGen1 m;
    m.delay = 5.0;
    // False is no sign of failure here: the values and the status flag below have been set all the
    // same.
    EXPECT_FALSE (importLocal (m, kSubwooferLocal));
    EXPECT_EQ (m.calibrationStatusFlag, 1);
    EXPECT_EQ (m.delay, 0.0);   // a subwoofer's time of flight is not taken
    // The shelf offset is subtracted from the level: 2 - 1.5 = 0.5, with the comma read as a
    // decimal sign.
    EXPECT_EQ (m.levelSensitivity, 0.5);
    EXPECT_EQ (m.rollOff, 2);
    EXPECT_EQ (m.notchFrequency[0], 45.0f);
    EXPECT_EQ (m.notchGain[0], -6.0f);
    EXPECT_EQ (m.notchQ[0], 4.0f);
    EXPECT_EQ (m.notchFrequency[1], 0.0f);   // known keys without a number give 0
    EXPECT_EQ (m.notchQ[1], 0.0f);
    // nan, inf and values beyond single precision leave the notch as it was.
    EXPECT_EQ (m.notchFrequency[3], 40.0f);
    EXPECT_EQ (m.notchGain[3], 0.0f);
    EXPECT_EQ (m.notchQ[3], 1.0f);
    // Notch 3 has no lines in the text and keeps its default.
    EXPECT_EQ (m.notchFrequency[2], 40.0f);
}

// Level_dB overwrites the level and Shelf_Offset_dB subtracts from what is there. With the offset
// first, -1.5 is replaced by 2. The KX subwoofer ends 3 lower: 2 - 3 = -1, and -2.5 with the
// offset.
TEST (Gen1SubCalibration, LevelLinesApplyInTheirOrder)
{
    struct Case { bool kx; const char* text; double level; };
    const Case cases[] = {
        { false, "[Level_dB] 2\n[Shelf_Offset_dB] 1.5\n", 0.5 },
        { false, "[Shelf_Offset_dB] 1.5\n[Level_dB] 2\n", 2.0 },
        { true, "[Level_dB] 2\n", -1.0 },
        { true, "[Level_dB] 2\n[Shelf_Offset_dB] 1.5\n", -2.5 },
        { false, "[Level_dB] -3,5\n", -3.5 },
    };
    for (const auto& c : cases)
    {
        // Both branches convert to the base pointer, which also deletes the object, so the base
        // class needs a virtual destructor.
        std::unique_ptr<SubwooferGen1> m (c.kx ? new KXSubwooferGen1() : new SubwooferGen1());
        importLocal (*m, c.text);
        EXPECT_EQ (m->levelSensitivity, c.level) << c.text;
    }
}

TEST (Gen1SubCalibration, KXMonitorLocalResultTakesNotchesOneAndThree)
{
    KXMonitorGen1 m;
    importLocal (m, "[Time_of_Flight_s] 0.0021\n[Level_dB] -3,5\n[Shelf_Offset_dB] 4\n"
                    "[Notch_1_Frequency_Hz] 110\n[Notch_1_Gain_dB] -2\n[Notch_1_Q] 2\n"
                    "[Notch_2_Frequency_Hz] 220\n[Notch_2_Gain_dB] -3\n"
                    "[Notch_3_Frequency_Hz] 330\n[Notch_3_Gain_dB] -4\n[Notch_3_Q] 6\n"
                    "[Notch_4_Frequency_Hz] 440\n[Bass_Roll_Off] 2\n");
    // Seconds become milliseconds, 0.0021 to 2.1; the tolerance covers rounding in the conversion.
    EXPECT_NEAR (m.delay, 2.1, 1e-6);
    // The shelf offset of 4 is passed over by this model; subtracting it would give -7.5.
    EXPECT_EQ (m.levelSensitivity, -3.5);
    EXPECT_EQ (m.notchFrequency[0], 110.0f);
    EXPECT_EQ (m.notchQ[0], 2.0f);
    // Notch 3 of the result fills the model's second notch. The 220 of notch 2 must not appear
    // here.
    EXPECT_EQ (m.notchFrequency[1], 330.0f);
    EXPECT_EQ (m.notchGain[1], -4.0f);
    EXPECT_EQ (m.notchQ[1], 6.0f);
    EXPECT_EQ (m.calibrationStatusFlag, 1);

    KXMonitorGen1 empty;
    importLocal (empty, "");
    // Even an empty result marks the model as calibrated, while its notches keep their defaults.
    EXPECT_EQ (empty.calibrationStatusFlag, 1);
    EXPECT_EQ (empty.notchFrequency[0], 100.0f);
}

TEST (Gen1SubCalibration, CloudResultFillsNotchesByListPosition)
{
    const auto result = json (R"({ "delayrel": 0.001, "levelcorrdb": 4, "filter": { "sos": [
        { "type": "HPS", "fc": 30, "g": 3 },
        { "type": "NOTCH", "fc": "45,5", "g": -6, "q": 4 },
        { "type": "NOTCH", "fc": 60, "g": "nan", "q": 2 },
        { "type": "NOTCH", "fc": 70, "g": -2, "q": 1 },
        { "type": "NOTCH", "fc": 80, "g": -2, "q": 1 } ] } })");

    SubwooferGen1 sub;
    KXSubwooferGen1 kx;
    KXMonitorGen1 monitor;
    for (DeviceModel* m : std::initializer_list<DeviceModel*> { &sub, &kx, &monitor })
    {
        EXPECT_FALSE (m->SetTuneFit2Values (result));
        EXPECT_EQ (m->calibrationStatusFlag, 3);
        // Subwoofers take the delay from a cloud result, although they set it to 0 on a local one.
        EXPECT_NEAR (m->delay, 1.0, 1e-6);
    }
    // The correction is applied with its sign turned, and both subwoofers go 3 lower still: -4 - 3
    // = -7. The KX model gets no further offset here, unlike in the local import.
    EXPECT_EQ (sub.levelSensitivity, -7.0);
    EXPECT_EQ (kx.levelSensitivity, -7.0);
    EXPECT_EQ (monitor.levelSensitivity, -4.0);

    // Position 0 is a shelf: notch 1 keeps its value. Position 4 lies beyond the notches.
    EXPECT_EQ (sub.notchFrequency[0], 40.0f);
    // The list index is the notch index, counting entries of other types too, so the entry at
    // position 1 fills notch 2.
    EXPECT_EQ (sub.notchFrequency[1], 45.5f);
    EXPECT_EQ (sub.notchGain[1], -6.0f);
    EXPECT_EQ (sub.notchQ[1], 4.0f);
    EXPECT_EQ (sub.notchFrequency[2], 60.0f);
    EXPECT_EQ (sub.notchGain[2], 0.0f);   // "nan" leaves the gain alone
    EXPECT_EQ (sub.notchQ[2], 2.0f);
    EXPECT_EQ (sub.notchFrequency[3], 70.0f);
    EXPECT_EQ (monitor.notchFrequency[0], 100.0f);
    EXPECT_EQ (monitor.notchFrequency[1], 45.5f);
}

TEST (Gen1SubCalibration, CloudResultWithMissingMembers)
{
    for (const char* text : { "{}", "[1, 2]", "{ \"filter\": { \"sos\": 5 } }", "{ \"filter\": 3 }" })
    {
        SCOPED_TRACE (text);
        SubwooferGen1 sub;
        KXMonitorGen1 monitor;
        sub.delay = monitor.delay = 9.0;
        sub.SetTuneFit2Values (json (text));
        monitor.SetTuneFit2Values (json (text));
        // A missing delay resets the old 9 to 0 instead of keeping it.
        EXPECT_EQ (sub.delay, 0.0);
        // A missing correction counts as 0, but the subwoofer's fixed 3 still comes off.
        EXPECT_EQ (sub.levelSensitivity, -3.0);
        EXPECT_EQ (monitor.levelSensitivity, 0.0);
        EXPECT_EQ (sub.notchFrequency[0], 40.0f);
        EXPECT_EQ (sub.calibrationStatusFlag, 3);
    }
}

TEST (Gen1SubCalibration, WooferSystemResultIsNotForThem)
{
    // 13 is the length of the text. The stream refers to the literal without copying it, which
    // works because a literal outlives the stream.
    juce::MemoryInputStream in ("[Level_dB] 4\n", 13, false);
    SubwooferGen1 sub;
    KXMonitorGen1 monitor;
    EXPECT_FALSE (sub.SetWooferExtensionCalValues (&in));
    EXPECT_FALSE (monitor.SetWooferExtensionCalValues (&in));
    EXPECT_EQ (sub.levelSensitivity, 0.0);
    // The flag keeps its constructed value, so a refused result does not mark the model as
    // calibrated.
    EXPECT_EQ (sub.calibrationStatusFlag, -1);
}
