/*
 * Runs the parts of the device model shared by its families against known values: defaults, the
 * copy for another group, the checks made before sending, and the text read from and written to
 * setup files. The reading tests wrap text in a memory stream; readFrom cuts one line into a key
 * and a value, and read consumes such lines until Data_End. Tests that call DeviceModel::read or
 * DeviceModel::write by qualified name run the base section alone. The sending test instead links
 * a model to the fixture's engine and looks at the frames the network recorded.
 */
#include "DigitalInterfaceFixture.h"
#include "network/AesEbuDev.h"
#include "network/UnKnowDevice.h"

#include <clocale>
#include <limits>
#include <string>

// The base behaviour every family shares, exercised through the concrete
// classes (the base is abstract).

namespace
{
// The length is passed explicitly so that a zero byte inside the text stays part of the stream.
juce::MemoryInputStream streamOf (const char* text, size_t n)
{
    // The last argument makes the stream keep its own copy of the bytes, so the caller's buffer
    // need not outlive it.
    return juce::MemoryInputStream (text, n, true);
}

juce::MemoryInputStream streamOf (const juce::String& text)
{
    // Callers pass temporary strings, which are gone once the full expression ends. Without the
    // internal copy the stream would read freed memory.
    return juce::MemoryInputStream (text.toRawUTF8(), text.getNumBytesAsUTF8(), true);
}

// An output stream whose writes fail after a number of successful ones.
class FailingStream : public juce::OutputStream
{
public:
    explicit FailingStream (int goodWrites) : left (goodWrites) {}
    void flush() override {}
    bool setPosition (juce::int64) override { return false; }
    juce::int64 getPosition() override { return 0; }
    // Counts calls, not bytes. With goodWrites = 2 the first two calls succeed and the third finds
    // 0 and fails; the counter then goes on below zero, so later calls fail as well.
    bool write (const void*, size_t) override { return left-- > 0; }

private:
    int left;
};
} // namespace

TEST (DeviceModelBase, NewModelHasTheDefaultsAndTwentyNotches)
{
    UnKnowDevice m;
    EXPECT_EQ (m.levelSensitivity, 0.0);
    EXPECT_EQ (m.calibrationLevel, -999.0);
    EXPECT_EQ (m.delay, 0.0);
    EXPECT_EQ (m.videoDelay, 0.0);
    EXPECT_EQ (m.groupSensitivity, 0.0f);
    EXPECT_EQ (m.input, 4);
    EXPECT_TRUE (m.groupOn);
    EXPECT_FALSE (m.bypassed);
    EXPECT_EQ (m.groupDelayCompensation, 2);
    EXPECT_EQ (m.calibrationStatusFlag, -1);
    EXPECT_EQ (m.bassExtensionXO, 1);
    EXPECT_EQ (m.rid, 0);
    EXPECT_EQ (m.engine, nullptr);
    // Saved copies read as zero before any backup, never as garbage.
    EXPECT_EQ (m.savedLevelSensitivity, 0.0);
    EXPECT_EQ (m.savedDelay, 0.0);
    EXPECT_EQ (m.savedBassExtensionXO + m.savedBassExtensionMode + m.savedGroupDelayCompensation, 0);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ (m.aesEbuChannels[k], 0);

    // Has to be an ASSERT: the loop below indexes 20 filters and would run past the end of a
    // shorter vector.
    ASSERT_EQ (m.filters.size(), 20u);
    for (int k = 0; k < 20; ++k)
    {
        const Filter& f = m.filters[(size_t) k];
        EXPECT_EQ (f.id, k + 1);
        EXPECT_EQ (f.type, "NOTCH");
        // The notches start at 0 Hz and rise in steps of 100, so id 1 sits at 0 and id 20 at 1900.
        EXPECT_EQ (f.frequency, 100.0 * k);
        EXPECT_EQ (f.gain, -10.0);
        EXPECT_EQ (f.q, 10.0);
        EXPECT_EQ (f.sampleRate, 48000.0);
    }
    // The coefficients were computed, not left at the identity.
    Filter expected = m.filters[10];
    // Works on a copy, so the model's own coefficients stay as the constructor left them and can
    // be compared with a fresh calculation from the same settings.
    expected.calculateCoeff();
    EXPECT_EQ (m.filters[10].a1, expected.a1);
    EXPECT_NE (m.filters[10].b0, 1.0);
}

TEST (DeviceModelBase, CopyForAnotherGroupTakesAcousticSettingsOnlyWhenFull)
{
    // The values set here differ from those of a new model (input 1 against 4, calibrationLevel 82
    // against -999), so a field that was not copied shows up as its default.
    UnKnowDevice source;
    source.deviceId = 4242;
    source.groupOn = false;
    source.input = 1;
    source.aesEbuChannels[0] = 2;
    source.aesEbuChannels[7] = 3;
    source.groupDelayCompensation = 1;
    source.calibrationGroupId = 3;
    source.subwooferGroupId = 4;
    source.rid = 9;
    source.levelSensitivity = -4.5;
    source.calibrationLevel = 82.0;
    source.delay = 3.25;
    source.videoDelay = 12.0;
    source.groupSensitivity = -1.5f;
    source.calibrationStatusFlag = 3;
    source.qualityFlatness = 0.9f;
    source.qualityCorrelation = 0.8f;

    for (bool full : { false, true })
    {
        SCOPED_TRACE (full ? "full" : "partial");
        UnKnowDevice copy (source, full);
        // Always: which unit, its wiring and its group memberships; never its address.
        EXPECT_EQ (copy.deviceId, 4242);
        EXPECT_FALSE (copy.groupOn);
        EXPECT_EQ (copy.input, 1);
        EXPECT_EQ (copy.aesEbuChannels[0], 2);
        EXPECT_EQ (copy.aesEbuChannels[7], 3);
        EXPECT_EQ (copy.groupDelayCompensation, 1);
        EXPECT_EQ (copy.calibrationGroupId, 3);
        EXPECT_EQ (copy.subwooferGroupId, 4);
        EXPECT_EQ (copy.rid, 0);
        // The quality figures stay behind even in a full copy: the source holds 0.9 and 0.8, and
        // both copies start at -1.
        EXPECT_EQ (copy.qualityFlatness, -1.0f);
        EXPECT_EQ (copy.qualityCorrelation, -1.0f);
        // A copy starts without filters, unlike a new model with its twenty notches. Code that
        // indexes them must check the size first.
        EXPECT_TRUE (copy.filters.empty());
        EXPECT_EQ (copy.className, "UnKnowDevice");

        // What a partial copy leaves out gets the default of a new model, which is not always
        // zero: -999 for calibrationLevel and -1 for calibrationStatusFlag.
        EXPECT_EQ (copy.levelSensitivity, full ? -4.5 : 0.0);
        EXPECT_EQ (copy.calibrationLevel, full ? 82.0 : -999.0);
        EXPECT_EQ (copy.delay, full ? 3.25 : 0.0);
        EXPECT_EQ (copy.videoDelay, full ? 12.0 : 0.0);
        EXPECT_EQ (copy.groupSensitivity, full ? -1.5f : 0.0f);
        EXPECT_EQ (copy.calibrationStatusFlag, full ? 3 : -1);
    }
}

class SendGuard : public DigitalInterfaceFixture
{
};

TEST_F (SendGuard, NothingIsSentWithoutEngineAddressOrMatchingTableEntry)
{
    AesEbuDev m;
    link (m);

    // The model holds a plain pointer to the engine, which the fixture owns, so the test can take
    // it away and put it back.
    m.engine = nullptr;
    EXPECT_FALSE (m.setFactorySettings (0));
    m.engine = engine.get();

    m.rid = 0;
    EXPECT_FALSE (m.setFactorySettings (0));
    // One look at the network covers both refusals above, the missing engine and the address 0.
    EXPECT_TRUE (network.sentFrames().empty());

    // The address went to another unit: the model lets go of it, and a later
    // setter stops at once, still storing its value.
    m.rid = kAddress;
    // The table now gives another id than kId for this address, so a frame sent there would reach
    // the wrong unit.
    engine->ridTable[kAddress] = 0x111111;
    EXPECT_FALSE (m.setFactorySettings (0));
    EXPECT_EQ (m.rid, 0);
    // With rid already 0 nothing goes out, yet the 3 is kept in the model and read back through
    // channel number 1.
    m.setDefaultAES_EBU_Channel (3, 0, 0, 0, true, false);
    EXPECT_EQ (m.getDefaultAES_EBU_Channel (1), 3);
    EXPECT_TRUE (network.sentFrames().empty());

    // An address outside the table is let go of, never looked up.
    m.rid = 300;
    EXPECT_FALSE (m.setStoreGroupSettings (0));
    EXPECT_EQ (m.rid, 0);

    // Back on its address: the same call goes out and is acknowledged.
    engine->ridTable[kAddress] = kId;
    // The refused call set rid to 0, so repairing the table is not enough; the model has to be
    // linked again before it can send.
    link (m);
    EXPECT_TRUE (m.setFactorySettings (0));
    // A count of one shows that the earlier refused calls left no trace at the simulated unit.
    EXPECT_EQ (state ("factoryResets"), 1);
}

TEST (DeviceModelBase, ReadFromSplitsKeyAndValue)
{
    struct Case
    {
        const char* line;
        const char* key;
        const char* value;
    };
    // The first colon splits the line, so "a:b:c" gives "a" and "b:c". White space is dropped
    // before the key and before the value but kept at their ends, and a tab inside a key vanishes.
    // A line without a colon gives the key " " and an empty value, even if its text is a known key
    // such as Data_End.
    const Case cases[] = {
        { "Group_ON:1", "Group_ON", "1" },
        { "  Name :  Studio A ", "Name ", "Studio A " },
        { "Data_End:", "Data_End", "" },
        { "Data_End", " ", "" },
        { "", " ", "" },
        { "a:b:c", "a", "b:c" },
        { "Path:C:\\x", "Path", "C:\\x" },
        { "Group\t_ON:0", "Group_ON", "0" },
        { "\t\x0b\x0c Serial:\t 12", "Serial", "12" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.line);
        UnKnowDevice m;
        const juce::String text = juce::String (c.line) + "\r\n";
        auto in = streamOf (text);
        // Both fields start filled, so a leftover "x" would reveal a result that was appended to
        // or never written.
        SetupField key ("x"), value ("x");
        // True comes back even for an empty line or one without a colon, so callers have to look
        // at the key to tell whether the line held anything.
        EXPECT_TRUE (m.readFrom (&in, &key, &value));
        EXPECT_EQ (key.toString(), c.key);
        EXPECT_EQ (value.toString(), c.value);
    }
}

TEST (DeviceModelBase, ReadFromEndsLinesAtAnyLineEndOrZeroByte)
{
    // The zero byte sits inside the literal, so the size is taken with sizeof, less the closing
    // zero; strlen would stop after "d:4".
    const char text[] = "a:1\nb:2\rc:3\r\nd:4\0e:5";
    auto in = streamOf (text, sizeof (text) - 1);
    UnKnowDevice m;
    SetupField key, value;
    // The pair \r\n must count as one line end. Taken as two, it would put an empty line between
    // "c3" and "d4". The last entry has no line end and is closed by the end of the stream.
    for (const char* expected : { "a1", "b2", "c3", "d4", "e5" })
    {
        m.readFrom (&in, &key, &value);
        EXPECT_EQ (key.toString() + value.toString(), expected);
    }
    EXPECT_TRUE (in.isExhausted());
    m.readFrom (&in, &key, &value);   // past the end: the key of one blank
    EXPECT_EQ (key.toString(), " ");
    EXPECT_EQ (value.toString(), "");
}

TEST (DeviceModelBase, ReadFromSurvivesBytesThatAreNotUtf8)
{
    const char text[] = "Name:\xE9t\xFF\xFE\r\nSerial:5\r\n";
    auto in = streamOf (text, sizeof (text) - 1);
    UnKnowDevice m;
    SetupField key, value;
    m.readFrom (&in, &key, &value);
    EXPECT_EQ (key.toString(), "Name");
    EXPECT_EQ (value.toString(), juce::String::charToString (0xE9) + "t" + juce::String::charToString (0xFF)
                                     + juce::String::charToString (0xFE))
        << "a byte a character";
    // The next line still parses, so the odd bytes neither swallowed the line end nor shifted the
    // reading position.
    m.readFrom (&in, &key, &value);
    EXPECT_EQ (key.toString() + value.toString(), "Serial5");
}

TEST (DeviceModelBase, WholeNumbersOfAFieldSaturateAtTheEndsOfInt)
{
    // Every whole number of a setup file (Serial, Video_Delay,
    // CalibrationGroupID, ...) is read through SetupField::getIntValue: the
    // framework's reading would negate -2147483648 in int (undefined) and
    // wrap a larger number around.
    const int lowest = std::numeric_limits<int>::min(), highest = std::numeric_limits<int>::max();
    // Digits are read after optional blanks and one minus, up to the first other character: "
    // \t-17x" gives -17, while "+5" and "--5" give 0. The last literal is split in two because
    // "\xAD5" would be taken as one hexadecimal escape.
    const struct { std::string text; int value; } cases[] = {
        { "-2147483648", lowest },
        { "-2147483649", lowest },
        { "-99999999999999999999999", lowest },
        { "2147483647", highest },
        { "4294967297", highest },
        { " \t-17x", -17 },
        { "+5", 0 },
        { "--5", 0 },
        { "", 0 },
        { "\xC2\xA0-2147483649", 0 },   // a no-break space is no white space to the framework
        { "\xC0\xAD" "5", 0 },          // an overlong minus is no minus
    };
    for (const auto& c : cases)
        EXPECT_EQ (SetupField (c.text.data(), c.text.size()).getIntValue(), c.value) << c.text;

    // 4294967297 is 2^32 + 1 and would become serial 1 if it wrapped around; here it has to end at
    // the largest int.
    const char text[] = "Serial:4294967297\r\nInput:-2147483648\r\nLFE_Channel:-2147483649\r\nData_End:\r\n";
    auto in = streamOf (text, sizeof (text) - 1);
    AesEbuDev m;
    m.read (&in);
    EXPECT_EQ (m.deviceId, highest);
    EXPECT_EQ (m.input, lowest);
    EXPECT_EQ (m.lfeChannel, lowest);
}

TEST (DeviceModelBase, TunefitLinesGiveTheBracketedKey)
{
    struct Case
    {
        const char* line;
        const char* key;
        const char* value;
    };
    // The key keeps its brackets and ends at the first ']', so "[Filter] a]b" leaves "a]b" as the
    // value. Blanks before the value go, those after it stay. A line with no bracketed key gives "
    // " and an empty value, the same answer as readFrom gives without a colon.
    const Case cases[] = {
        { "[Level_dB] -3.2", "[Level_dB]", "-3.2" },
        { "[Level_dB]-3.2", "[Level_dB]", "-3.2" },
        { "  \t[Delay_ms]\t 1.5 ", "[Delay_ms]", "1.5 " },
        { "[Filter] a]b", "[Filter]", "a]b" },
        { "[Level_dB]", "[Level_dB]", "" },
        { "Level_dB -3.2", " ", "" },
        { "", " ", "" },
        { "[Lev el] 1", " ", "" },   // the ']' falls inside a blank-quoted stretch
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.line);
        const juce::String text = juce::String (c.line) + "\n";
        auto in = streamOf (text);
        juce::String key, value;
        DeviceModel::readFromTunefitSet (&in, &key, &value);
        EXPECT_EQ (key, c.key);
        EXPECT_EQ (value, c.value);
    }
}

TEST (DeviceModelBase, NumbersAreWrittenWithSixSignificantDigits)
{
    struct Case
    {
        double v;
        const char* text;
    };
    // Six digits are also the limit for plain notation: 999999 is written out, 2500000 turns into
    // 2.5e+06. At the small end 0.0001 stays plain and 0.00001 becomes 1e-05. Readers of these
    // files must therefore accept exponents.
    const Case cases[] = { { -999, "-999" },   { 2.5, "2.5" },          { 0, "0" },
                           { 100.0 / 3, "33.3333" }, { 0.00001, "1e-05" }, { 2500000, "2.5e+06" },
                           { -3.14159265, "-3.14159" }, { 0.0001, "0.0001" }, { 999999, "999999" } };
    for (const auto& c : cases)
        EXPECT_EQ (DeviceModel::formatNumber (c.v), c.text) << c.v;
}

TEST (DeviceModelBase, NumbersKeepTheDecimalPointUnderACommaLocale)
{
    // Copied into a string because a later setlocale call may overwrite the text behind the
    // returned pointer.
    const std::string previous = std::setlocale (LC_NUMERIC, nullptr);
    const char* comma = nullptr;
    // Locale names differ between systems. The first one accepted takes effect at once, while a
    // refused name changes nothing, so skipping the test leaves the locale as it was.
    for (const char* name : { "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8" })
        if ((comma = std::setlocale (LC_NUMERIC, name)) != nullptr)
            break;
    if (comma == nullptr)
        GTEST_SKIP() << "no locale with a decimal comma installed";
    const auto text = DeviceModel::formatNumber (2.5);
    // Restored before the check, so the comma locale does not leak into later tests whatever the
    // result.
    std::setlocale (LC_NUMERIC, previous.c_str());
    EXPECT_EQ (text, "2.5");
}

TEST (DeviceModelBase, SharedKeysAreReadEachInItsOwnWay)
{
    struct Case
    {
        const char* line;
        double DeviceModel::*field;
        double expected;
    };
    // These levels and delays accept a decimal comma as well as a point. Video_Delay drops its
    // fraction, 12.7 giving 12. Fractions pass through float, so the expected value for -3.14159
    // is the float widened to double, which differs from the double literal.
    const Case cases[] = {
        { "Level_Sensitivity:-3,5", &DeviceModel::levelSensitivity, -3.5 },
        { "Calibration_Level:82,25", &DeviceModel::calibrationLevel, 82.25 },
        { "Time-of-flight_Compensation:1,5", &DeviceModel::delay, 1.5 },
        { "Video_Delay:12.7", &DeviceModel::videoDelay, 12.0 },
        { "Level_Sensitivity:-3.14159", &DeviceModel::levelSensitivity, (double) -3.14159f },
        { "Level_Sensitivity:abc", &DeviceModel::levelSensitivity, 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.line);
        UnKnowDevice m;
        auto in = streamOf (juce::String (c.line) + "\r\nData_End:\r\n");
        EXPECT_TRUE (m.DeviceModel::read (&in));
        EXPECT_EQ (m.*(c.field), c.expected);
    }

    UnKnowDevice m;
    auto in = streamOf ("Group_Sensitivity:-3,5\r\nSerial:x12\r\nCalibrationStatusFlag:3\r\nInput:1\r\n"
                        "CalibrationGroupID:2\r\nSubwooferGroupID:5\r\nGroupDelayCompensation:1\r\n"
                        "Unknown_Key:7\r\nData_End:\r\nInput:2\r\n");
    // Set beforehand to show that "Serial:x12" overwrites the id with 0 instead of being skipped.
    m.deviceId = 99;
    EXPECT_TRUE (m.DeviceModel::read (&in));
    EXPECT_EQ (m.groupSensitivity, -3.0f);   // no decimal comma for this key
    EXPECT_EQ (m.deviceId, 0);               // no leading digits
    EXPECT_EQ (m.calibrationStatusFlag, 3);
    EXPECT_EQ (m.input, 1);                  // stopped at Data_End
    EXPECT_EQ (m.calibrationGroupId, 2);
    EXPECT_EQ (m.subwooferGroupId, 5);
    EXPECT_EQ (m.groupDelayCompensation, 1);
}

TEST (DeviceModelBase, GroupFlagIsFalseOnlyForExactlyZero)
{
    // The flag is compared as text, not as a number: "00" and an empty value count as on, and so
    // does "0 ", because readFrom keeps the trailing blank.
    for (const char* value : { "0", "1", "", "00", "0 ", "yes" })
    {
        UnKnowDevice m;
        m.groupOn = ! (juce::String (value) == "0");   // start from the opposite
        auto in = streamOf (juce::String ("Group_ON:") + value + "\r\nData_End:\r\n");
        EXPECT_TRUE (m.DeviceModel::read (&in));
        EXPECT_EQ (m.groupOn, juce::String (value) != "0") << "value '" << value << "'";
    }
}

TEST (DeviceModelBase, DefaultSectionRoundTripsToSixDigits)
{
    UnKnowDevice m;
    m.deviceId = -5;
    m.levelSensitivity = -3.14159265;
    m.calibrationLevel = 81.5;
    m.delay = 100.0 / 3;
    m.videoDelay = 40;
    m.groupSensitivity = -2.5f;
    m.groupDelayCompensation = 1;
    m.calibrationGroupId = 2;
    m.subwooferGroupId = 3;
    m.calibrationStatusFlag = 4;
    m.input = 2;
    m.groupOn = false;
    EXPECT_EQ (m.getSerialString(), "-5");

    juce::MemoryOutputStream out;
    ASSERT_TRUE (m.DeviceModel::write (&out));
    const auto text = out.toString();
    EXPECT_TRUE (text.startsWith ("Class:UnKnowDevice\r\n----------------------------------------------\r\n"
                                  "Serial:-5\r\nLevel_Sensitivity:-3.14159\r\n"));
    EXPECT_TRUE (text.endsWith ("Group_ON:0\r\nData_End:\r\n"));   // no blank line after it

    UnKnowDevice back;
    auto in = streamOf (text);
    SetupField key, value;
    // The dashed line that follows stays in the stream for read. It has no colon, so it arrives
    // with the key " " and is passed over.
    back.readFrom (&in, &key, &value);   // the class line belongs to the group reader
    ASSERT_TRUE (back.DeviceModel::read (&in));
    EXPECT_EQ (back.deviceId, -5);
    // Two roundings lie behind this value: to six digits when written, then to float when read.
    // Comparing with the original -3.14159265 would fail.
    EXPECT_EQ (back.levelSensitivity, (double) -3.14159f);
    EXPECT_EQ (back.calibrationLevel, 81.5);
    EXPECT_EQ (back.delay, (double) 33.3333f);
    EXPECT_EQ (back.videoDelay, 40.0);
    EXPECT_EQ (back.groupSensitivity, -2.5f);
    EXPECT_EQ (back.groupDelayCompensation, 1);
    EXPECT_EQ (back.calibrationGroupId, 2);
    EXPECT_EQ (back.subwooferGroupId, 3);
    EXPECT_EQ (back.calibrationStatusFlag, 4);
    EXPECT_EQ (back.input, 2);
    EXPECT_FALSE (back.groupOn);
}

TEST (DeviceModelBase, FailedLinesMakeTheSectionWriteFail)
{
    UnKnowDevice m;
    AesEbuDev d;
    for (int good : { 0, 2, 4 })
    {
        // Each write gets its own stream, since the count of good writes is used up by the section
        // before it.
        FailingStream a (good), b (good), c (good);
        EXPECT_FALSE (m.DeviceModel::write (&a)) << good;
        EXPECT_FALSE (m.write (&b)) << good;
        EXPECT_FALSE (d.write (&c)) << good;
    }
    // Large enough for the single line and the whole AesEbuDev section together, which share this
    // one count.
    FailingStream plenty (100);
    EXPECT_TRUE (m.writeTo (&plenty, "Serial:", "1"));
    EXPECT_TRUE (d.write (&plenty));
}
