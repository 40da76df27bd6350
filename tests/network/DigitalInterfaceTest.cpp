/*
 * Checks the two digital interface models, AesEbuDev with four inputs and AesEbuDevGen2 with
 * eight, against one simulated unit. Setters store a value in the model, send it to the unit, or
 * both, depending on their flags and on whether the model is linked; the tests look at both sides
 * through the getters and the unit's state. Channel selections go out as two frames, one for each
 * path, with the LFE channel split off onto path 1. The later tests cover the text section of a
 * setup file, which must survive writing and reading, and copies made for another group. Each
 * fresh model starts unlinked, so a test calls link before it expects traffic.
 */
#include "DigitalInterfaceFixture.h"
#include "network/AesEbuDev.h"
#include "network/AesEbuDevGen2.h"

#include <array>
#include <memory>

using sim::Bytes;

class DigitalInterface : public DigitalInterfaceFixture
{
protected:
    // The unit took the two selection paths in order, with these modes and channel words.
    void expectPaths (uint8_t command, int mode, int path0, int path1)
    {
        // The whole log has to consist of these two frames, so it must be empty before the call
        // under test.
        EXPECT_EQ (commandsSent(), (std::vector<int> { command, command }));
        const auto frames = network.sentFrames (kAddress, command);
        // Fatal on purpose: the lines below index both frames.
        ASSERT_EQ (frames.size(), 2u);
        // The third byte of a frame is the path number, and path 0 must go first.
        EXPECT_EQ (frames[0][2], 0);
        EXPECT_EQ (frames[1][2], 1);
        EXPECT_EQ (state ("input.0.mode"), mode);
        EXPECT_EQ (state ("input.1.mode"), mode);
        EXPECT_EQ (state ("input.0.channels"), path0);
        EXPECT_EQ (state ("input.1.channels"), path1);
    }
};

// The default LFE channel is the last one the unit has. Each input carries two channels, A and B,
// so four inputs give 8 and eight give 16.
TEST_F (DigitalInterface, ConstructionGivesTheFamilyDefaults)
{
    AesEbuDev four;
    AesEbuDevGen2 eight;
    // The model is held by reference, since a copy into the base type would slice off the derived
    // class.
    struct Case { DigitalInterfaceModel& m; const char* name; int inputs; int lfe; };
    for (const Case& c : { Case { four, "AesEbuDev", 4, 8 }, Case { eight, "AesEbuDevGen2", 8, 16 } })
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (c.m.className, c.name);
        EXPECT_EQ (c.m.inputCount, c.inputs);
        EXPECT_EQ (c.m.input, 3);
        EXPECT_FALSE (c.m.groupOn);
        EXPECT_EQ (c.m.lfeChannel, c.lfe);
        // The bitwise OR is zero only if all three values are zero.
        EXPECT_EQ (c.m.lfeValues[0] | c.m.lfeValues[1] | c.m.lfeValues[2], 0);
        // The loop runs to 8 for the four-input class too, where inputs 5 to 8 must read as 0.
        for (int k = 1; k <= 8; ++k)
            EXPECT_EQ (c.m.getDefaultAES_EBU_Channel (k), 0);
    }
}

// A selection code is 1 for A, 2 for B and 3 for both, and input k occupies bits 2(k-1) and
// 2(k-1)+1 of the channel word. Codes 1, 2, 0, 0 give 1 for 1A plus 8 for 2B, that is 9. With LFE
// channel 4, which is 2B, bit 3 moves to path 1, leaving 1 and 8.
TEST_F (DigitalInterface, SelectionSplitsTheLfeChannelOntoPathOne)
{
    struct Case
    {
        const char* what;
        bool eightInputs;
        int input;
        std::vector<int> selections;
        int lfe;
        int mode, path0, path1;
    };
    // An LFE channel only moves a bit that is selected: channel 3 with codes 0, 2 leaves path 0 at
    // 8 and path 1 at 0. A channel of 0, below 0 or beyond the unit's last one moves nothing.
    // Inputs 4 and 0 switch both paths to mode 0 with empty words, whatever is selected.
    const Case cases[] = {
        { "1A and 2B, LFE on 2B", false, 3, { 1, 2, 0, 0 }, 4, 2, 1, 8 },
        { "no LFE channel", false, 3, { 1, 2, 0, 0 }, 0, 2, 9, 0 },
        { "LFE on 2A, not selected", false, 3, { 0, 2, 0, 0 }, 3, 2, 8, 0 },
        { "LFE beyond the four inputs", false, 3, { 1, 2, 0, 0 }, 9, 2, 9, 0 },
        { "negative LFE channel", false, 3, { 3, 0, 0, 0 }, -1, 2, 3, 0 },
        { "all four inputs, LFE on 4B", false, 3, { 3, 3, 3, 3 }, 8, 2, 0x7F, 0x80 },
        { "analog input: both paths off", false, 4, { 3, 3, 3, 3 }, 1, 0, 0, 0 },
        { "a code outside 0..3 selects nothing", false, 3, { 7, 1, -2, 0 }, 0, 2, 4, 0 },
        { "all eight inputs, LFE on 8B", true, 3, { 3, 3, 3, 3, 3, 3, 3, 3 }, 16, 2, 0x7FFF, 0x8000 },
        { "8A alone is the LFE", true, 3, { 0, 0, 0, 0, 0, 0, 0, 1 }, 15, 2, 0, 0x4000 },
        { "1B and 5A, LFE on 1B", true, 3, { 2, 0, 0, 0, 1, 0, 0, 0 }, 2, 2, 0x100, 2 },
        { "LFE beyond the eight inputs", true, 3, { 2, 0, 0, 0, 1, 0, 0, 0 }, 17, 2, 0x102, 0 },
        { "no digital input: both paths off", true, 0, { 3, 3, 3, 3, 3, 3, 3, 3 }, 16, 0, 0, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        network.clearLog();
        // Clearing the unit's state keeps a value left by the previous row from satisfying this
        // one.
        unit->state.clear();
        std::unique_ptr<DigitalInterfaceModel> m;
        if (c.eightInputs)
            m = std::make_unique<AesEbuDevGen2>();
        else
            m = std::make_unique<AesEbuDev>();
        link (*m);
        // Input and LFE channel are set directly, before the selection call, because that call
        // builds its frames from them.
        m->input = c.input;
        m->lfeChannel = c.lfe;
        const auto& s = c.selections;
        if (c.eightInputs)
            m->setDefaultAES_EBU_Channel_24 (s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], true, false);
        else
            m->setDefaultAES_EBU_Channel (s[0], s[1], s[2], s[3], true, false);
        // Codes are stored as given. Even 7 and -2, which select no channel in the word sent, come
        // back unchanged.
        for (int k = 1; k <= (int) s.size(); ++k)
            EXPECT_EQ (m->getDefaultAES_EBU_Channel (k), s[(size_t) k - 1]);
        expectPaths (c.eightInputs ? 0x44 : 0x40, c.mode, c.path0, c.path1);
        if (! c.eightInputs)
        {
            EXPECT_EQ (state ("input.0.c"), 0);
        }
    }
}

// Both classes offer both operations, but only the one that matches the input count may act.
// Calling the other stores nothing and sends nothing, even with the model linked and the send flag
// set.
TEST_F (DigitalInterface, EachClassIgnoresTheOtherClassesSelectionOperation)
{
    AesEbuDev four;
    AesEbuDevGen2 eight;
    link (four);
    link (eight);
    four.setDefaultAES_EBU_Channel_24 (3, 3, 3, 3, 3, 3, 3, 3, true, false);
    eight.setDefaultAES_EBU_Channel (3, 3, 3, 3, true, false);
    for (int k = 1; k <= 8; ++k)
    {
        EXPECT_EQ (four.getDefaultAES_EBU_Channel (k), 0);
        EXPECT_EQ (eight.getDefaultAES_EBU_Channel (k), 0);
    }
    EXPECT_TRUE (network.sentFrames().empty());
}

// The last two arguments are independent: the first of them asks for sending, the second forbids
// storing.
TEST_F (DigitalInterface, SelectionFlagsDecideWhatIsStoredAndWhatIsSent)
{
    AesEbuDev m;
    link (m);
    // With no LFE channel nothing is split off, so the full selection below arrives as 0xFF on
    // path 0.
    m.lfeChannel = 0;
    m.setDefaultAES_EBU_Channel (1, 0, 0, 0, false, false);   // stored, not sent
    EXPECT_EQ (m.getDefaultAES_EBU_Channel (1), 1);
    EXPECT_TRUE (network.sentFrames().empty());

    m.setDefaultAES_EBU_Channel (3, 3, 3, 3, true, true);     // sent, not stored
    EXPECT_EQ (m.getDefaultAES_EBU_Channel (1), 1);
    EXPECT_EQ (m.getDefaultAES_EBU_Channel (2), 0);
    expectPaths (0x40, 2, 0xFF, 0);

    // Unreachable: stored all the same, nothing on the network.
    network.clearLog();
    m.rid = 0;
    m.setDefaultAES_EBU_Channel (2, 2, 0, 0, true, false);
    EXPECT_EQ (m.getDefaultAES_EBU_Channel (2), 2);
    EXPECT_TRUE (network.sentFrames().empty());
}

// Both paths are switched off only for codes 4 and 0, and only with the first flag clear and send
// set. Codes 3 and 1 send nothing here, as the channel words go out with the selection call.
TEST_F (DigitalInterface, SetInputSendsBothPathsOffOnlyForNoDigitalInput)
{
    struct Case
    {
        int code;
        bool firstFlag, send, noStore;
        int storedAfter;
        bool pathsOff;
    };
    // In the second row code 0 is sent but not stored, so getInput still gives the default 3.
    const Case cases[] = {
        { 4, false, true, false, 4, true },  { 0, false, true, true, 3, true },   { 3, false, true, false, 3, false },
        { 4, true, true, false, 4, false },  { 4, false, false, false, 4, false }, { 1, false, true, false, 1, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("code " + std::to_string (c.code) + " flag " + std::to_string (c.firstFlag) + " send "
                      + std::to_string (c.send) + " noStore " + std::to_string (c.noStore));
        network.clearLog();
        unit->state.clear();
        AesEbuDevGen2 m;
        link (m);
        m.setInput (c.code, c.firstFlag, false, c.send, c.noStore);
        EXPECT_EQ (m.getInput(), c.storedAfter);
        if (c.pathsOff)
            expectPaths (0x44, 0, 0, 0);
        else
            EXPECT_TRUE (network.sentFrames().empty());
    }
}

// Storing ignores the noStore flag, and both frames go out each time. The a4 flag selects the
// nibble of a1 by masking without a shift: 0x25 gives 0x20 with it and 0x05 without. The x value
// is 2 if a3 is set, otherwise 1 if a4 is set, otherwise 0.
TEST_F (DigitalInterface, LfeSettingsAreStoredAlwaysAndSentWithTheCrossover)
{
    struct Case
    {
        int a1, a3, a4, a5;
        bool noStore;
        int x, y;
    };
    const Case cases[] = {
        { 5, 0, 1, 0, false, 1, 0x00 },     // a4 set: the high nibble of the channel
        { 5, 0, 0, 0, false, 0, 0x05 },     // neither: the low nibble
        { 0x25, 1, 0, 7, true, 2, 0x05 },   // a3 wins over a4; stored despite noStore
        { 0x25, 1, 1, 0, false, 2, 0x20 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("a1 " + std::to_string (c.a1) + " a3 " + std::to_string (c.a3) + " a4 " + std::to_string (c.a4));
        network.clearLog();
        unit->state.clear();
        AesEbuDev m;
        link (m);
        m.setLFESettings (c.a1, 120, c.a3, c.a4, c.a5, c.noStore);

        // The start value -9 is none of the expected results, so an output that is not written
        // fails the comparison.
        int out[5] { -9, -9, -9, -9, -9 };
        m.getLFESettings (&out[0], &out[1], &out[2], &out[3], &out[4]);
        // The second output is 0 although 120 was passed in: the crossover reaches the unit but is
        // not reported back.
        EXPECT_EQ (std::vector<int> (out, out + 5), (std::vector<int> { c.a1, 0, c.a3, c.a4, c.a5 }));

        EXPECT_EQ (commandsSent(), (std::vector<int> { 0x11, 0x10 }));
        EXPECT_EQ (state ("lfe.x"), c.x);
        EXPECT_EQ (state ("lfe.y"), c.y);
        EXPECT_EQ (state ("lfe.crossoverHz"), 120);
    }
}

// An unlinked model works as a store of pending settings, and setLoadAcousticSettings replays them
// in a fixed order: the two selection paths, then the LFE frames.
TEST_F (DigitalInterface, LoadResendsTheStoredSelectionAndLfeSettings)
{
    AesEbuDev m;
    // Settings made while the unit was away are kept...
    m.setDefaultAES_EBU_Channel (1, 2, 0, 0, true, false);
    m.setLFESettings (4, 120, 0, 0, 0, false);
    EXPECT_TRUE (network.sentFrames().empty());

    // ...and reach it when the group is loaded.
    link (m);
    m.setLoadAcousticSettings();
    EXPECT_EQ (commandsSent(), (std::vector<int> { 0x40, 0x40, 0x11, 0x10 }));
    EXPECT_EQ (state ("input.0.channels"), 1);
    // The split uses the LFE channel known at load time. Channel 4 was set after the selection,
    // and it moves 2B, bit value 8, to path 1; with the default channel 8 path 0 would have
    // received 9.
    EXPECT_EQ (state ("input.1.channels"), 8);
    EXPECT_EQ (state ("lfe.y"), 4);
    EXPECT_EQ (state ("lfe.crossoverHz"), 120);
}

// Only the first and fourth flags start the generator with 0x80; the sixth to ninth map to other
// flag values. The requested frequency is used for the sine alone, and the other rows send 400,
// even where 1000 was asked for.
TEST_F (DigitalInterface, TestSignalFlagsMapOntoTheGenerator)
{
    struct Case
    {
        const char* what;
        std::array<bool, 9> s;
        int level, frequency;
        int mode, flags, sentLevel, sentFrequency;
    };
    const Case cases[] = {
        { "noise at a level", { 1, 0, 0, 0, 0, 0, 0, 0, 0 }, 10, 0, 4, 0x80, 10, 400 },
        { "third flag is not used: generator off", { 0, 0, 1, 0, 0, 0, 0, 0, 0 }, 10, 1000, 4, 0x00, -22, 400 },
        { "sine", { 0, 0, 0, 1, 0, 0, 0, 0, 0 }, 0, 1000, 8, 0x80, 22, 1000 },
        { "sixth flag", { 0, 0, 0, 0, 0, 1, 0, 0, 0 }, 0, 0, 4, 0x1C, -22, 400 },
        { "seventh flag", { 0, 0, 0, 0, 0, 0, 1, 0, 0 }, 0, 0, 4, 0x10, -22, 400 },
        { "eighth flag", { 0, 0, 0, 0, 0, 0, 0, 1, 0 }, 0, 0, 4, 0x08, -22, 400 },
        { "ninth flag", { 0, 0, 0, 0, 0, 0, 0, 0, 1 }, 0, 0, 4, 0x04, -22, 400 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        unit->state.clear();
        AesEbuDevGen2 m;
        link (m);
        const auto& s = c.s;
        // The call returns true for the third flag as well, so the result tells that the unit
        // acknowledged, not that a signal is running.
        EXPECT_TRUE (m.setTestSignal (s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], s[8], c.level, c.frequency));
        EXPECT_EQ (state ("test.mode"), c.mode);
        EXPECT_EQ (state ("test.flags"), c.flags);
        EXPECT_EQ (state ("test.g"), 0);
        EXPECT_EQ (state ("test.level"), c.sentLevel);
        EXPECT_EQ (state ("test.frequency"), c.sentFrequency);
    }
}

// These calls return true only when the unit acknowledges them, so each is checked by its result
// and by the effect on the unit.
TEST_F (DigitalInterface, StoreFactoryResetAndSleepDelayReachTheUnit)
{
    AesEbuDev m;
    link (m);
    EXPECT_TRUE (m.setStoreAcousticSettings (7, 3.0f));
    EXPECT_TRUE (m.setStoreGroupSettings (2));
    EXPECT_EQ (state ("stores"), 2);
    // The arguments 7 and 3.0 do not appear in the store frame, which is the same fixed request
    // whatever is passed.
    EXPECT_EQ (network.sentFrames (kAddress, 0x15).front(), (Bytes { kAddress, 0x15, 0x33, 0x00 }));

    EXPECT_TRUE (m.setFactorySettings (1));
    EXPECT_EQ (state ("factoryResets"), 1);

    EXPECT_TRUE (m.setRSMDelay (30, -70));
    EXPECT_EQ (state ("rsm.delay"), 30);
    // A value the unit has not received reads as NaN, which compares unequal even to itself and so
    // needs isnan.
    EXPECT_TRUE (std::isnan (state ("rsm.sensitivity")));   // only the delay is sent

    // A unit that does not answer: not acknowledged.
    unit->silentFrames = 3;
    EXPECT_FALSE (m.setStoreAcousticSettings (0, 0.0f));
    EXPECT_FALSE (m.setFactorySettings (0));
    EXPECT_FALSE (m.setRSMDelay (30, 0));
}

// The shared model interface has many acoustic operations that an interface without loudspeakers
// does not carry out. They must neither send nor store, and most report false; setDelay and
// getGeneratorDelay return true all the same.
TEST_F (DigitalInterface, AcousticOperationsDoNothing)
{
    AesEbuDevGen2 m;
    link (m);
    float f = 100, g = -3, q = 2;
    m.setLevelSensitivity (-6.0, false);
    EXPECT_TRUE (m.setDelay (12.0, false));
    m.setCalibrationLevel (80.0);
    m.setVDCDelay (20, false);
    m.setLoShelve (0, f, g, false);
    m.setHiShelve (0, f, g, false);
    m.setNotch (0, f, g, q, false);
    m.backupAcousticSettings();
    m.restoreAcousticSettings();
    m.setBypassAcousticSettings (true);
    EXPECT_FALSE (m.setSubwooferCrossover (80, false));
    EXPECT_FALSE (m.Sweep (-20.0f, 1, true, true));
    EXPECT_FALSE (m.setStartupVolume (-20.0));
    EXPECT_FALSE (m.setExtraGain (6.0f, false));
    EXPECT_FALSE (m.setLEDDisable (1));
    EXPECT_FALSE (m.bootDSP());
    EXPECT_FALSE (m.refLevelCalibrationPink (true));
    EXPECT_TRUE (network.sentFrames().empty());

    // The getters stay at zero although the setters above were given other values.
    EXPECT_EQ (m.getLevelSensitivity(), 0.0);
    EXPECT_EQ (m.getCalibrationLevel(), 0.0);
    EXPECT_EQ (m.getDelay(), 0.0);
    EXPECT_EQ (m.getVDCDelay(), 0);
    EXPECT_EQ (m.getMaximumVDCDelay(), 0);
    EXPECT_FALSE (m.bypassed);

    // Non-zero start values show which getters write their outputs: getGeneratorDelay, ReadDips
    // and getNotch leave them alone, while the two subwoofer getters below overwrite them with 0.
    double seconds = 1.5;
    EXPECT_TRUE (m.getGeneratorDelay (&seconds));
    EXPECT_EQ (seconds, 1.5);
    int switches = 7;
    double level = 2.0;
    EXPECT_FALSE (m.ReadDips (&switches, &level));
    EXPECT_FALSE (m.storedDipON());   // even with the unit online
    EXPECT_EQ (switches, 7);
    m.getNotch (0, f, g, q);
    EXPECT_EQ (f, 100);

    int hz = 85, degrees = 90;
    m.getSubwooferCrossover (&hz);
    m.getSubwooferPhase (&degrees);
    EXPECT_EQ (hz, 0);
    EXPECT_EQ (degrees, 0);
    EXPECT_EQ (m.getSubwooferPhaseWith(), "0");
    EXPECT_TRUE (m.getFilterVector().empty());
}

// The text is compared in full because the order of keys, the CRLF endings and the closing line of
// one blank are all part of the format. The crossover and the other LFE values passed in have no
// line of their own, so a setup file does not keep them.
TEST_F (DigitalInterface, SectionIsWrittenInItsOrder)
{
    AesEbuDev m;
    m.deviceId = 1234567;
    m.setDefaultAES_EBU_Channel (1, 2, 3, 0, false, false);
    m.setLFESettings (3, 120, 0, 0, 0, false);
    EXPECT_EQ (writtenSection (m), "Class:AesEbuDev\r\n"
                                   "----------------------------------------------\r\n"
                                   "Serial:1234567\r\n"
                                   "Group_ON:0\r\n"
                                   "Input:3\r\n"
                                   "Input1_AES_EBUChannel:1\r\n"
                                   "Input2_AES_EBUChannel:2\r\n"
                                   "Input3_AES_EBUChannel:3\r\n"
                                   "Input4_AES_EBUChannel:0\r\n"
                                   "LFE_Channel:3\r\n"
                                   "Data_End:\r\n"
                                   " \r\n");
    AesEbuDevGen2 eight;
    EXPECT_TRUE (writtenSection (eight).contains ("Input8_AES_EBUChannel:0\r\nLFE_Channel:16\r\n"));
}

// The values differ from the defaults (group on, input 4, LFE channel 13 instead of 16), so a
// field that read skips shows up in the copy.
TEST_F (DigitalInterface, SectionsSurviveWriteAndRead)
{
    AesEbuDevGen2 original;
    original.deviceId = 0xABCDEF;
    original.groupOn = true;
    original.setDefaultAES_EBU_Channel_24 (1, 2, 3, 0, 3, 2, 1, 3, false, false);
    original.setInput (4, false, false, false, false);
    original.setLFESettings (13, 120, 0, 0, 0, false);

    // The section, then the next section's class line, which read must leave alone.
    const auto text = writtenSection (original) + "Class:UnKnowDevice\r\n";
    // The last argument tells the stream not to copy the data, so text has to stay alive and
    // unchanged while it is read.
    juce::MemoryInputStream in (text.toRawUTF8(), text.getNumBytesAsUTF8(), false);
    AesEbuDevGen2 copy;
    SetupField classKey, className;
    copy.readFrom (&in, &classKey, &className);   // the setup reader takes the Class line
    ASSERT_TRUE (copy.read (&in));
    EXPECT_EQ (copy.deviceId, original.deviceId);
    EXPECT_TRUE (copy.groupOn);
    EXPECT_EQ (copy.input, 4);
    EXPECT_EQ (copy.lfeChannel, 13);
    for (int k = 1; k <= 8; ++k)
        EXPECT_EQ (copy.getDefaultAES_EBU_Channel (k), original.getDefaultAES_EBU_Channel (k)) << "input " << k;
    // read stops right after Data_End. A line without a colon, such as the closing blank, comes
    // back whole as the key.
    SetupField key, value;
    copy.readFrom (&in, &key, &value);   // the section's closing line of one blank
    EXPECT_EQ (key.toString(), " ");
    copy.readFrom (&in, &key, &value);
    EXPECT_EQ (key.toString(), "Class");
}

// The input number in a key is checked against the reading model's own count, so sections can pass
// between the two classes in either direction.
TEST_F (DigitalInterface, ReadTakesOnlyTheInputsTheUnitHas)
{
    AesEbuDev four;
    four.setDefaultAES_EBU_Channel (1, 1, 1, 1, false, false);
    const auto fourSection = writtenSection (four);

    // A 4-input section read by the 8-input class leaves inputs 5..8 as they were.
    AesEbuDevGen2 eight;
    eight.setDefaultAES_EBU_Channel_24 (2, 2, 2, 2, 2, 2, 2, 2, false, false);
    ASSERT_TRUE (readSection (eight, fourSection));
    EXPECT_EQ (eight.getDefaultAES_EBU_Channel (4), 1);
    EXPECT_EQ (eight.getDefaultAES_EBU_Channel (5), 2);
    EXPECT_EQ (eight.getDefaultAES_EBU_Channel (8), 2);

    // An 8-input section (or a damaged file) cannot reach past the 4-input unit's inputs.
    AesEbuDev other;
    // Keys for inputs 0, 5 and 9 and the unknown key are skipped without stopping; read returns
    // true because Data_End is reached.
    ASSERT_TRUE (readText (other, "Input5_AES_EBUChannel:3\r\nInput9_AES_EBUChannel:3\r\n"
                                  "Input0_AES_EBUChannel:3\r\nLevel_Sensitivity:-6\r\nData_End:\r\n"));
    // The range runs one past either end, so the getter has to answer 0 for numbers that are no
    // input.
    for (int k = -1; k <= 9; ++k)
        EXPECT_EQ (other.getDefaultAES_EBU_Channel (k), 0) << "input " << k;
    EXPECT_EQ (other.levelSensitivity, 0.0);   // not a key of this section

    // A section cut short: false, with what was read kept.
    AesEbuDev cut;
    // The text ends without Data_End, which is what makes read return false. Fields are assigned
    // as they are met, so a caller that gets false holds a partly filled model.
    EXPECT_FALSE (readText (cut, "Serial:77\r\nGroup_ON:\r\nLFE_Channel:2\r\n"));
    EXPECT_EQ (cut.deviceId, 77);
    EXPECT_TRUE (cut.groupOn);
    EXPECT_EQ (cut.lfeChannel, 2);
}

// A copy keeps identity, group membership, input and routing, but not the link: its rid is 0, so
// it cannot send until it is linked itself.
TEST_F (DigitalInterface, CopyForAnotherGroupKeepsTheRouting)
{
    AesEbuDev source;
    link (source);
    source.groupOn = true;
    source.setDefaultAES_EBU_Channel (3, 1, 0, 2, false, false);
    source.setLFESettings (6, 120, 1, 1, 1, false);
    // Setting the LFE values on the linked source sent frames; clearing them lets the final check
    // cover the copies alone.
    network.clearLog();

    for (bool full : { false, true })
    {
        AesEbuDev clone (source, full);
        EXPECT_EQ (clone.className, "AesEbuDev");
        EXPECT_EQ (clone.rid, 0);
        EXPECT_EQ (clone.deviceId, source.deviceId);
        EXPECT_TRUE (clone.groupOn);
        EXPECT_EQ (clone.input, 3);
        EXPECT_EQ (clone.lfeChannel, 6);
        // The source held 1 in all three values, and the copy resets them with either setting of
        // the full flag.
        EXPECT_EQ (clone.lfeValues[0] | clone.lfeValues[1] | clone.lfeValues[2], 0);
        EXPECT_EQ (clone.getDefaultAES_EBU_Channel (4), 2);
    }
    AesEbuDevGen2 eight;
    AesEbuDevGen2 eightClone (eight, false);
    EXPECT_EQ (eightClone.inputCount, 8);
    EXPECT_EQ (eightClone.lfeChannel, 16);
    EXPECT_TRUE (network.sentFrames().empty());
}
