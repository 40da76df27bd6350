/*
 * Checks the text form of the settings: writtenSection turns a model into lines of key and value,
 * and readSection fills a model from them and tells whether the section was complete. Round trips
 * compare the texts of two models. A notch block is read by position, the other lines by key.
 * Without Data_End the result is false, yet the values read up to there stay in the model.
 */
#include "SectionText.h"
#include "models/gen1/KXMonitorGen1.h"
#include "models/gen1/KXSubwooferGen1.h"
#include "models/gen1/SubwooferGen1.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Second line of a written section; the reader also accepts sections without it.
const char* const kDashes = "----------------------------------------------";

// Expected text of a subwoofer with default values. The parameters are the three places where the
// two kinds differ.
juce::String defaultSubwooferSection (const char* className, const char* passThrough, const char* partner)
{
    // trimEnd takes off the line end that lines() adds, so that the class name follows the colon
    // directly.
    juce::String s = lines ({ "Class:" }).trimEnd() + className + "\r\n";
    s << kDashes << "\r\n";
    s << lines ({ "Serial:0", "Group_ON:0", "Level_Sensitivity:0", "Calibration_Level:-999",
                  "Time-of-flight_Compensation:0", "Video_Delay:0", "Group_Sensitivity:0", "SubwooferGroupID:0",
                  "CalibrationStatusFlag:-1", "Input:3", "Input1_AES_EBUChannel:0", "Input2_AES_EBUChannel:0",
                  "Input3_AES_EBUChannel:0", "Input4_AES_EBUChannel:0" });
    s << "PassThrough:" << passThrough << "\r\n";
    s << lines ({ "Crossover_Frequency:85", "Phase(degrees):0" });
    s << "PhaseCalibratedWith:" << partner << "\r\n";
    s << lines ({ "LFE_+10dB:0", "LFE_Redirect:0", "LFE_Channel:0", "LFE_RedirectChannel:0",
                  "LFE_CrossoverFrequency(Hz):120", "Roll-off:0" });
    for (int n = 1; n <= 4; ++n)
        s << "Notch:" << n << "\r\n" << lines ({ "Frequency:40", "Gain:0", "Q_Value:1", "SR:0" });
    // The line with one space after the end marker is the 48th: 26 lines before the notches, 4 * 5
    // for them, and 2 here.
    s << lines ({ "Data_End:", " " });
    return s;
}
} // namespace

TEST (Gen1SubSection, SubwooferWritesItsFortyEightLines)
{
    SubwooferGen1 sub;
    KXSubwooferGen1 kx;
    EXPECT_EQ (writtenSection (sub), defaultSubwooferSection ("SubwooferGen1", "1", "0"));
    EXPECT_EQ (writtenSection (kx), defaultSubwooferSection ("KXSubwooferGen1", "0", ""));
    const juce::String text = writtenSection (sub);
    // The length lost by removing the line ends, at two characters each, gives their number.
    EXPECT_EQ ((text.length() - text.replace ("\r\n", "").length()) / 2, 48);
}

// Values away from the defaults make a field that is not written or not read show up. Texts are
// compared rather than fields because writing rounds: 98.76543 becomes 98.7654, which then writes
// out unchanged.
TEST (Gen1SubSection, SubwooferRoundTrip)
{
    for (const bool kx : { false, true })
    {
        std::unique_ptr<SubwooferGen1> a (kx ? new KXSubwooferGen1() : new SubwooferGen1());
        a->deviceId = 3211265;
        a->groupOn = true;
        a->levelSensitivity = -2.25;
        a->calibrationLevel = 81.5;
        a->delay = 12.345678;
        a->videoDelay = 7;
        a->groupSensitivity = -1.5f;
        a->subwooferGroupId = 2;
        a->calibrationStatusFlag = 3;
        a->input = 1;
        for (int i = 0; i < 4; ++i)
            a->aesEbuChannels[i] = i + 1;
        // Flipped rather than set, as the two kinds start from opposite defaults.
        a->passThrough = ! a->passThrough;
        a->crossoverFrequency = 1;
        a->phase = -90;
        a->phaseCalibratedWith = "4711:B";
        a->lfePlus10dB = 1;
        a->lfeRedirect = 1;
        a->lfeChannel = 8;
        a->lfeRedirectChannel = 2;
        a->lfeCrossoverFrequency = 110;
        a->rollOff = 4;
        for (int i = 0; i < 4; ++i)
        {
            a->notchFrequency[i] = 98.76543f + (float) i;
            a->notchGain[i] = -1.0f - (float) i;
            a->notchQ[i] = 0.5f + (float) i;
            a->notchSR[i] = 48000 * (i % 2 + 1);
        }

        std::unique_ptr<SubwooferGen1> b (kx ? new KXSubwooferGen1() : new SubwooferGen1());
        ASSERT_TRUE (readSection (*b, writtenSection (*a)));
        EXPECT_EQ (writtenSection (*b), writtenSection (*a));
        EXPECT_EQ (b->levelSensitivity, (double) -2.25f);
        EXPECT_EQ (b->phaseCalibratedWith, "4711:B");
        EXPECT_EQ (b->notchFrequency[0], 98.7654f);   // six significant digits
        EXPECT_EQ (b->notchSR[1], 96000);
        // Reading also sets the active pair that phaseDelayMs works from. A crossover of 1 means
        // full band, so the phase of -90 adds no delay.
        EXPECT_EQ (b->activeCrossover, 1);
        EXPECT_EQ (b->activePhase, -90);
        EXPECT_EQ (b->phaseDelayMs(), 0.0);   // full band
    }
}

// The same text -3,5 reads as -3.5 for the level but as -3 for the group sensitivity, where the
// comma ends the number. 12.7 and 85.7 lose their fraction, and Group_ON:no counts as on.
// Unknown_Key and CalibrationGroupID are passed over.
TEST (Gen1SubSection, SubwooferReaderConversions)
{
    SubwooferGen1 m;
    const juce::String text = lines ({ "Class:SubwooferGen1", kDashes, "Level_Sensitivity:-3,5",
                                       "Group_Sensitivity:-3,5", "Video_Delay:12.7", "Group_ON:no",
                                       "PassThrough:0", "PhaseCalibratedWith:", "CalibrationGroupID:9",
                                       "GroupDelayCompensation:1", "Crossover_Frequency:85.7", "Unknown_Key:5",
                                       // taken by position: frequency -6, gain 45
                                       "Notch:2", "Gain:-6", "Frequency:45", "Q_Value:2", "SR:96000",
                                       // no fifth notch: its four lines are passed over
                                       "Notch:5", "Frequency:1", "Gain:1", "Q_Value:1", "SR:1",
                                       "Phase(degrees):-45", "Data_End:", " " });
    ASSERT_TRUE (readSection (m, text));
    EXPECT_EQ (m.levelSensitivity, -3.5);
    EXPECT_EQ (m.groupSensitivity, -3.0f);
    EXPECT_EQ (m.videoDelay, 12.0);
    EXPECT_TRUE (m.groupOn);
    EXPECT_FALSE (m.passThrough);
    EXPECT_EQ (m.phaseCalibratedWith, "");
    EXPECT_EQ (m.calibrationGroupId, 0);
    EXPECT_EQ (m.groupDelayCompensation, 2);
    EXPECT_EQ (m.crossoverFrequency, 85);
    EXPECT_EQ (m.notchFrequency[1], -6.0f);
    EXPECT_EQ (m.notchGain[1], 45.0f);
    EXPECT_EQ (m.notchSR[1], 96000);
    EXPECT_EQ (m.notchFrequency[0], 40.0f);
    EXPECT_EQ (m.phase, -45);   // the line after the fifth block is read as itself
    EXPECT_EQ (m.activePhase, -45);
}

// Nothing is rolled back on failure: the crossover of 60 is in both the stored and the active
// field, so a caller has to look at the result.
TEST (Gen1SubSection, SubwooferSectionWithoutItsEndFails)
{
    SubwooferGen1 cut;
    EXPECT_FALSE (readSection (cut, lines ({ "Class:SubwooferGen1", kDashes, "Crossover_Frequency:60", "Notch:1" })));
    EXPECT_EQ (cut.crossoverFrequency, 60);
    EXPECT_EQ (cut.activeCrossover, 60);
    EXPECT_EQ (cut.notchFrequency[0], 0.0f);   // the missing lines read as empty

    // The next section's Class line ends this one, cut short: the next
    // unit's lines are left for it.
    SubwooferGen1 runOn;
    // Receives the unread lines, starting with the second Class line itself, so the next section
    // can be read whole.
    juce::String rest;
    EXPECT_FALSE (readSection (runOn, lines ({ "Class:SubwooferGen1", "Crossover_Frequency:60", "Class:SubwooferGen1",
                                               "Crossover_Frequency:70", "Data_End:" }), &rest));
    EXPECT_EQ (runOn.crossoverFrequency, 60);
    EXPECT_EQ (rest, lines ({ "Class:SubwooferGen1", "Crossover_Frequency:70", "Data_End:" }));
}

// Unlike the subwoofer, the monitor starts with the group on, input 4 and notches at 100 Hz, and
// it writes one input channel and two notches.
TEST (Gen1SubSection, KXMonitorWritesItsSection)
{
    KXMonitorGen1 m;
    m.deviceId = 12;
    m.setKXOutput (3);
    m.notchSR[1] = 48000;
    juce::String expected;
    expected << "Class:KXMonitorGen1\r\n" << kDashes << "\r\n";
    expected << lines ({ "Serial:12", "KX_Output:3", "Group_ON:1", "Level_Sensitivity:0", "Calibration_Level:-999",
                         "Time-of-flight_Compensation:0", "Video_Delay:0", "Group_Sensitivity:0",
                         "CalibrationGroupID:0", "CalibrationStatusFlag:-1", "Input:4", "Input1_AES_EBUChannel:0",
                         "Notch:1", "Frequency:100", "Gain:0", "Q_Value:1", "SR:0", "Notch:2", "Frequency:100",
                         "Gain:0", "Q_Value:1", "SR:48000", "Data_End:", " " });
    EXPECT_EQ (writtenSection (m), expected);
}

// Rates are written but not taken back. They come out as 0, which means unknown, so the unit is
// asked before the next notch is sent.
TEST (Gen1SubSection, KXMonitorRoundTripAsksForTheRatesAgain)
{
    KXMonitorGen1 a;
    a.deviceId = 3211461;
    a.setKXOutput (8);
    a.groupOn = false;
    a.levelSensitivity = -4.5;
    a.delay = 3.25;
    a.videoDelay = 2;
    a.groupSensitivity = 1.5f;
    a.calibrationGroupId = 4;
    a.calibrationStatusFlag = 1;
    a.input = 2;
    a.aesEbuChannels[0] = 2;
    a.notchFrequency[1] = 250.5f;
    a.notchGain[1] = 2.0f;
    a.notchQ[1] = 7.0f;
    a.notchSR[0] = a.notchSR[1] = 48000;

    KXMonitorGen1 b;
    ASSERT_TRUE (readSection (b, writtenSection (a)));
    EXPECT_EQ (b.getSerialString(), "3211461_KX_4B");
    EXPECT_EQ (b.notchSR[0], 0);
    EXPECT_EQ (b.notchSR[1], 0);
    // Puts back the one intended difference, so that the rest of the text can be compared whole.
    b.notchSR[0] = b.notchSR[1] = 48000;
    EXPECT_EQ (writtenSection (b), writtenSection (a));
}

// Notch:3 has no place in the model, but its four lines are still consumed, and KX_Output after it
// is read as usual. SubwooferGroupID is not taken, so the id stays 0.
TEST (Gen1SubSection, KXMonitorReaderKeepsTwoNotchesAndNeedsItsEnd)
{
    KXMonitorGen1 m;
    ASSERT_TRUE (readSection (m, lines ({ "Class:KXMonitorGen1", "Notch:2", "Frequency:80", "Gain:-2", "Q_Value:3",
                                          "SR:96000", "Notch:3", "Frequency:1", "Gain:1", "Q_Value:1", "SR:1",
                                          "SubwooferGroupID:5", "KX_Output:6", "Data_End:" })));
    EXPECT_EQ (m.notchFrequency[0], 100.0f);
    EXPECT_EQ (m.notchFrequency[1], 80.0f);
    EXPECT_EQ (m.notchGain[1], -2.0f);
    EXPECT_EQ (m.subwooferGroupId, 0);
    EXPECT_EQ (m.kxOutput, 6);

    // A section cut off before its end marker is not taken.
    KXMonitorGen1 cut;
    // The result reports the cut; the output read before it is already in the model.
    EXPECT_FALSE (readSection (cut, lines ({ "Class:KXMonitorGen1", "Serial:12", "KX_Output:2" })));
    EXPECT_EQ (cut.kxOutput, 2);
}
