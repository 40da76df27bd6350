/*
 * Runs stored setup files through the reader and the writer, comparing text with text and fields
 * with literals. A test loads a file with golden, parses it with readText and, where bytes are
 * compared, sets RNX_Version to a fixed string before writeText so that the output can match a
 * stored text. withoutModified blanks the line that depends on the day of the run. The last test
 * sends the same bytes through two kinds of stream and asks for the same setup, log and output
 * from both.
 */
#include "SetupFixture.h"

#include "TestLogger.h"
#include "network/DigitalInterfaceModel.h"

#include <algorithm>

// Setup files kept under tests/controller/golden: each reads, writes back the
// same bytes (but for the day it was modified) and reads again equal.
// "hand_written.kvo" was composed line by line from the file format's tables,
// not by the writer, so it checks the writer rather than restating it.
namespace
{
// The path starts at RNX_TESTS_DIR, so the working directory of the run does not matter. A missing
// file is not reported here: loadFileAsString gives an empty string for it, which is why the byte
// comparisons first assert that the text is not empty.
juce::File golden (const char* name)
{
    return juce::File (RNX_TESTS_DIR).getChildFile ("controller/golden").getChildFile (name);
}

// Splitting and joining turns CRLF and LF alike into "\n", so a comparison of two results cannot
// see a changed line ending. The tests therefore compare the lengths of the untouched texts as
// well: a lost "\r" shortens the text by one character per line.
juce::String withoutModified (const juce::String& text)
{
    juce::StringArray ls;
    ls.addLines (text);
    // The reference makes the loop change the array itself. The key stays and just its value goes,
    // so a text that lacks the line altogether still differs.
    for (auto& l : ls)
        if (l.startsWith ("Modified: "))
            l = "Modified: ";
    return ls.joinIntoString ("\n");
}
} // namespace

using GoldenSetup = SetupFixture;

TEST_F (GoldenSetup, CurrentFilesRoundTripByteForByte)
{
    for (const char* name : { "second_generation.kvo", "first_generation.kvo" })
    {
        const juce::String original = golden (name).loadFileAsString();
        ASSERT_TRUE (original.isNotEmpty()) << name;
        bool ok = false;
        auto s = readText (original, &ok);
        ASSERT_TRUE (ok) << name;
        s->RNX_Version = "4.0.0";
        const juce::String written = writeText (*s);
        EXPECT_EQ (withoutModified (written), withoutModified (original)) << name;
        EXPECT_EQ (written.length(), original.length()) << name;

        // Reading the written text and writing it again must change nothing more. This comparison
        // needs no withoutModified, because both texts come from writes of this run.
        auto again = readText (written, &ok);
        ASSERT_TRUE (ok) << name;
        again->RNX_Version = "4.0.0";
        EXPECT_EQ (writeText (*again), written) << name;
    }
}

TEST_F (GoldenSetup, CurrentFilesHoldWhatTheyShould)
{
    auto s = readText (golden ("second_generation.kvo").loadFileAsString());
    // These sizes are asserted, not merely expected, because the indexes below would otherwise
    // read past the end of a short list.
    ASSERT_EQ (s->devices.size(), 5u);
    ASSERT_EQ (s->groups.size(), 2u);
    EXPECT_EQ (s->groups[1]->Group_Name, "Group_2");
    std::vector<juce::String> classes;
    for (auto& m : s->groups[0]->models)
        classes.push_back (m->className);
    // Compared as ordered lists: the models must stand in the order of the file, not just be
    // present.
    EXPECT_EQ (classes, (std::vector<juce::String> { "TwowayGen2", "ThreewayGen2", "SubwooferGen2",
                                                      "WooferExtensionGen2", "AesEbuDevGen2" }));
    // -3.25 is -13/4 and exact in binary, so plain equality is enough.
    EXPECT_EQ (s->groups[0]->models[0]->levelSensitivity, -3.25);
    for (auto& d : s->devices)
        EXPECT_EQ (d->model->getSerialString(), d->getSerialString()) << "linked into the active group";

    auto t = readText (golden ("first_generation.kvo").loadFileAsString());
    // The vector is used a second time; without this the five names of the first file would stand
    // before the new ones.
    classes.clear();
    for (auto& m : t->groups[0]->models)
        classes.push_back (m->className);
    EXPECT_EQ (classes, (std::vector<juce::String> { "TwowayGen1", "ThreewayGen1_1", "ThreewayGen1", "SubwooferGen1",
                                                      "AesEbuDev", "UnKnowDevice" }));
}

TEST_F (GoldenSetup, PreviousVersionLayoutIsConverted)
{
    bool ok = false;
    auto s = readText (golden ("previous_version.kvo").loadFileAsString(), &ok);
    ASSERT_TRUE (ok);
    EXPECT_DOUBLE_EQ (s->RoomWidth, 4.5);
    // Reading leaves the old cells as they are. The conversion is a separate call, and its result
    // tells whether it changed the layout; afterwards XPos is a ring and YPos a place on that ring
    // for the units it moved.
    ASSERT_TRUE (s->layoutStyleFromRNX3toRNX4());
    EXPECT_EQ (s->devices[0]->XPos, 4);
    EXPECT_EQ (s->devices[0]->YPos, 0);
    EXPECT_EQ (s->devices[1]->XPos, 4);
    EXPECT_EQ (s->devices[1]->YPos, 9);
    EXPECT_EQ (s->devices[2]->XPos, 4) << "a kept centre cell";
    // The new size is one more than the largest XPos: 4 + 1 = 5, named "large". The third unit's 4
    // is its old column, left as it was, and not a ring.
    EXPECT_EQ (s->GridSize, 5);
    EXPECT_EQ (s->layoutStyleName, "large");

    // Written back, it is a current file and is not converted again.
    auto t = readText (writeText (*s), &ok);
    ASSERT_TRUE (ok);
    // The magic decides whether a layout is converted. With "RNX4_v2" the call below returns
    // false, so rings and places are not taken for square cells and moved a second time.
    EXPECT_EQ (t->Magic, "RNX4_v2");
    EXPECT_FALSE (t->layoutStyleFromRNX3toRNX4());
    EXPECT_EQ (t->devices[1]->YPos, 9);
}

// The fields are checked against literals before anything is written back. Bytes alone would not
// do: a reader that swapped two keys and a writer that swapped them back would still give the same
// file.
TEST_F (GoldenSetup, HandWrittenFileReadsAsWrittenAndComesBackByteForByte)
{
    const juce::String original = golden ("hand_written.kvo").loadFileAsString();
    ASSERT_TRUE (original.isNotEmpty());
    bool ok = false;
    auto s = readText (original, &ok);
    ASSERT_TRUE (ok);

    // The header, every value away from its default.
    EXPECT_EQ (s->Magic, "RNX4_v2");
    EXPECT_EQ (s->Adapter_SW_Version, "1.4.0.3100");
    // The name holds a colon of its own, so the value has to run from the first separator to the
    // end of the line.
    EXPECT_EQ (s->Setup_Name, "Hand written: two interfaces");
    EXPECT_DOUBLE_EQ (s->RoomWidth, 5.5);
    EXPECT_DOUBLE_EQ (s->RoomLenght, 6.0);
    EXPECT_DOUBLE_EQ (s->RoomHeight, 2.75);
    EXPECT_EQ (s->Created, "Calibrated 1 Jan 2024");
    EXPECT_EQ (s->GridSize, 5);
    EXPECT_EQ (s->RNXTheme, "LIGHT");
    EXPECT_EQ (s->MicReferenceLevel, 75);
    EXPECT_EQ (s->LEDOFF, 1);
    // The levels in this file are multiples of a half, exact in a float, so they are compared
    // without a tolerance.
    EXPECT_EQ (s->Volume.load(), -33.5f);
    EXPECT_EQ (s->Volume_Max_Limit, -6.0f);
    EXPECT_FALSE (s->PowerMateKnopEnabled);
    EXPECT_TRUE (s->LevelPanelEnabled);
    EXPECT_FALSE (s->AutomaticPowerUp);
    EXPECT_TRUE (s->AutomaticShutDown);
    EXPECT_EQ (s->ShowInfoType, 2);
    EXPECT_EQ (s->StartupLevel, -10.0f);
    EXPECT_EQ (s->SystemSensitivity, 1.5f);
    EXPECT_EQ (s->RSMDelay, 2);
    EXPECT_EQ (s->RSMSensitivity, 1);
    EXPECT_EQ (s->LEDDisable, 0);
    EXPECT_EQ (s->InputMode, 1);
    EXPECT_EQ (s->Groups, 1);
    // Groups are counted from 1 here but from 0 in the vector: active group 1 is groups[0].
    EXPECT_EQ (s->Active_Group, 1);

    // The two device blocks.
    ASSERT_EQ (s->devices.size(), 2u);
    const Device& a = *s->devices[0];
    EXPECT_EQ (a.modelString, "5540B");
    EXPECT_EQ (a.typeCode, "9");
    EXPECT_EQ (a.deviceId, 7001);
    EXPECT_EQ (a.name, "5540B - 7001");
    EXPECT_EQ (a.barcode, "BC7001");
    // Versions are kept as text. Read as a number, "0001" would come back as "1" and the bytes
    // written would differ.
    EXPECT_EQ (a.hardwareVersion, "0001");
    EXPECT_EQ (a.dspVersion, "0100");
    EXPECT_EQ (a.microVersion, "0100");
    EXPECT_EQ (a.XPos, 2);
    EXPECT_EQ (a.YPos, 5);
    EXPECT_EQ (a.ZPos, 0);
    EXPECT_EQ (s->devices[1]->modelString, "5540A");
    EXPECT_EQ (s->devices[1]->ZPos, 1);

    // The group block and its two sections.
    ASSERT_EQ (s->groups.size(), 1u);
    const GroupModel& g = *s->groups[0];
    EXPECT_EQ (g.Group_Name, "Desk");
    EXPECT_FALSE (g.TuneFit_Cloud);
    EXPECT_TRUE (g.ReferenceLevelActive);
    EXPECT_EQ (g.Loudness_Signal_Level, -20);
    EXPECT_EQ (g.Loudness_Target_Level, 79);
    EXPECT_EQ (g.Loudness_Calibrated_Level, -12.5f);
    EXPECT_EQ (g.VolumePreset1, -35.0f);
    EXPECT_EQ (g.VolumePreset2, -45.5f);
    EXPECT_TRUE (g.SubwooferBypass);
    EXPECT_EQ (g.Video_Delay, 40);
    EXPECT_EQ (g.Group_Sensitivity, -1.5f);
    EXPECT_DOUBLE_EQ (g.Group_LP_Shelve.frequency, 120.0);
    EXPECT_DOUBLE_EQ (g.Group_LP_Shelve.gain, -2.5);
    EXPECT_DOUBLE_EQ (g.Group_LP_Shelve.sampleRate, 96000.0);
    EXPECT_DOUBLE_EQ (g.Group_HP_Shelve.frequency, 8000.0);
    EXPECT_DOUBLE_EQ (g.Group_HP_Shelve.gain, 1.5);
    EXPECT_DOUBLE_EQ (g.Group_HP_Shelve.sampleRate, 48000.0);
    EXPECT_EQ (g.Group_Audio, 1);
    ASSERT_EQ (g.models.size(), 2u);

    // className is only text; the casts prove that the reader built objects of the interface
    // class, whose fields are read below. The asserts after them keep a failed cast from being
    // dereferenced.
    const auto* eight = dynamic_cast<const DigitalInterfaceModel*> (g.models[0].get());
    const auto* four = dynamic_cast<const DigitalInterfaceModel*> (g.models[1].get());
    ASSERT_NE (eight, nullptr);
    ASSERT_NE (four, nullptr);
    EXPECT_EQ (eight->className, "AesEbuDevGen2");
    EXPECT_EQ (eight->deviceId, 7001);
    EXPECT_TRUE (eight->groupOn);
    EXPECT_EQ (eight->input, 2);
    // Inputs are numbered from 1 and stored from 0: input 3 is aesEbuChannels[2] and holds channel
    // 3.
    for (int k = 1; k <= 8; ++k)
        EXPECT_EQ (eight->aesEbuChannels[k - 1], k) << "input " << k;
    EXPECT_EQ (eight->lfeChannel, 6);
    EXPECT_EQ (four->className, "AesEbuDev");
    EXPECT_FALSE (four->groupOn);
    EXPECT_EQ (four->input, 1);
    // Swapped pairs, so that channels merely filled in by input number (1, 2, 3, 4) would not
    // pass.
    EXPECT_EQ (std::vector<int> (four->aesEbuChannels, four->aesEbuChannels + 4), (std::vector<int> { 2, 1, 4, 3 }));
    EXPECT_EQ (four->lfeChannel, 3);
    // The same object, not an equal copy: the group owns the model and the device just points to
    // it, so the pointer is good only as long as the group keeps that model.
    EXPECT_EQ (s->devices[0]->model, g.models[0].get()) << "linked by serial into the active group";

    // Written back: the same bytes, but for the day of the write.
    s->RNX_Version = "4.0.0";
    const juce::String written = writeText (*s);
    EXPECT_EQ (withoutModified (written), withoutModified (original));
    // Modified is taken from the setup after the write, so it holds the day just written. The
    // stored date has 10 characters; on a day with two digits the new one has 11, and the written
    // text must be exactly one character longer.
    EXPECT_EQ (written.length(), original.length() - juce::String ("2 Jan 2024").length()
                                     + s->Modified.fromFirstOccurrenceOf ("Calibrated ", false, false).length());
}

namespace
{
// A stream that is no stream over memory: the readers then take each line
// into a buffer of their own instead of showing it where it lies.
class UnbufferedStream : public juce::InputStream
{
public:
    // The false means the bytes are not copied, so the string passed in must outlive the stream.
    explicit UnbufferedStream (const std::string& bytes) : source (bytes.data(), bytes.size(), false) {}
    juce::int64 getTotalLength() override { return source.getTotalLength(); }
    bool isExhausted() override { return source.isExhausted(); }
    int read (void* dest, int bytes) override { return source.read (dest, bytes); }
    juce::int64 getPosition() override { return source.getPosition(); }
    bool setPosition (juce::int64 pos) override { return source.setPosition (pos); }

private:
    // Held as a member on purpose: a class derived from it would itself be a stream over memory
    // and take the readers' other path.
    juce::MemoryInputStream source;
};

// Changes the first occurrence only. If the fragment is not there, the test fails with the
// fragment named and the text comes back unchanged, since replace at npos would throw.
std::string replaced (std::string text, const std::string& from, const std::string& to)
{
    const auto at = text.find (from);
    EXPECT_NE (at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace (at, from.size(), to);
}
} // namespace

// Keys and values are read where they lie in a file read into memory, and
// from copies of each line from any other stream: both give the same setup,
// the same log lines (a skipped record names its key after the lines that
// followed it were read) and the same bytes written back, for the golden files
// and for a damaged one (records out of range, tabs in keys, bytes that are
// not UTF-8, a coefficient that is no number, a section cut by the next).
TEST_F (GoldenSetup, EveryFileReadsTheSameWhereverItsLinesLie)
{
    std::vector<std::pair<std::string, std::string>> files;
    for (const char* name : { "second_generation.kvo", "first_generation.kvo", "previous_version.kvo", "hand_written.kvo" })
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (golden (name).loadFileAsData (bytes)) << name;
        files.push_back ({ name, bytes.toString().toStdString() });
    }
    // A copy, so the intact file is still tested and the push_back below cannot invalidate it. The
    // damage is done in a std::string because it holds raw bytes, valid UTF-8 or not.
    auto damaged = files[0].second;
    damaged = replaced (damaged, "Notch:2\r\n", "Notch:99\r\n");
    damaged = replaced (damaged, "LP_Shelve:2\r\n", "LP_Shelve:9\r\n");
    // No log count below belongs to this change; it is covered by the two readings having to
    // agree.
    damaged = replaced (damaged, "Notch:3\r\n", "No\ttch:\t3\r\n");
    // The escape \xE9 ends at "t" because that is no hex digit. A letter from a to f in its place
    // would become part of the escape.
    damaged = replaced (damaged, "Name:6231A - 1002", "Name:\xE9t\xFF\xFE");
    // 1e999 is beyond the largest double, about 1.8e308, so it cannot become a finite number.
    damaged = replaced (damaged, "COEFF:", "COEFF:1e999");
    damaged = replaced (damaged, "Data_End:\r\n \r\nClass:ThreewayGen2", "Class:ThreewayGen2");
    files.push_back ({ "damaged", damaged });

    for (const auto& [name, text] : files)
    {
        SCOPED_TRACE (name);
        auto readThrough = [this] (juce::InputStream& in, std::vector<juce::String>& log, bool& ok) {
            // A logger and a fresh setup for each reading, so neither lines nor values of the
            // first can reach the second. The lines are copied out before the logger goes.
            TestLogger readLogger;
            auto s = fresh();
            ok = s->read (&in);
            s->RNX_Version = "4.0.0";
            log = readLogger.lines();
            return s;
        };
        juce::MemoryInputStream memory (text.data(), text.size(), false);
        UnbufferedStream other (text);
        std::vector<juce::String> memoryLog, otherLog;
        // The two start out different, so the comparison below cannot pass on values that were
        // never set.
        bool memoryOk = false, otherOk = true;
        auto fromMemory = readThrough (memory, memoryLog, memoryOk);
        auto fromOther = readThrough (other, otherLog, otherOk);
        EXPECT_EQ (memoryOk, otherOk);
        EXPECT_EQ (memoryLog, otherLog);
        EXPECT_EQ (writeText (*fromMemory), writeText (*fromOther));
        EXPECT_EQ (fromMemory->groups.size(), fromOther->groups.size());
        if (name == "damaged")
        {
            const auto logged = [&memoryLog] (const char* fragment) {
                return std::count_if (memoryLog.begin(), memoryLog.end(),
                                      [fragment] (const juce::String& l) { return l.contains (fragment); });
            };
            EXPECT_EQ (logged ("Notch record 99 outside 1.."), 1);
            EXPECT_EQ (logged ("LP_Shelve record 9 outside 1.."), 1);
            EXPECT_EQ (logged ("not a finite number"), 1);
            EXPECT_EQ (logged ("ends without Data_End"), 1);
            // Each stray byte becomes the character of the same number, so the name has four
            // characters: E9, t, FF and FE.
            EXPECT_EQ (fromMemory->devices[1]->name, juce::String::charToString (0xE9) + "t" + juce::String::charToString (0xFF)
                                                         + juce::String::charToString (0xFE));
        }
    }
}
