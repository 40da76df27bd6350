/*
 * Writes WooferExtensionGen2 models as text sections and reads such sections back, by way of
 * writtenSection and readSection. customise gives a model distinctive values for the layout and
 * round-trip tests, while section wraps single lines in the header and end a reader expects, for
 * tests of unusual input. The reading tests look at the model, at the returned success and at the
 * text left unread. Input that is refused has to leave the fields it names at their former values.
 */
#include "SectionText.h"
#include "TestLogger.h"
#include "models/gen2/WooferExtensionGen2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
juce::StringArray linesOf (const juce::String& text)
{
    juce::StringArray lines;
    lines.addTokens (text, "\n", "");
    // The false matters: with true, lines of white space would go too, among them the \" \" line
    // that closes a section and is counted in the layout test.
    lines.removeEmptyStrings (false);   // the piece after the last line end
    for (auto& l : lines)
    {
        // Each line must end in CR LF. The split took the LF, so the CR is checked and then cut
        // off.
        EXPECT_TRUE (l.endsWithChar ('\r')) << l;
        l = l.dropLastCharacters (1);
    }
    return lines;
}

// A section with the given lines after "Class:", the dash line and "Serial:".
juce::String section (std::initializer_list<const char*> lines, bool end = true)
{
    juce::String s = "Class:WooferExtensionGen2\r\n----------------------------------------------\r\nSerial:4711\r\n";
    for (auto* l : lines)
        s << l << "\r\n";
    // With end set to false the text simply stops after the last line, as in a file that was cut
    // off.
    if (end)
        s << "Data_End:\r\n \r\n";
    return s;
}

void customise (WooferExtensionGen2& m)
{
    // In decimal this is 10 * 65536 + 11 * 256 + 12 = 658188, the number expected in the Serial
    // line.
    m.deviceId = 0x0A0B0C;
    m.groupOn = false;
    m.levelSensitivity = -3.25;
    m.calibrationLevel = 82.5;
    m.optionalGain = 6;
    m.delay = 12.125;
    m.videoDelay = 20;
    m.groupSensitivity = -1.5f;
    m.calibrationGroupId = 3;
    m.calibrationStatusFlag = 4;
    m.input = 2;
    m.crossoverFrequency = 85;
    m.bassExtensionXO = 95;
    // This has to come before the notches and coefficients below are set, because setting a mode
    // clears the notch gains and refills the trims. Done later, it would undo those values.
    m.setBassExtensionMode (3, false);
    m.qualityFlatness = 0.731f;
    m.qualityCorrelation = 0.25f;
    m.phaseCalibratedWith = "987654";
    m.aesEbuChannels[0] = 2;
    m.lpShelveFrequency[1] = 80.5f;
    m.lpShelveGain[0] = 2.5f;
    m.hpShelveGain[1] = -7.75f;
    m.hpShelveSR[0] = 96000;
    for (int n = 0; n < 12; ++n)
    {
        // The steps are exact in binary, so the values print briefly and differ from notch to
        // notch: 31.5, -0.5 and 1 for the first, 378, -6 and 3.75 for the last.
        m.mainBank.filters[n].fx = 31.5f * (float) (n + 1);
        m.mainBank.filters[n].db = -0.5f * (float) (n + 1);
        m.mainBank.filters[n].q = 1.0f + 0.25f * (float) n;
    }
    // Values that are hard to carry through text. With the fifteen decimals of a COEFF line, 1e-7f
    // still has nine significant digits, which is enough to restore a float exactly.
    m.mainBank.filters[13].coeffs[1] = -1.98765432f;
    m.bsTrims.filters[5].coeffs[4] = 1e-7f;
    m.mdTrims.filters[19].coeffs[0] = 0.0004297399f;
}
} // namespace

TEST (WooferSection, ModelWithoutSerialWritesTheShortForm)
{
    // The deviceId of a new model is 0, and then nothing is written between the serial and the end
    // line.
    WooferExtensionGen2 m;
    EXPECT_EQ (writtenSection (m),
               "Class:WooferExtensionGen2\r\n----------------------------------------------\r\nSerial:0\r\n"
               "Data_End:\r\n \r\n");
}

TEST (WooferSection, FullSectionLayout)
{
    WooferExtensionGen2 m;
    customise (m);
    const auto lines = linesOf (writtenSection (m));
    // The total follows from the block sizes: 20 lines of head and settings, 4 shelves of 4 lines,
    // 12 notches of 5, then 6 room, 20 BW and 20 FW filters of 2 lines each, and 2 lines at the
    // end. That is 20 + 16 + 60 + 12 + 40 + 40 + 2 = 190. ASSERT stops here, so that the indexing
    // below stays within the list.
    ASSERT_EQ (lines.size(), 190);
    // Line numbers as a reader counts them, from 1.
    struct Line { int number; const char* text; };
    const Line expected[] {
        { 1, "Class:WooferExtensionGen2" },     { 3, "Serial:658188" },        { 4, "Group_ON:0" },
        { 5, "Level_Sensitivity:-3.25" },       { 6, "Calibration_Level:82.5" }, { 7, "Optional_Gain:6" },
        { 8, "Time-of-flight_Compensation:12.125" }, { 9, "Video_Delay:20" },   { 10, "Group_Sensitivity:-1.5" },
        { 14, "CrossoverFrequency(Hz):85" },    { 16, "BassExtensionMode:3" }, { 17, "RateFlatness:0.731" },
        { 19, "PhaseCalibratedWith:987654" },   { 20, "Input1_AES_EBUChannel:2" }, { 21, "LP_Shelve:1" },
        { 29, "HP_Shelve:1" },                  { 32, "SR:96000" },            { 37, "Notch:1" },
        { 38, "Frequency:31.5" },               { 96, "SR:48000" },            { 97, "ROOM_FILT:13" },
        { 109, "BW_FILT:1" },                   { 149, "FW_FILT:1" },          { 189, "Data_End:" },
        { 190, " " },
    };
    for (const auto& l : expected)
        EXPECT_EQ (lines[l.number - 1], l.text) << "line " << l.number;
    EXPECT_TRUE (lines[187].startsWith ("COEFF:")) << "the coefficients of FW_FILT:20";
    EXPECT_EQ (lines[1], juce::String::repeatedString ("-", 46));

    WooferExtensionGen2 flat;
    // Any serial other than 0 will do, as the short form has no filters to look at.
    flat.deviceId = 1;
    flat.setBassExtensionMode (0, false);
    EXPECT_EQ (linesOf (writtenSection (flat))[97],
               "COEFF:1.000000000000000; 0.000000000000000; 0.000000000000000; 0.000000000000000; 0.000000000000000");
}

TEST (WooferSection, WriteThenReadGivesTheSameModel)
{
    WooferExtensionGen2 m;
    customise (m);
    const juce::String written = writtenSection (m);

    WooferExtensionGen2 back;
    juce::String rest;
    ASSERT_TRUE (readSection (back, written, &rest));
    EXPECT_EQ (rest, " \r\n") << "the blank line after Data_End is left to the setup reader";
    // Comparing the texts covers every written field at once, but not one that the writer itself
    // leaves out or rounds. The fields are therefore compared directly as well.
    EXPECT_EQ (writtenSection (back), written);

    EXPECT_EQ (back.deviceId, m.deviceId);
    EXPECT_FALSE (back.groupOn);
    EXPECT_EQ (back.levelSensitivity, -3.25);
    EXPECT_EQ (back.qualityFlatness, 0.731f);
    EXPECT_EQ (back.bassExtensionMode, 3);
    EXPECT_EQ (back.phaseCalibratedWith, "987654");
    EXPECT_EQ (back.hpShelveSR[0], 96000);
    for (int n = 0; n < 12; ++n)
        EXPECT_EQ (back.mainBank.filters[n].q, m.mainBank.filters[n].q);
    // Coefficients come back to the exact single-precision value, sign of zero included.
    for (auto g : { &WooferExtensionGen2::bsTrims, &WooferExtensionGen2::mdTrims, &WooferExtensionGen2::mainBank })
        for (int i = 0; i < 20; ++i)
            for (int j = 0; j < 5; ++j)
            {
                // g points to a member, so the same bank is taken from both models.
                const float a = (m.*g).filters[i].coeffs[j], b = (back.*g).filters[i].coeffs[j];
                EXPECT_EQ (a, b);
                EXPECT_EQ (std::signbit (a), std::signbit (b));
            }
}

TEST (WooferSection, ValueForms)
{
    struct Case { const char* line; std::function<bool (const WooferExtensionGen2&)> holds; };
    // The rules differ by field. Level_Sensitivity takes a decimal comma, whereas
    // Group_Sensitivity stops at it and gives -3. Video_Delay and Optional_Gain drop the fraction,
    // so 2.7 becomes 2. Group_ON is off only for exactly \"0\": an empty value, \"00\" and \"yes\"
    // all mean on. The crossover frequency is accepted under two names.
    const Case cases[] {
        { "Level_Sensitivity:-3,25", [] (auto& m) { return m.levelSensitivity == -3.25; } },
        { "Group_Sensitivity:-3,25", [] (auto& m) { return m.groupSensitivity == -3.0f; } },
        { "Video_Delay:2.7", [] (auto& m) { return m.videoDelay == 2.0; } },
        { "Optional_Gain:12.7", [] (auto& m) { return m.optionalGain == 12; } },
        { "Crossover_Frequency:90", [] (auto& m) { return m.crossoverFrequency == 90; } },
        { "CrossoverFrequency(Hz):90", [] (auto& m) { return m.crossoverFrequency == 90; } },
        { "RateCorrelated:0,5", [] (auto& m) { return m.qualityCorrelation == 0.5f; } },
        { "BassExtensionMode:-1", [] (auto& m) { return m.bassExtensionMode == -1; } },
        { "Group_ON:", [] (auto& m) { return m.groupOn; } },
        { "Group_ON:00", [] (auto& m) { return m.groupOn; } },
        { "Group_ON:yes", [] (auto& m) { return m.groupOn; } },
        { "Group_ON:0", [] (auto& m) { return ! m.groupOn; } },
        { "Level_Sensitivity:abc", [] (auto& m) { return m.levelSensitivity == 0.0; } },
        { "GroupDelayCompensation:1", [] (auto& m) { return m.groupDelayCompensation == 2; } },
        { "BW_FILT_DELAY_B:1,5", [] (auto& m) { return m.bsTrims.delayB == 1.5f; } },
    };
    for (const auto& c : cases)
    {
        WooferExtensionGen2 m;
        // Set to 7 so that the \"abc\" case shows the value being replaced by 0 and not just left
        // as it was.
        m.levelSensitivity = 7;
        ASSERT_TRUE (readSection (m, section ({ c.line }))) << c.line;
        EXPECT_TRUE (c.holds (m)) << c.line;
        EXPECT_EQ (m.deviceId, 4711);
    }
}

TEST (WooferSection, BlocksThatDoNotFitAreSkippedWithTheirLines)
{
    TestLogger log;
    WooferExtensionGen2 m;
    // An untouched model to compare with, since the trims of a new model hold the continuous set
    // and not plain identities.
    const WooferExtensionGen2 fresh;
    // clang-format off
    ASSERT_TRUE (readSection (m, section ({
        "LP_Shelve:3", "Frequency:1", "Gain:2", "SR:3",
        "HP_Shelve:0", "Frequency:1", "Gain:2", "SR:3",
        "Notch:13", "Frequency:1", "Gain:2", "Q_Value:3", "SR:4",
        "Notch:0", "Frequency:1", "Gain:2", "Q_Value:3", "SR:4",
        "ROOM_FILT:20", "COEFF:2; 0; 0; 0; 0",
        "BW_FILT:0", "COEFF:2; 0; 0; 0; 0",
        "FW_FILT:22", "COEFF:2; 0; 0; 0; 0",
        "BW_FILT:3", "COEFF:2; 0; 0; 0",
        "BW_FILT:4", "COEFF:2; 0; 1e999; 0; 0",
        "FW_FILT:5", "NOTCOEFF:2; 0; 0; 0; 0",
        "Optional_Gain:5",
        "BW_FILT:21", "COEFF:0,5; 0; 0; 0; -0",
        "Notch:12", "Frequency:33", "Gain:-2", "Q_Value:4", "SR:48000.9",
    })));
    // clang-format on
    EXPECT_EQ (m.optionalGain, 5) << "reading goes on after them";
    // Numbers in the text count from 1, so shelf 3 and shelf 0 both fall outside the two that
    // exist. Their Frequency, Gain and SR lines must be passed over with them.
    EXPECT_EQ (m.lpShelveFrequency[0], fresh.lpShelveFrequency[0]);
    EXPECT_EQ (m.hpShelveGain[1], fresh.hpShelveGain[1]);
    EXPECT_EQ (m.mainBank.filters[18].coeffs[0], 1.0f);
    // BW_FILT:3 has only four numbers, so none of them is stored.
    EXPECT_EQ (m.bsTrims.filters[2].coeffs[0], fresh.bsTrims.filters[2].coeffs[0]);
    // 1e999 is too large for a double. The whole row is refused, including the valid 2 in front of
    // it.
    EXPECT_EQ (m.bsTrims.filters[3].coeffs[0], fresh.bsTrims.filters[3].coeffs[0]);
    EXPECT_TRUE (std::isfinite (m.bsTrims.filters[3].coeffs[2]));
    // The line after FW_FILT:5 is not a COEFF line, so the filter keeps its values.
    EXPECT_EQ (m.mdTrims.filters[4].coeffs[0], fresh.mdTrims.filters[4].coeffs[0]);
    // BW_FILT:21 is accepted although a written section stops at 20, and its 0,5 is read with a
    // decimal comma.
    EXPECT_EQ (m.bsTrims.filters[20].coeffs[0], 0.5f);
    EXPECT_EQ (m.bsTrims.filters[20].index, 20);
    EXPECT_EQ (m.mainBank.filters[11].fx, 33.0f);
    // The fraction of 48000.9 is dropped, not rounded up.
    EXPECT_EQ (m.mainBank.filters[11].rate, 48000);
    // Only the row with 1e999 is reported in these words. The other skipped blocks must not add to
    // the count.
    EXPECT_EQ (log.countContaining ("not a finite number"), 1);
}

TEST (WooferSection, ABlockCutShortByDataEndEndsTheSection)
{
    WooferExtensionGen2 m;
    const juce::String next = "Class:TwowayGen2\r\n----------------------------------------------\r\nSerial:99\r\n";
    juce::String rest;
    // Data_End arrives where the Gain line of the notch is due. It must still be recognised as the
    // end and not be used up as part of the block, or reading would run on into the next section.
    ASSERT_TRUE (readSection (m, section ({ "Notch:2", "Frequency:50" }) + next, &rest));
    // 100 is the frequency this notch starts with. The 50 was read but is not stored, as the block
    // never became complete.
    EXPECT_EQ (m.mainBank.filters[1].fx, 100.0f) << "the cut block stores nothing";
    EXPECT_EQ (m.deviceId, 4711) << "the next section is not read into this model";
    // Everything after the Data_End line is left in place, so the next section can be read from
    // its first line.
    EXPECT_EQ (rest, " \r\n" + next);
}

TEST (WooferSection, SectionWithoutDataEndIsRefused)
{
    WooferExtensionGen2 m;
    // The failure shows only at the end of the text, when the model has already been changed. A
    // caller that wants the old values back has to keep its own copy.
    EXPECT_FALSE (readSection (m, section ({ "Optional_Gain:3" }, false)));
    EXPECT_EQ (m.optionalGain, 3) << "what was read is kept";
}
