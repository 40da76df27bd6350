/*
 * Checks a device model that keeps a serial number and a group flag in its text section and
 * answers the commands tried here without acting on them. The first tests need no network: they
 * write the model to text, read text back into a second model, feed it cut or stuck input, and
 * copy it. The last test links a model to the fixture's network, runs a batch of setters and
 * commands, then checks in turn the frames sent, the model's own fields and the variables handed
 * to its getters.
 */
#include "DigitalInterfaceFixture.h"
#include "StuckStream.h"
#include "network/UnKnowDevice.h"

TEST (UnknownDevice, SectionHoldsOnlySerialAndGroupFlag)
{
    UnKnowDevice m;
    EXPECT_EQ (m.className, "UnKnowDevice");
    m.levelSensitivity = -6;   // not part of this section
    // The whole text is compared, so key order, the dashed line and the closing line with one
    // space are all part of the format. Serial 0 and group flag 1 are what a new model holds.
    EXPECT_EQ (writtenSection (m), "Class:UnKnowDevice\r\n"
                                   "----------------------------------------------\r\n"
                                   "Serial:0\r\n"
                                   "Group_ON:1\r\n"
                                   "Data_End:\r\n"
                                   " \r\n");
}

TEST (UnknownDevice, SectionSurvivesWriteAndRead)
{
    for (bool on : { false, true })
    {
        UnKnowDevice m;
        m.deviceId = 0xFEDCBA;
        m.groupOn = on;
        UnKnowDevice back;
        // Starts as the opposite of what was written. A new model already has the flag on, so
        // without this the true case would pass even if the reader skipped the key.
        back.groupOn = ! on;
        // The group reader consumes the class line before handing the stream over.
        ASSERT_TRUE (readText (back, writtenSection (m).fromFirstOccurrenceOf ("\r\n", false, false)));
        EXPECT_EQ (back.deviceId, 0xFEDCBA);
        EXPECT_EQ (back.groupOn, on);
    }
}

TEST (UnknownDevice, ReadStopsAtDataEndAndIgnoresOtherKeys)
{
    UnKnowDevice m;
    // The second Serial lies behind Data_End, so the id must stay 12 and not become 99.
    EXPECT_TRUE (readText (m, "Serial:12\r\nInput:1\r\nLevel_Sensitivity:-6\r\nGroup_ON:\r\nData_End:\r\nSerial:99\r\n"));
    EXPECT_EQ (m.deviceId, 12);
    EXPECT_TRUE (m.groupOn);   // an empty value is not "0"
    EXPECT_EQ (m.input, 4);
    EXPECT_EQ (m.levelSensitivity, 0.0);

    UnKnowDevice cut;
    // Without Data_End the read reports failure, yet the values met before the end stay in the
    // model: a caller that gets false can't take it as unchanged.
    EXPECT_FALSE (readText (cut, "Serial:34\r\nGroup_ON:0\r\n"));
    EXPECT_EQ (cut.deviceId, 34);
    EXPECT_FALSE (cut.groupOn);
}

TEST (UnknownDevice, ABrokenStreamEndsTheSection)
{
    // A stream that claims bytes but never moves on: the section reads as
    // cut short at once instead of looping.
    UnKnowDevice m;
    StuckStream in;
    EXPECT_FALSE (m.read (&in));
    // A loose bound: it rules out endless polling without fixing how often the reader may ask.
    EXPECT_LT (in.polls, 50);
}

TEST (UnknownDevice, CopyIsAnUnknownDeviceForTheSameUnit)
{
    UnKnowDevice source;
    source.deviceId = 555;
    source.groupOn = false;
    UnKnowDevice copy (source, true);
    EXPECT_EQ (copy.className, "UnKnowDevice");
    EXPECT_EQ (copy.getSerialString(), "555");
    EXPECT_FALSE (copy.groupOn);
}

class UnknownDeviceOnline : public DigitalInterfaceFixture
{
};

TEST_F (UnknownDeviceOnline, NothingReachesTheNetworkAndNoOutputIsTouched)
{
    UnKnowDevice m;
    link (m);
    // The setters and, further down, the getters share these variables, so the final checks on
    // 100, -3 and 2 cover both.
    float f = 100, g = -3, q = 2;

    m.TestCommands();
    m.setInput (3, false, false, true, false);
    m.setDefaultAES_EBU_Channel (3, 3, 3, 3, true, false);
    m.setDefaultAES_EBU_Channel_24 (3, 3, 3, 3, 3, 3, 3, 3, true, false);
    m.backupAcousticSettings();
    m.restoreAcousticSettings();
    m.setLoadAcousticSettings();
    m.setBypassAcousticSettings (true);
    m.setLevelSensitivity (-6, false);
    m.setCalibrationLevel (80);
    m.setLoShelve (0, f, g, false);
    m.setHiShelve (0, f, g, false);
    m.setNotch (0, f, g, q, false);
    m.setVDCDelay (10, false);
    EXPECT_FALSE (m.setTestSignal (true, false, false, false, false, false, false, false, false, 0, 0));
    EXPECT_FALSE (m.setDelay (5, false));
    EXPECT_FALSE (m.setSubwooferCrossover (80, false));
    EXPECT_FALSE (m.setStoreAcousticSettings (0, 0));
    EXPECT_FALSE (m.setStoreGroupSettings (0));
    EXPECT_FALSE (m.setFactorySettings (0));
    EXPECT_FALSE (m.setRSMDelay (30, -70));
    EXPECT_FALSE (m.setLEDDisable (1));
    EXPECT_FALSE (m.setStartupVolume (-20));
    EXPECT_FALSE (m.setExtraGain (6, false));
    EXPECT_FALSE (m.bootDSP());
    EXPECT_FALSE (m.Sweep (-20, 1, true, true));
    juce::MemoryInputStream empty (nullptr, 0, false);
    EXPECT_FALSE (m.SetTuneFitValues (&empty));
    EXPECT_FALSE (m.SetWooferExtensionCalValues (&empty));
    EXPECT_FALSE (m.SetTuneFit2Values (juce::var()));
    m.setLFESettings (4, 120, 0, 0, 0, false);
    EXPECT_TRUE (network.sentFrames().empty());

    // The model stays as built, whatever was asked of it.
    EXPECT_EQ (m.levelSensitivity, 0.0);
    EXPECT_EQ (m.input, 4);
    EXPECT_EQ (m.aesEbuChannels[0], 0);
    EXPECT_FALSE (m.bypassed);
    // The getter gives 0 although the field holds 4, so it doesn't report the field.
    EXPECT_EQ (m.getInput(), 0);
    EXPECT_EQ (m.getDefaultAES_EBU_Channel (1), 0);
    EXPECT_EQ (m.getLevelSensitivity(), 0.0);
    EXPECT_EQ (m.getCalibrationLevel(), 0.0);
    EXPECT_EQ (m.getDelay(), 0.0);
    EXPECT_EQ (m.getMaximumVDCDelay(), 0);
    EXPECT_FALSE (m.storedDipON());
    EXPECT_TRUE (m.getFilterVector().empty());

    // Distinct non-zero start values, so that a getter writing a default such as 0 would be
    // noticed.
    double seconds = 1.5, level = 2.5;
    int a = 11, b = 12, hz = 85;
    float gain = 3.5f;
    EXPECT_FALSE (m.getGeneratorDelay (&seconds));
    EXPECT_FALSE (m.ReadDips (&a, &level));
    EXPECT_FALSE (m.getRSMDelay (&a, &b));
    EXPECT_FALSE (m.getLEDDisable (&a));
    EXPECT_FALSE (m.getExtraGain (&gain));
    m.getSubwooferCrossover (&hz);
    m.getNotch (0, f, g, q);
    m.getLoShelve (0, f, g);
    m.getHiShelve (0, f, g);
    // Passing the same variables several times is harmless here, since a and b must still be 11
    // and 12 afterwards.
    m.getLFESettings (&a, &b, &a, &b, &a);
    EXPECT_EQ (seconds, 1.5);
    EXPECT_EQ (level, 2.5);
    EXPECT_EQ (a, 11);
    EXPECT_EQ (b, 12);
    EXPECT_EQ (gain, 3.5f);
    EXPECT_EQ (hz, 85);
    EXPECT_EQ (f, 100);
    EXPECT_EQ (g, -3);
    EXPECT_EQ (q, 2);
}
