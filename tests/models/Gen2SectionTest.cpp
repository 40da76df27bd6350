/*
 * Exercises the text form of a setup section for the three Gen2 models: a filled model is written
 * to text, key order and chosen lines are checked, and the text is read into a fresh model whose
 * fields must match. The two monitors share one helper that fills them and one that compares them,
 * while the subwoofer is filled and compared field by field. The later tests feed hand-made
 * sections to the reader and pin down how it treats odd numbers, record numbers out of range and
 * records that end early.
 */
#include "SectionText.h"
#include "TestLogger.h"
#include "models/gen2/SubwooferGen2.h"
#include "models/gen2/ThreewayGen2.h"
#include "models/gen2/TwowayGen2.h"

#include <gtest/gtest.h>

namespace
{
// Reduces a section to its keys, so that order can be checked without the values. Each key keeps
// its colon; a line without a colon, such as the row of dashes, comes back whole.
juce::StringArray keysOf (const juce::String& section)
{
    juce::StringArray lines, keys;
    lines.addTokens (section, "\r\n", "");
    // With false, only truly empty tokens go, such as those between \r and \n. The closing line
    // holding one space survives and counts as a key.
    lines.removeEmptyStrings (false);
    for (const auto& l : lines)
        keys.add (l.upToFirstOccurrenceOf (":", true, false));
    return keys;
}

// Gives the monitor values that differ from field to field and from index to index, so that
// swapped keys or shifted records show up in the comparison. expectSameMonitor relies on the level
// set here.
void fillMonitor (Gen2Monitor& m)
{
    m.deviceId = 2752513;
    m.groupOn = false;
    // More digits than the text carries: the section is expected to hold -3.14159.
    m.levelSensitivity = -3.14159265;
    m.calibrationLevel = 82.5;
    m.delay = 12.75;
    m.videoDelay = 40;
    m.groupSensitivity = -1.5f;
    m.calibrationGroupId = 3;
    m.calibrationStatusFlag = 4;
    m.input = 5;
    m.aesEbuChannels[0] = 2;
    auto& s = m.settings;
    s.extraGain = 6;
    s.crossover = 70;
    for (int i = 0; i < 2; ++i)
    {
        s.loShelfFreq[i] = 110.5f + (float) i;
        s.loShelfGain[i] = -2.25f;
        s.hiShelfFreq[i] = 7000.0f + (float) i;
        s.hiShelfGain[i] = -0.75f;
        m.loShelfRate[i] = 0;
        m.hiShelfRate[i] = 44100;
    }
    for (int i = 0; i < Gen2Monitor::kNotches; ++i)
    {
        // The product has more digits than the text keeps: the last notch is 33.3333 * 16 =
        // 533.3328 and is written as 533.333.
        s.notchFreq[i] = 33.3333f * (float) (i + 1);
        s.notchGain[i] = -0.5f * (float) i;
        s.notchQ[i] = 0.7f + (float) i;
        m.notchRate[i] = 96000 - i;
    }
}

// The order of the arguments matters: a is the model that was read, b the one that was written.
// Only b's notch frequencies are passed through the text format before comparing.
void expectSameMonitor (const Gen2Monitor& a, const Gen2Monitor& b)
{
    EXPECT_EQ (a.deviceId, b.deviceId);
    EXPECT_EQ (a.groupOn, b.groupOn);
    // Compared with a constant rather than with b, because b still has the unrounded value. This
    // ties the helper to models filled by fillMonitor.
    EXPECT_EQ ((float) a.levelSensitivity, (float) -3.14159);
    EXPECT_EQ (a.calibrationLevel, b.calibrationLevel);
    EXPECT_EQ (a.delay, b.delay);
    EXPECT_EQ (a.videoDelay, b.videoDelay);
    EXPECT_EQ (a.groupSensitivity, b.groupSensitivity);
    EXPECT_EQ (a.calibrationGroupId, b.calibrationGroupId);
    EXPECT_EQ (a.calibrationStatusFlag, b.calibrationStatusFlag);
    EXPECT_EQ (a.input, b.input);
    EXPECT_EQ (a.aesEbuChannels[0], b.aesEbuChannels[0]);
    const auto &s = a.settings, &t = b.settings;
    EXPECT_EQ (s.extraGain, t.extraGain);
    EXPECT_EQ (s.crossover, t.crossover);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ (s.loShelfFreq[i], t.loShelfFreq[i]);
        EXPECT_EQ (s.loShelfGain[i], t.loShelfGain[i]);
        EXPECT_EQ (s.hiShelfFreq[i], t.hiShelfFreq[i]);
        EXPECT_EQ (s.hiShelfGain[i], t.hiShelfGain[i]);
        EXPECT_EQ (a.loShelfRate[i], b.loShelfRate[i]);
        EXPECT_EQ (a.hiShelfRate[i], b.hiShelfRate[i]);
    }
    for (int i = 0; i < Gen2Monitor::kNotches; ++i)
    {
        // Rounds the written frequency the way the section does and parses it again; a direct
        // comparison would fail on the digits the text drops.
        EXPECT_EQ (s.notchFreq[i], std::stof (DeviceModel::formatNumber (t.notchFreq[i]).toStdString())) << i;
        EXPECT_EQ (s.notchGain[i], t.notchGain[i]);
        EXPECT_EQ (s.notchQ[i], t.notchQ[i]);
        EXPECT_EQ (a.notchRate[i], b.notchRate[i]);
    }
}
} // namespace

TEST (Gen2Section, TwowayWritesItsKeysInOrderAndReadsThemBack)
{
    TwowayGen2 written;
    fillMonitor (written);
    const juce::String text = writtenSection (written);

    const auto keys = keysOf (text);
    // The single lines that precede the filter records, ending with the header of the first shelf
    // record. If the section were too short, keys[i] would give an empty string and the check
    // would fail without reading out of bounds.
    const juce::StringArray head { "Class:", "----------------------------------------------", "Serial:", "Group_ON:",
                                   "Level_Sensitivity:", "Calibration_Level:", "Optional_Gain:",
                                   "Time-of-flight_Compensation:", "Video_Delay:", "Group_Sensitivity:",
                                   "CalibrationGroupID:", "CalibrationStatusFlag:", "Input:", "Input1_AES_EBUChannel:",
                                   "CrossoverFrequency(Hz):", "LP_Shelve:" };
    for (int i = 0; i < head.size(); ++i)
        EXPECT_EQ (keys[i], head[i]) << i;
    EXPECT_TRUE (text.startsWith ("Class:TwowayGen2\r\n"));
    EXPECT_TRUE (text.endsWith ("Data_End:\r\n \r\n"));
    // 15 single lines, two kinds of shelf with two records of 4 lines each (16), 16 notches of 5
    // lines (80), then "Data_End:" and the line with one space: 113 in total.
    EXPECT_EQ (keys.size(), 15 + 2 * 4 * 2 + 16 * 5 + 2);
    EXPECT_TRUE (text.contains ("Level_Sensitivity:-3.14159\r\n"));
    // Records are numbered from 1, so this is index 15: gain -0.5 * 15 = -7.5, Q 0.7 + 15 = 15.7
    // and rate 96000 - 15 = 95985.
    EXPECT_TRUE (text.contains ("Notch:16\r\nFrequency:533.333\r\nGain:-7.5\r\nQ_Value:15.7\r\nSR:95985\r\n"));

    TwowayGen2 read;
    EXPECT_TRUE (readSection (read, text));
    expectSameMonitor (read, written);
}

TEST (Gen2Section, ThreewayAddsItsKeysAndReadsThemBack)
{
    ThreewayGen2 written;
    fillMonitor (written);
    written.groupDelayCompensation = 1;
    written.bassExtensionXO = 55;
    written.qualityFlatness = 0.875f;
    written.qualityCorrelation = 0.5f;
    written.phaseCalibratedWith = "2752514";
    const juce::String text = writtenSection (written);

    const auto keys = keysOf (text);
    EXPECT_EQ (keys.indexOf ("GroupDelayCompensation:"), keys.indexOf ("Group_Sensitivity:") + 1);
    // The three-way model's extra keys sit between the crossover and the first shelf, so they are
    // checked by their distance from the crossover key. Were that key absent, xo would be -1 and
    // the next check would meet "Class:" and fail.
    const int xo = keys.indexOf ("CrossoverFrequency(Hz):");
    EXPECT_EQ (keys[xo + 1], "BassExtensionXO(Hz):");
    EXPECT_EQ (keys[xo + 2], "RateFlatness:");
    EXPECT_EQ (keys[xo + 3], "RateCorrelated:");
    EXPECT_EQ (keys[xo + 4], "PhaseCalibratedWith:");
    EXPECT_EQ (keys[xo + 5], "LP_Shelve:");

    ThreewayGen2 read;
    EXPECT_TRUE (readSection (read, text));
    expectSameMonitor (read, written);
    EXPECT_EQ (read.groupDelayCompensation, 1);
    EXPECT_EQ (read.bassExtensionXO, 55);
    EXPECT_EQ (read.qualityFlatness, 0.875f);
    EXPECT_EQ (read.qualityCorrelation, 0.5f);
    EXPECT_EQ (read.phaseCalibratedWith, "2752514");

    // A section without the key must leave the text "0" from construction in place, not an empty
    // string.
    ThreewayGen2 without;
    EXPECT_TRUE (readSection (without, "Class:ThreewayGen2\r\nSerial:5\r\nData_End:\r\n"));
    EXPECT_EQ (without.phaseCalibratedWith, "0");
}

TEST (Gen2Section, SubwooferRoundTripAndItsShortSectionWithoutAnId)
{
    SubwooferGen2 written;
    written.deviceId = 2752515;
    written.levelSensitivity = -6.5;
    written.delay = 3.25;
    written.videoDelay = 12;
    written.subwooferGroupId = 2;
    written.input = 3;
    written.settings.extraGain = 12;
    written.settings.crossover = 0;
    written.phase = -45;
    written.phaseCalibratedWith = "2752513";
    written.lfePlus10 = 1;
    written.lfeChannel = 2;
    written.lfeCrossover = 100;
    written.aesEbuChannels[0] = 3;
    written.digitalInputMode = 1;
    for (int i = 0; i < SubwooferGen2::kNotches; ++i)
    {
        // These frequencies, and the gains below, are exact in binary and short in decimal, so
        // they can be compared directly after the round trip.
        written.settings.notchFreq[i] = 20.5f + (float) i;
        written.settings.notchGain[i] = -0.25f * (float) i;
        written.settings.notchQ[i] = 1.5f;
        written.notchRate[i] = 12000;
    }
    const juce::String text = writtenSection (written);
    EXPECT_TRUE (text.contains ("MultiChannel_AES_EBU:1\r\nNotch:1\r\n"));

    SubwooferGen2 read;
    EXPECT_TRUE (readSection (read, text));
    EXPECT_EQ (read.deviceId, written.deviceId);
    EXPECT_EQ (read.levelSensitivity, -6.5);
    EXPECT_EQ (read.delay, 3.25);
    EXPECT_EQ (read.videoDelay, 12);
    EXPECT_EQ (read.subwooferGroupId, 2);
    EXPECT_EQ (read.input, 3);
    EXPECT_EQ (read.settings.extraGain, 12);
    EXPECT_EQ (read.settings.crossover, 0);
    EXPECT_EQ (read.phase, -45);
    // Reading fills the applied values with the stored ones as they are: a crossover code of 0
    // stays 0 here, whereas setSubwooferCrossover turns it into 85 Hz.
    EXPECT_EQ (read.appliedCrossover, 0);
    EXPECT_EQ (read.appliedPhase, -45);
    EXPECT_EQ (read.phaseCalibratedWith, "2752513");
    EXPECT_EQ (read.lfePlus10, 1);
    EXPECT_EQ (read.lfeChannel, 2);
    EXPECT_EQ (read.lfeCrossover, 100);
    EXPECT_EQ (read.aesEbuChannels[0], 3);
    EXPECT_EQ (read.digitalInputMode, 1);
    for (int i = 0; i < SubwooferGen2::kNotches; ++i)
    {
        EXPECT_EQ (read.settings.notchFreq[i], written.settings.notchFreq[i]);
        EXPECT_EQ (read.settings.notchGain[i], written.settings.notchGain[i]);
        EXPECT_EQ (read.settings.notchQ[i], 1.5f);
    }

    // A model whose deviceId was never set writes no settings at all, just the frame of the
    // section.
    SubwooferGen2 anonymous;
    EXPECT_EQ (keysOf (writtenSection (anonymous)),
               (juce::StringArray { "Class:", "----------------------------------------------", "Serial:",
                                    "Data_End:", " " }));
    SubwooferGen2 fromShort;
    // Set to something other than the constructed value, so that a reader which reset absent keys
    // would be noticed.
    fromShort.levelSensitivity = -2.0;
    EXPECT_TRUE (readSection (fromShort, writtenSection (anonymous)));
    EXPECT_EQ (fromShort.levelSensitivity, -2.0);
}

TEST (Gen2Section, ReaderToleratesCommasAndHandEditsAndNeverIndexesPastItsArrays)
{
    TestLogger logger;
    TwowayGen2 m;
    // The bad records stand in front of good ones on purpose: the reader must drop their lines and
    // still be in step for the next header and for the plain key at the end.
    const bool ended = readSection (m, "Class:TwowayGen2\r\n"
                                       "Group_ON:yes\r\n"
                                       "Level_Sensitivity:-1,5\r\n"
                                       "Group_Sensitivity:-1,5\r\n"
                                       "Video_Delay:2.7\r\n"
                                       "SubwooferGroupID:9\r\n"        // not a key of this class
                                       "Notch:17\r\nFrequency:1\r\nGain:1\r\nQ_Value:1\r\nSR:1\r\n"
                                       "LP_Shelve:0\r\nFrequency:1\r\nGain:1\r\nSR:1\r\n"
                                       "Notch:2\r\nFrequency:1234,5\r\nGain:nan\r\nQ_Value:2\r\nSR:0\r\n"
                                       "HP_Shelve:2\r\nFrequency:9000\r\nGain:-1\r\nSR:0\r\n"
                                       "Optional_Gain:3\r\n");
    EXPECT_FALSE (ended);   // no "Data_End"; what was read stays
    EXPECT_TRUE (m.groupOn);
    // The decimal comma is understood for this key, while the same text under Group_Sensitivity
    // yields -1 and the 2.7 of Video_Delay yields 2. The expectations fix this difference between
    // the keys.
    EXPECT_EQ (m.levelSensitivity, -1.5);
    EXPECT_EQ (m.groupSensitivity, -1.0f);
    EXPECT_EQ (m.videoDelay, 2.0);
    EXPECT_EQ (m.subwooferGroupId, 0);
    EXPECT_EQ (m.settings.notchFreq[1], 1234.5f);
    EXPECT_EQ (m.settings.notchGain[1], 0.0f);   // not a number: the old value stays
    EXPECT_EQ (m.settings.notchQ[1], 2.0f);
    // A rate of 0 is accepted from the file and kept, unlike the gain that is not a number.
    EXPECT_EQ (m.notchRate[1], 0);
    EXPECT_EQ (m.settings.hiShelfFreq[1], 9000.0f);
    EXPECT_EQ (m.hiShelfRate[1], 0);
    // Still the constructed value, so the lines of LP_Shelve record 0 did not end up in the first
    // slot.
    EXPECT_EQ (m.settings.loShelfFreq[0], 100.0f);
    EXPECT_EQ (m.settings.extraGain, 3);
    // One message for the whole rejected record, not one for each of its lines.
    EXPECT_EQ (logger.countContaining ("Notch record 17 outside 1..16"), 1);
    EXPECT_EQ (logger.countContaining ("LP_Shelve record 0 outside 1..2"), 1);
    EXPECT_EQ (logger.countContaining ("not a finite number"), 1);

    TwowayGen2 off;
    EXPECT_TRUE (readSection (off, "Class:TwowayGen2\r\nGroup_ON:0\r\nData_End:\r\nLevel_Sensitivity:-9\r\n"));
    EXPECT_FALSE (off.groupOn);
    EXPECT_EQ (off.levelSensitivity, 0.0);   // nothing read past "Data_End"

    SubwooferGen2 sub;
    // Record 25 lies past the subwoofer's notches, and the crossover key right after it must still
    // be read. Record 20 lands at index 19; the loop below shows that the notches before it kept
    // their 40 Hz.
    EXPECT_TRUE (readSection (sub, "Class:SubwooferGen2\r\n"
                                   "Notch:25\r\nFrequency:1\r\nGain:1\r\nQ_Value:1\r\nSR:1\r\n"
                                   "Crossover_Frequency:70\r\n"
                                   "Notch:20\r\nFrequency:31,5\r\nGain:-2\r\nQ_Value:3\r\nSR:12000\r\n"
                                   "Data_End:\r\n"));
    EXPECT_EQ (sub.settings.crossover, 70);
    EXPECT_EQ (sub.appliedCrossover, 70);
    EXPECT_EQ (sub.settings.notchFreq[19], 31.5f);
    for (int i = 0; i < 19; ++i)
        EXPECT_EQ (sub.settings.notchFreq[i], 40.0f);
}

TEST (Gen2Section, ARecordCutShortByDataEndEndsTheSection)
{
    TwowayGen2 twoway;
    ThreewayGen2 threeway;
    SubwooferGen2 subwoofer;
    // References tie each case to its model, so field shows the value after the read, while
    // constructed holds what it must still be.
    struct Case
    {
        Gen2Model& model;
        const char* cut;   // a record's header and the lines it got before "Data_End"
        const float& field;   // where the record's frequency would go
        float constructed;
    };
    const Case cases[] = {
        { twoway, "Notch:2\r\nFrequency:50\r\n", twoway.settings.notchFreq[1], 1000.0f },
        { threeway, "HP_Shelve:1\r\nFrequency:50\r\nGain:-3\r\n", threeway.settings.hiShelfFreq[0], 6000.0f },
        { subwoofer, "Notch:3\r\n", subwoofer.settings.notchFreq[2], 40.0f },
    };
    // A complete second section with telling values: a reader that ran on would leave serial 99
    // and level -20 in the model instead of 4711 and 0.
    const juce::String next = "Class:TwowayGen2\r\n----------------------------------------------\r\nSerial:99\r\n"
                              "Level_Sensitivity:-20\r\nData_End:\r\n \r\n";
    for (const auto& c : cases)
    {
        const juce::String text = "Class:x\r\nSerial:4711\r\n" + juce::String (c.cut) + "Data_End:\r\n \r\n" + next;
        // With false the stream doesn't copy the text but points into it, so text has to outlive
        // in and stay unchanged.
        juce::MemoryInputStream in (text.toRawUTF8(), text.getNumBytesAsUTF8(), false);
        SetupField key, value;
        // readFrom runs ahead of read on the same stream, so read continues where it stopped.
        c.model.readFrom (&in, &key, &value);
        EXPECT_TRUE (c.model.read (&in)) << c.cut;
        EXPECT_EQ (c.model.deviceId, 4711) << "the next section is not read into this model: " << c.cut;
        EXPECT_EQ (c.model.levelSensitivity, 0.0) << c.cut;
        EXPECT_EQ (c.field, c.constructed) << "the cut record stores nothing: " << c.cut;
        // The read must stop directly behind the "Data_End" line, leaving the blank line and the
        // following section for the next reader.
        EXPECT_EQ (in.readEntireStreamAsString(), " \r\n" + next) << c.cut;
    }
}
