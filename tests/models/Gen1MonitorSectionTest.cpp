// Setup-file sections of the first-generation monitors.
#include "SectionText.h"
#include "models/gen1/SubwooferGen1.h"
#include "models/gen1/ThreewayGen1.h"
#include "models/gen1/ThreewayGen1_1.h"
#include "models/gen1/TwowayGen1.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Checks the text sections that the first-generation monitors write to a setup file and read back.
// On the writing side, sectionLines turns a model into lines, which are compared by count,
// position or content. On the reading side, readBody puts the model's own Class line before a
// hand-written body and feeds it in, after which the model's fields are compared. The round trip
// joins both paths by reading one model's text into a second model of the same kind. Models are
// built inside the test that uses them, so no state passes between tests.
juce::StringArray sectionLines (DeviceModel& m)
{
    juce::MemoryOutputStream out;
    EXPECT_TRUE (m.write (&out));
    juce::String text = out.toString();
    EXPECT_TRUE (text.endsWith ("\r\n"));
    juce::StringArray lines;
    // Each pass cuts one line off the front and skips both end characters, so blank lines count
    // too and an index matches the position in the section.
    for (int end; (end = text.indexOf ("\r\n")) >= 0; text = text.substring (end + 2))
        lines.add (text.substring (0, end));
    EXPECT_FALSE (text.containsAnyOf ("\r\n")) << "every line ends with CR LF";
    return lines;
}

// The Class line is built from className so that one helper serves different models. The result is
// the reader's own: true once Data_End is met, false when the text runs out first.
bool readBody (DeviceModel& m, const juce::String& body)
{
    return readSection (m, "Class:" + m.className + "\r\n" + body);
}

// Any kind other than 0 or 1 gives the model with optional gain. The shared base type lets the
// round trip use one body for the three models.
std::unique_ptr<Gen1Monitor> make (int kind)
{
    if (kind == 0)
        return std::make_unique<TwowayGen1>();
    if (kind == 1)
        return std::make_unique<ThreewayGen1>();
    return std::make_unique<ThreewayGen1_1>();
}
} // namespace

TEST (Gen1MonitorSection, ConstructedTwowayWritesTheDocumentedLines)
{
    TwowayGen1 m;
    juce::StringArray expected { "Class:TwowayGen1", juce::String::repeatedString ("-", 46), "Serial:0", "Group_ON:1",
                                 "Level_Sensitivity:0", "Calibration_Level:-999", "Time-of-flight_Compensation:0",
                                 "Video_Delay:0", "Group_Sensitivity:0", "CalibrationGroupID:0",
                                 "CalibrationStatusFlag:-1", "Input:4", "Input1_AES_EBUChannel:0",
                                 "CrossoverFrequency(Hz):85" };
    // The first letter picks the default frequency: 'L' gives 100, 'H' gives 6000. Shelves are
    // numbered from 1 in the text.
    for (const char* block : { "LP_Shelve:", "HP_Shelve:" })
        for (int n = 1; n <= 2; ++n)
            expected.addArray ({ block + juce::String (n), juce::String ("Frequency:") + (block[0] == 'L' ? "100" : "6000"),
                                 "Gain:0", "SR:0" });
    for (int n = 1; n <= 4; ++n)
        expected.addArray ({ "Notch:" + juce::String (n), "Frequency:1000", "Gain:0", "Q_Value:1", "SR:0" });
    expected.addArray ({ "Data_End:", " " });

    const auto lines = sectionLines (m);
    // 14 lines before the blocks, 4 shelves of 4 lines, 4 notches of 5 and 2 closing lines: 14 +
    // 16 + 20 + 2 = 52.
    EXPECT_EQ (lines.size(), 52);
    EXPECT_EQ (lines.joinIntoString ("|"), expected.joinIntoString ("|"));
}

TEST (Gen1MonitorSection, ThreeWaySectionsDifferInNotchesAndOptionalGain)
{
    ThreewayGen1 three;
    auto lines = sectionLines (three);
    // Two more notches than the two-way model, at 5 lines each: 52 + 10 = 62.
    EXPECT_EQ (lines.size(), 62);
    EXPECT_EQ (lines[0], "Class:ThreewayGen1");
    EXPECT_TRUE (lines.contains ("Notch:6"));
    EXPECT_FALSE (lines.contains ("Optional_Gain:0"));

    ThreewayGen1_1 withGain;
    withGain.optionalGain = 12;
    lines = sectionLines (withGain);
    EXPECT_EQ (lines.size(), 63);
    EXPECT_EQ (lines[0], "Class:ThreewayGen1_1");
    // The gain line sits right after Calibration_Level at index 5, so the later lines move down by
    // one and the total becomes 63.
    EXPECT_EQ (lines[6], "Optional_Gain:12");
    EXPECT_EQ (lines[7], "Time-of-flight_Compensation:0");
}

TEST (Gen1MonitorSection, NumberForms)
{
    // Numbers carry at most six significant digits, without trailing zeros: 98.76543 becomes
    // 98.7654. Very small and very large values switch to exponent form, as 2500000 does with its
    // seven digits before the point.
    TwowayGen1 m;
    m.notchGain[0] = -2.25f;
    m.notchFrequency[0] = 98.76543f;
    m.notchQ[0] = 0.1f;
    m.delay = 0.00001;
    m.levelSensitivity = 2500000.0;
    const auto lines = sectionLines (m);
    const int notch = lines.indexOf ("Notch:1");
    // indexOf gives -1 when the heading is absent, so the test stops here rather than compare
    // unrelated lines.
    ASSERT_GE (notch, 0);
    EXPECT_EQ (lines[notch + 1], "Frequency:98.7654");
    EXPECT_EQ (lines[notch + 2], "Gain:-2.25");
    EXPECT_EQ (lines[notch + 3], "Q_Value:0.1");
    EXPECT_TRUE (lines.contains ("Time-of-flight_Compensation:1e-05"));
    EXPECT_TRUE (lines.contains ("Level_Sensitivity:2.5e+06"));
}

TEST (Gen1MonitorSection, RoundTripOfEachModel)
{
    for (int kind : { 0, 1, 2 })
    {
        auto a = make (kind);
        // The values differ from the two-way defaults pinned above, so a line lost in writing or
        // reading would show up as a default in b.
        a->deviceId = 0x123456;
        a->groupOn = false;
        a->levelSensitivity = -3.14159265;
        a->calibrationLevel = 78.5;
        a->delay = 12.345678;
        a->videoDelay = 7;
        a->groupSensitivity = -1.5f;
        a->calibrationGroupId = 3;
        a->calibrationStatusFlag = 2;
        a->input = 1;
        a->aesEbuChannels[0] = 2;
        a->crossoverFrequency = 1;
        a->optionalGain = 18;
        for (int i = 0; i < 2; ++i)
        {
            a->lpShelveFrequency[i] = 80.5f + i;
            a->lpShelveGain[i] = -1.25f - i;
            a->lpShelveSR[i] = 48000;
            a->hpShelveFrequency[i] = 7000.0f + i;
            a->hpShelveGain[i] = 2.0f - i;
            a->hpShelveSR[i] = 96000;
        }
        for (int i = 0; i < a->getNotchCount(); ++i)
        {
            a->notchFrequency[i] = 123.456f * (i + 1);
            a->notchGain[i] = -0.5f * (i + 1);
            a->notchQ[i] = 4.2f + i;
            a->notchSR[i] = 44100;
        }

        auto b = make (kind);
        // Set on the reading side alone: their survival shows that reading a section leaves fields
        // without a line untouched.
        b->groupDelayCompensation = 1;
        b->subwooferGroupId = 9;
        ASSERT_TRUE (readSection (*b, writtenSection (*a))) << kind;

        EXPECT_EQ (b->deviceId, a->deviceId);
        EXPECT_EQ (b->groupOn, false);
        // The expected value has to pass through float as well, since the double -3.14159 is not
        // equal to the widened float.
        EXPECT_EQ (b->levelSensitivity, (double) -3.14159f) << "six digits, then single precision";
        EXPECT_EQ (b->calibrationLevel, 78.5);
        EXPECT_EQ (b->delay, (double) 12.3457f);
        EXPECT_EQ (b->videoDelay, 7.0);
        EXPECT_EQ (b->groupSensitivity, -1.5f);
        EXPECT_EQ (b->calibrationGroupId, 3);
        EXPECT_EQ (b->calibrationStatusFlag, 2);
        EXPECT_EQ (b->input, 1);
        EXPECT_EQ (b->aesEbuChannels[0], 2);
        EXPECT_EQ (b->crossoverFrequency, 1);
        // Kinds 0 and 1 write no Optional_Gain line, so the 18 stays behind in a.
        EXPECT_EQ (b->optionalGain, kind == 2 ? 18 : 0);
        EXPECT_EQ (b->groupDelayCompensation, 1) << "not part of these sections";
        EXPECT_EQ (b->subwooferGroupId, 9);
        for (int i = 0; i < 2; ++i)
        {
            // 80.5 and 81.5 fit in six digits and are exact in binary, so plain equality holds.
            // Products such as 123.456 * 3 get rounded, hence the tolerant comparison for notches
            // below.
            EXPECT_EQ (b->lpShelveFrequency[i], a->lpShelveFrequency[i]);
            EXPECT_EQ (b->lpShelveGain[i], a->lpShelveGain[i]);
            EXPECT_EQ (b->lpShelveSR[i], 48000);
            EXPECT_EQ (b->hpShelveFrequency[i], a->hpShelveFrequency[i]);
            EXPECT_EQ (b->hpShelveGain[i], a->hpShelveGain[i]);
            EXPECT_EQ (b->hpShelveSR[i], 96000);
        }
        for (int i = 0; i < a->getNotchCount(); ++i)
        {
            EXPECT_FLOAT_EQ (b->notchFrequency[i], a->notchFrequency[i]) << kind << " " << i;
            EXPECT_EQ (b->notchGain[i], a->notchGain[i]);
            EXPECT_FLOAT_EQ (b->notchQ[i], a->notchQ[i]);
            EXPECT_EQ (b->notchSR[i], kind == 0 ? 0 : 44100) << "the two-way model asks its unit again";
        }
        // The rate 44100 is given to notches alone, so the replacement leaves the shelves' 48000
        // and 96000 as they are.
        EXPECT_EQ (writtenSection (*b), writtenSection (*a).replace ("SR:44100", kind == 0 ? "SR:0" : "SR:44100"));
    }
}

TEST (Gen1MonitorSection, ValueConversions)
{
    ThreewayGen1 m;
    // Level_Sensitivity accepts a comma as decimal sign and gives -3.5, while Group_Sensitivity
    // stops at the comma and gives -3. Fields read as whole numbers drop the fraction, and text
    // without a number gives 0.
    ASSERT_TRUE (readBody (m, "Level_Sensitivity:-3,5\r\nGroup_Sensitivity:-3,5\r\nVideo_Delay:12.7\r\n"
                              "CrossoverFrequency(Hz):85.7\r\nSerial :5\r\n   Serial:  12\r\nInput:abc\r\nData_End:\r\n"));
    EXPECT_EQ (m.levelSensitivity, -3.5);
    EXPECT_EQ (m.groupSensitivity, -3.0f);
    EXPECT_EQ (m.videoDelay, 12.0);
    EXPECT_EQ (m.crossoverFrequency, 85);
    EXPECT_EQ (m.deviceId, 12) << "a blank before the colon makes another key";
    EXPECT_EQ (m.input, 0);

    struct Case { const char* value; bool on; };
    for (const auto& c : { Case { "0", false }, Case { "1", true }, Case { "no", true }, Case { "", true },
                           Case { "00", true } })
    {
        TwowayGen1 t;
        // Starting from the opposite state proves that the line was applied. The group is off just
        // for the exact text 0; "00" and an empty value switch it on.
        t.groupOn = ! c.on;
        readBody (t, juce::String ("Group_ON:") + c.value + "\r\nData_End:\r\n");
        EXPECT_EQ (t.groupOn, c.on) << c.value;
    }
}

TEST (Gen1MonitorSection, BlocksAreTakenByPositionAndOutOfRangeBlocksGoNowhere)
{
    TwowayGen1 m;
    // Labels inside a block are not looked at: the first value line is the frequency and the
    // second the gain, so the swapped lines give frequency -2 and gain 100.
    ASSERT_TRUE (readBody (m, "LP_Shelve:1\r\nGain:-2\r\nFrequency:100\r\nSR:0\r\nData_End:\r\n"));
    EXPECT_EQ (m.lpShelveFrequency[0], -2.0f);
    EXPECT_EQ (m.lpShelveGain[0], 100.0f);

    // Blocks the model has no entry for: their value lines are consumed (so an
    // "Input:" among them is not taken as a key) and stored nowhere.
    TwowayGen1 t;
    // A notch takes four lines after its heading and a shelf three, whatever their labels. Input:1
    // thus stands in the Q place of Notch:5, and the first Input:2 in the SR place of LP_Shelve:3.
    // The last Input:2 follows a full block and is a key again.
    ASSERT_TRUE (readBody (t, "Notch:5\r\nFrequency:55\r\nGain:-5\r\nInput:1\r\nSR:5\r\n"
                              "LP_Shelve:3\r\nFrequency:33\r\nGain:-3\r\nInput:2\r\n"
                              "HP_Shelve:0\r\nFrequency:11\r\nGain:-1\r\nInput:3\r\n"
                              "Notch:-1\r\nFrequency:1\r\nGain:1\r\nQ_Value:1\r\nInput:0\r\n"
                              "Notch:4\r\nFrequency:44\r\nGain:-4\r\nQ_Value:4\r\nSR:4\r\n"
                              "Input:2\r\nData_End:\r\n"));
    EXPECT_EQ (t.input, 2);
    EXPECT_EQ (t.notchFrequency[3], 44.0f);
    EXPECT_EQ (t.notchQ[3], 4.0f);
    TwowayGen1 fresh;
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ (t.lpShelveFrequency[i], fresh.lpShelveFrequency[i]);
        EXPECT_EQ (t.hpShelveFrequency[i], fresh.hpShelveFrequency[i]);
    }
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (t.notchFrequency[i], 1000.0f);
    // Index 4 exists in the array even for a two-way model, so the limit must be the model's notch
    // count, not the array size.
    EXPECT_EQ (t.notchFrequency[4], 1000.0f) << "beyond the model's four notches";

    ThreewayGen1 three;
    ASSERT_TRUE (readBody (three, "Notch:6\r\nFrequency:66\r\nGain:-6\r\nQ_Value:6\r\nSR:48000\r\nData_End:\r\n"));
    EXPECT_EQ (three.notchFrequency[5], 66.0f);
    EXPECT_EQ (three.notchSR[5], 48000);
}

TEST (Gen1MonitorSection, SectionEnds)
{
    TwowayGen1 m;
    // Single values are stored as their lines arrive, so a false result does not mean an unchanged
    // model.
    EXPECT_FALSE (readBody (m, "Serial:4\r\nLevel_Sensitivity:-2\r\n")) << "no Data_End";
    EXPECT_EQ (m.deviceId, 4);
    EXPECT_EQ (m.levelSensitivity, -2.0);

    // A block cut short by Data_End ends the section there: the block is
    // dropped and nothing after it (the next unit's lines) is read into it.
    TwowayGen1 cut;
    EXPECT_TRUE (readBody (cut, "LP_Shelve:1\r\nData_End:\r\nInput:3\r\n"));
    EXPECT_EQ (cut.lpShelveFrequency[0], 100.0f);
    EXPECT_EQ (cut.lpShelveGain[0], 0.0f);
    EXPECT_EQ (cut.input, 4);
    SubwooferGen1 sub;
    // Frequency:50 has been read when Data_End cuts the block, yet notch 2 keeps 40: a block's
    // values are held back until it is complete.
    EXPECT_TRUE (readBody (sub, "Notch:2\r\nFrequency:50\r\nData_End:\r\nInput:1\r\n"));
    EXPECT_EQ (sub.notchFrequency[1], 40.0f);
    EXPECT_EQ (sub.input, 3);

    // A section without Data_End ends at the next unit's Class line, which is
    // left for the setup reader; the section reads as cut short.
    TwowayGen1 a;
    a.levelSensitivity = -9.0;
    ThreewayGen1 next;
    next.levelSensitivity = -1.0;
    const juce::String nextSection = writtenSection (next);
    // Taking out Data_End leaves the closing blank line in place, which the reader has to pass
    // over before it meets the next Class line.
    const juce::String text = writtenSection (a).replace ("Data_End:\r\n", "") + nextSection;
    TwowayGen1 b;
    juce::String rest;
    EXPECT_FALSE (readSection (b, text, &rest));
    EXPECT_EQ (b.levelSensitivity, -9.0) << "the next unit's values are not read into this one";
    EXPECT_EQ (rest, nextSection);

    // Also when the Class line comes inside a block.
    SubwooferGen1 cutBlock;
    EXPECT_FALSE (readSection (cutBlock, "Class:SubwooferGen1\r\nNotch:2\r\nFrequency:50\r\n" + nextSection, &rest));
    EXPECT_EQ (cutBlock.notchFrequency[1], 40.0f);
    EXPECT_EQ (rest, nextSection);
}

TEST (Gen1MonitorSection, BlockNumbersOfAnySizeAreReadOver)
{
    // Numbers past any array, as large as the whole-number type or beyond:
    // the block's lines are consumed and nothing is stored.
    for (const char* number : { "2147483648", "-2147483648", "4294967297", "99999999999999999999", "0" })
    {
        // 4294967297 is 2^32 + 1 and would turn into notch 1 if cut to 32 bits. -2147483648 is the
        // smallest 32-bit value, so subtracting 1 for an index would overflow. The longest number
        // exceeds 64 bits as well.
        ThreewayGen1 m;
        const juce::String block = juce::String ("Frequency:1\r\nGain:-1\r\nQ_Value:2\r\nSR:48000\r\n");
        ASSERT_TRUE (readBody (m, juce::String ("Notch:") + number + "\r\n" + block + "LP_Shelve:" + number
                                      + "\r\nFrequency:1\r\nGain:-1\r\nSR:48000\r\nInput:2\r\nData_End:\r\n"))
            << number;
        // Input:2 comes right after the shelf's three lines, so it is read as a key only if that
        // block ended in the right place.
        EXPECT_EQ (m.input, 2) << number;
        for (int i = 0; i < ThreewayGen1::kMaxNotches; ++i)
            EXPECT_NE (m.notchFrequency[i], 1.0f) << number;
    }
}
