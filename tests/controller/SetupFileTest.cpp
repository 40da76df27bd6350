#include "SetupFixture.h"
#include "controller/NameRules.h"
#include "controller/SetupPaths.h"
#include "network/DigitalInterfaceModel.h"

#include <tuple>

namespace
{
juce::String header (const juce::String& extra = {}, int devices = 1, int groups = 1, int active = 1)
{
    return lines ({ "--------------------------------------------------", " ", "RNX generated file.",
                    "DO NOT EDIT MANUALLY !", " ", "Magic: RNX4_v2", "Setup_Name: Studio A" })
           + extra + "Devices: " + juce::String (devices) + "\r\nGroups: " + juce::String (groups)
           + "\r\nActive_Group: " + juce::String (active) + "\r\nHeader_End: \r\n \r\n";
}

juce::String deviceBlock (int serial, const char* model = "5540B", int x = 0, int y = 0, int z = 1)
{
    return "Model:" + juce::String (model) + "\r\n------------------------------------------------\r\nType:9\r\nSerial:"
           + juce::String (serial) + "\r\nName:Desk\r\nXPos:" + juce::String (x) + "\r\nYPos:" + juce::String (y)
           + "\r\nZPos:" + juce::String (z) + "\r\nKX_Output:0\r\nData_End: \r\n \r\n";
}

juce::String emptyGroup (const char* name = "Mix")
{
    return "Group_Name:" + juce::String (name) + "\r\nGroup_Nodes:0\r\n \r\nGroup_End:\r\n \r\n";
}
} // namespace

using SetupFile = SetupFixture;

TEST_F (SetupFile, HeaderValueConversions)
{
    bool ok = false;
    auto s = readText (header (lines ({ "RoomWidth: 3,5", "GridSize: 7.9", "Volume: abc", "Setup_Name: A: B",
                                        "Setup\t_Name: Tabbed", "  \tRNXTheme: LIGHT", "magic: ignored",
                                        "AutomaticPowerUp: 00", "AutomaticShutDown: 0", "LEDDisable: -12x" }))
                           + deviceBlock (7) + emptyGroup(),
                       &ok);
    EXPECT_TRUE (ok);
    EXPECT_DOUBLE_EQ (s->RoomWidth, 3.5);
    EXPECT_EQ (s->GridSize, 7);
    EXPECT_EQ (s->Volume, 0.0f);
    EXPECT_EQ (s->Setup_Name, "Tabbed") << "a tab inside a key is dropped; the last line wins";
    EXPECT_EQ (s->RNXTheme, "LIGHT");
    EXPECT_EQ (s->Magic, "RNX4_v2");
    EXPECT_TRUE (s->AutomaticPowerUp) << "only the exact value 0 is false";
    EXPECT_FALSE (s->AutomaticShutDown);
    EXPECT_EQ (s->LEDDisable, -12);
}

TEST_F (SetupFile, NameKeepsEverythingAfterTheFirstColon)
{
    auto t = readText (lines ({ "Setup_Name: Room 2: live ", "Devices: 1", "Groups: 1", "Active_Group: 1",
                                "Header_End: " })
                       + deviceBlock (7) + emptyGroup());
    EXPECT_EQ (t->Setup_Name, "Room 2: live ");
}

TEST_F (SetupFile, LineEndsOtherThanCrLfReadTheSame)
{
    const juce::String crlf = header() + deviceBlock (7) + emptyGroup();
    for (const char* end : { "\n", "\r" })
    {
        bool ok = false;
        auto s = readText (crlf.replace ("\r\n", end), &ok);
        EXPECT_TRUE (ok) << (end[0] == '\n' ? "LF" : "CR");
        EXPECT_EQ (s->devices.size(), 1u);
        EXPECT_EQ (s->groups.size(), 1u);
        EXPECT_EQ (s->groups[0]->Group_Name, "Mix");
    }
}

TEST_F (SetupFile, KnobReaderIsCreatedByAnEnablingHeader)
{
    for (auto [value, created] : { std::pair { "PowerMateKnopEnabled: \r\n", true },
                                   std::pair { "PowerMateKnopEnabled: 1\r\n", true },
                                   std::pair { "PowerMateKnopEnabled: 0\r\n", false } })
    {
        auto s = readText (header (value) + deviceBlock (7) + emptyGroup());
        EXPECT_EQ (s->knob != nullptr, created) << value;
    }
}

TEST_F (SetupFile, ActiveGroupAndGroupCountFollowWhatWasRead)
{
    bool ok = false;
    auto s = readText (header ({}, 1, 1, 3) + deviceBlock (7) + emptyGroup(), &ok);
    EXPECT_TRUE (ok);
    EXPECT_EQ (s->Active_Group, 1);

    // Two groups announced, one there: false, one group, and no group activated.
    s = readText (header ({}, 1, 2, 2) + deviceBlock (7) + emptyGroup(), &ok);
    EXPECT_FALSE (ok);
    EXPECT_EQ (s->groups.size(), 1u);
    EXPECT_EQ (s->Groups, 1);
    EXPECT_LE (s->Active_Group, s->Groups);
    EXPECT_EQ (s->devices[0]->model, nullptr);

    // A file that ends inside a group's node list neither hangs nor keeps the group.
    s = readText (header() + deviceBlock (7) + "Group_Name:Cut\r\nGroup_Nodes:3\r\nClass:AesEbuDevGen2\r\nSerial:7\r\n",
                  &ok);
    EXPECT_FALSE (ok);
    EXPECT_TRUE (s->groups.empty());
    EXPECT_EQ (s->Groups, 0);
}

TEST_F (SetupFile, ASectionWithoutItsEndStopsAtTheNextUnitAndTheSetupIsIncomplete)
{
    // Unit 7's section lacks "Data_End": unit 9's values must not land in it,
    // unit 9 is still read as its own, and the setup reads as incomplete.
    const juce::String group = "Group_Name:Mix\r\nGroup_Nodes:2\r\n"
                               "Class:AesEbuDevGen2\r\nSerial:7\r\nLFE_Channel:5\r\n"
                               "Class:AesEbuDevGen2\r\nSerial:9\r\nLFE_Channel:3\r\nData_End:\r\n \r\n"
                               "Group_End:\r\n \r\n";
    bool ok = true;
    auto s = readText (header ({}, 2) + deviceBlock (7) + deviceBlock (9) + group, &ok);
    EXPECT_FALSE (ok);
    ASSERT_EQ (s->groups.size(), 1u);
    ASSERT_EQ (s->groups[0]->models.size(), 1u) << "the cut section is dropped";
    EXPECT_EQ (s->groups[0]->models[0]->deviceId, 9);
    EXPECT_EQ (dynamic_cast<DigitalInterfaceModel&> (*s->groups[0]->models[0]).lfeChannel, 3);
}

TEST_F (SetupFile, DeviceBlocks)
{
    bool ok = false;
    // A block that runs to the end of the file is not a device.
    auto s = readText (header ({}, 2) + deviceBlock (7) + emptyGroup() + "Model:5540B\r\nSerial:9\r\n", &ok);
    EXPECT_EQ (s->devices.size(), 1u);

    // No devices at all: a setup saved before any unit was found opens again.
    s = readText (header ({}, 0) + emptyGroup(), &ok);
    EXPECT_TRUE (ok);
    EXPECT_TRUE (s->devices.empty());
}

TEST_F (SetupFile, WriteReadRoundTrip)
{
    auto s = readText (header (lines ({ "RoomWidth: 3,25", "Volume: -33.3333333", "Volume_Max_Limit: -6" }))
                       + deviceBlock (7, "5540B", 2, 5, 0) + emptyGroup());
    const juce::String first = writeText (*s);
    EXPECT_TRUE (first.startsWith ("--------------------------------------------------\r\n \r\nRNX generated file.\r\n"
                                   "DO NOT EDIT MANUALLY !\r\n \r\n--------------------------------------------------"
                                   "\r\n \r\nMagic: RNX4_v2\r\nRNX_Version: \r\nAdapter_SW_Version: -\r\n"));
    EXPECT_TRUE (first.contains ("\r\nVolume: -33.3333\r\n"));
    EXPECT_TRUE (first.contains ("\r\nZPos:0\r\n"));
    EXPECT_TRUE (first.contains ("\r\nDevices: 1\r\n"));
    EXPECT_FALSE (first.containsChar ('\n') && first.replace ("\r\n", "").containsChar ('\n')) << "CR LF only";

    bool ok = false;
    auto t = readText (first, &ok);
    EXPECT_TRUE (ok);
    EXPECT_DOUBLE_EQ (t->RoomWidth, 3.25);
    EXPECT_FLOAT_EQ (t->Volume, -33.3333f);
    EXPECT_EQ (t->devices[0]->ZPos, 0);
    EXPECT_EQ (t->devices[0]->YPos, 5);
    EXPECT_EQ (writeText (*t), first) << "a second round trip changes nothing (same day)";
}

TEST_F (SetupFile, CreatedStaysAndModifiedFollowsEachWrite)
{
    auto s = readText (header (lines ({ "Created: Calibrated 1 Jan 2020", "Modified: old" })) + deviceBlock (7)
                       + emptyGroup());
    writeText (*s);
    EXPECT_EQ (s->Created, "Calibrated 1 Jan 2020");
    EXPECT_TRUE (s->Modified.startsWith ("Calibrated "));

    auto n = fresh();
    writeText (*n);
    const juce::String created = n->Created;
    EXPECT_TRUE (created.startsWith ("Calibrated ")) << "the first write stamps Created";
    writeText (*n);
    EXPECT_EQ (n->Created, created);
}

TEST_F (SetupFile, ValuesNeverBreakTheLineStructure)
{
    auto s = fresh();
    s->Setup_Name = "Evil\r\nActive_Group: 9";
    auto& d = addDevice (*s, 7, "5540B");
    d.name = "Desk\nModel:forged";
    d.barcode = "BC\r\x01";
    s->AddGroup();
    s->groups[0]->Group_Name = "G\r\nGroup_End:";
    const juce::String text = writeText (*s);

    bool ok = false;
    auto t = readText (text, &ok);
    EXPECT_TRUE (ok);
    EXPECT_EQ (t->Setup_Name, "Evil  Active_Group: 9");
    EXPECT_EQ (t->Active_Group, 1);
    ASSERT_EQ (t->devices.size(), 1u);
    EXPECT_EQ (t->devices[0]->name, "Desk Model:forged");
    EXPECT_EQ (t->devices[0]->modelString, "5540B");
    ASSERT_EQ (t->groups.size(), 1u);
    EXPECT_EQ (t->groups[0]->Group_Name, "G  Group_End:");
}

TEST_F (SetupFile, TextThatIsNotUtf8IsReadByteForByte)
{
    juce::MemoryOutputStream raw;
    raw << header ({}, 1) << "Model:5540B\r\nSerial:7\r\nName:Caf";
    raw.writeByte ((char) 0xE9);   // Latin-1, not UTF-8
    raw.writeByte ((char) 0xC3);   // a lone lead byte
    raw << "\r\nData_End: \r\n" << emptyGroup();
    auto s = fresh();
    juce::MemoryInputStream in (raw.getData(), raw.getDataSize(), false);
    EXPECT_TRUE (s->read (&in));
    ASSERT_EQ (s->devices.size(), 1u);
    EXPECT_EQ (s->devices[0]->name.length(), 5);
    EXPECT_TRUE (writeText (*s).isNotEmpty());
}

TEST_F (SetupFile, NumbersFromAFileAreWrittenBackAsNumbersTheFormatHolds)
{
    auto s = readText (header (lines ({ "Volume: inf", "Volume_Max_Limit: -inf", "RoomWidth: nan",
                                        "MicReferenceLevel: 99999999999", "LEDDisable: -99999999999", "RSMDelay: 2147483648" }))
                       + deviceBlock (7) + emptyGroup());
    EXPECT_EQ (s->MicReferenceLevel, std::numeric_limits<int>::max()) << "saturates, never wraps";
    EXPECT_EQ (s->LEDDisable, std::numeric_limits<int>::min());
    EXPECT_EQ (s->RSMDelay, std::numeric_limits<int>::max());

    const auto text = writeText (*s);
    for (auto* word : { "inf\r\n", "nan\r\n" })
        EXPECT_FALSE (text.containsIgnoreCase (word)) << word;
    EXPECT_TRUE (text.contains ("\r\nVolume: 3.40282e+38\r\n"));
    EXPECT_TRUE (text.contains ("\r\nVolume_Max_Limit: -3.40282e+38\r\n"));
    EXPECT_TRUE (text.contains ("\r\nRoomWidth: 0\r\n"));
    EXPECT_TRUE (text.contains ("\r\nMicReferenceLevel: 2147483647\r\n"));
    EXPECT_TRUE (text.contains ("\r\nLEDDisable: -2147483648\r\n"));
}

TEST_F (SetupFile, AValueOfMegabytesIsWrittenAndReadBack)
{
    // Cleaning a value for its line must not cost more than a pass over it
    // (a 16 MB name once kept a save, and so the quit, from ever ending).
    auto s = fresh();
    s->AddGroup();
    s->Setup_Name = juce::String::repeatedString ("Studio\x01", 16 << 20 >> 3);
    const auto text = writeText (*s);
    auto t = readText (text);
    EXPECT_EQ (t->Setup_Name.length(), s->Setup_Name.length());
    EXPECT_TRUE (t->Setup_Name.startsWith ("Studio Studio "));
    EXPECT_FALSE (t->Setup_Name.containsChar (1));
}

// A grid size no page can build (the last setup reopens at every start) is
// replaced where it is read, with a log line; a previous-version file's odd
// size still converts to the small grid.
TEST_F (SetupFile, AGridSizeOutsideWhatThePagesBuildFallsBack)
{
    struct Case
    {
        const char *stored, *magic;
        int gridSize;
    };
    for (const auto& c : { Case { "2147483647", "RNX4_v2", 7 }, Case { "-5", "RNX4_v2", 7 }, Case { "0", "RNX4_v2", 7 },
                           Case { "9", "RNX4_v2", 9 }, Case { "1", "RNX4_v2", 1 }, Case { "40", "RNXv3", 3 } })
    {
        SCOPED_TRACE (c.stored);
        logger.clear();
        auto text = header ("GridSize: " + juce::String (c.stored) + "\r\n") + deviceBlock (7) + emptyGroup();
        text = text.replace ("Magic: RNX4_v2", juce::String ("Magic: ") + c.magic);
        bool ok = false;
        auto s = readText (text, &ok);
        EXPECT_TRUE (ok);
        EXPECT_EQ (s->GridSize, c.gridSize);
        EXPECT_EQ (logger.countContaining ("GridSize " + juce::String (c.stored) + " is outside 1..9"),
                   c.gridSize == juce::String (c.stored).getIntValue() ? 0 : 1);
    }
}

namespace
{
// Where a line's value is numbers only ("-3", "1.25", "0.5,0.25"), each
// number written with `extra` more digits, its value the same: zeros before
// a whole number's digits, after a decimal's last one. Other lines (and a
// switch's 0 or 1) stay.
std::string withLongerNumbers (const std::string& text, size_t extra)
{
    std::string out;
    out.reserve (text.size() + text.size() / 2);
    for (size_t start = 0; start < text.size();)
    {
        auto stop = text.find ('\n', start);
        stop = stop == std::string::npos ? text.size() : stop + 1;
        auto colon = start;
        while (colon < stop && text[colon] != ':')
            ++colon;
        size_t valueEnd = stop;
        while (valueEnd > start && (text[valueEnd - 1] == '\n' || text[valueEnd - 1] == '\r'))
            --valueEnd;
        bool numeric = colon < valueEnd;
        bool digit = false;
        for (auto i = colon + 1; numeric && i < valueEnd; ++i)
        {
            const char c = text[i];
            digit = digit || (c >= '0' && c <= '9');
            numeric = (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ',' || c == ' ';
        }
        // A lone 0 or 1 is a switch, read as the text it is.
        const auto value = numeric && digit ? juce::String (text.substr (colon + 1, valueEnd - colon - 1)).trim()
                                            : juce::String();
        if (! (numeric && digit) || value == "0" || value == "1")
        {
            out.append (text, start, stop - start);
            start = stop;
            continue;
        }
        out.append (text, start, colon + 1 - start);
        for (auto i = colon + 1; i < valueEnd;)
        {
            const char c = text[i];
            if (c != '-' && ! (c >= '0' && c <= '9'))
            {
                out += c;
                ++i;
                continue;
            }
            if (c == '-')
                out += text[i++];
            auto whole = i;
            while (whole < valueEnd && text[whole] >= '0' && text[whole] <= '9')
                ++whole;
            const bool decimal = whole < valueEnd && text[whole] == '.';
            if (! decimal)
                out.append (extra, '0');
            out.append (text, i, whole - i);
            i = whole;
            if (decimal)
            {
                auto fraction = whole + 1;
                while (fraction < valueEnd && text[fraction] >= '0' && text[fraction] <= '9')
                    ++fraction;
                out.append (text, i, fraction - i);
                out.append (extra, '0');
                i = fraction;
            }
        }
        out.append (text, valueEnd, stop - valueEnd);
        start = stop;
    }
    return out;
}
} // namespace

// The bound on a setup file read whole: the largest setup a network can
// hold, every unit of the family with the longest sections, every text at
// the longest the user can type and every number written with more digits
// than its default, is a file the program reads whole and completely, and the
// bound holds three times the size written.
TEST_F (SetupFile, TheLargestSetupANetworkHoldsIsReadWithinTheBound)
{
    constexpr int kUnits = 123;    // network addresses 2..124
    constexpr int kGroups = 10;    // the group list adds no more
    const auto text128 = juce::String::repeatedString ("n", maxNameBytes);
    std::string largest;
    juce::String largestModel;
    for (const char* model : { "6140A", "6160A", "6251A", "6220A", "6230A", "6231A", "3160A", "KX3161A", "KX Monitor",
                               "3260A", "5540A", "5540B", "R550A" })
    {
        auto s = fresh();
        s->Setup_Name = text128;
        for (int i = 0; i < kUnits; ++i)
        {
            auto& d = addDevice (*s, 0x100000 + i, model, i % 6, i / 6);
            d.name = text128;
            d.barcode = text128;
        }
        for (int g = 0; g < kGroups; ++g)
            s->AddGroup();
        for (size_t g = 0; g < s->groups.size(); ++g)
        {
            // Each at the longest, and each its own (a name given twice is renamed when read).
            s->groups[g]->Group_Name = text128.dropLastCharacters (2) + juce::String ((int) g).paddedLeft ('0', 2);
            s->groups[g]->Calibration_Description = juce::String::repeatedString ("d", GroupModel::kMaxDescriptionLength);
        }
        auto text = writeText (*s).toStdString();
        if (text.size() > largest.size())
            std::tie (largest, largestModel) = std::make_pair (std::move (text), juce::String (model));
    }
    EXPECT_EQ (largestModel, "R550A") << "the woofer extension's sections are the longest";

    // Room for three times the size written; the file read has every
    // number written with 16 more digits.
    EXPECT_LE ((juce::int64) largest.size() * 3, SetupPaths::kMaxSetupBytes) << largest.size() << " bytes";
    const auto longer = withLongerNumbers (largest, 16);
    EXPECT_GT (longer.size(), largest.size());

    const juce::TemporaryFile file (".kvo");
    ASSERT_TRUE (file.getFile().replaceWithData (longer.data(), longer.size()));
    juce::MemoryBlock content;
    const auto opened = SetupPaths::readRegularFile (file.getFile(), content);
    ASSERT_TRUE (opened.wasOk()) << opened.getErrorMessage() << ": " << longer.size() << " bytes";
    auto back = fresh();
    juce::MemoryInputStream in (content, false);
    ASSERT_TRUE (back->read (&in, false));
    EXPECT_EQ (back->devices.size(), (size_t) kUnits);
    EXPECT_EQ (back->groups.size(), (size_t) kGroups);
    // The setup read back is the one written: the first line that differs.
    const auto again = juce::StringArray::fromLines (writeText (*back));
    const auto written = juce::StringArray::fromLines (juce::String (largest));
    int line = 0;
    while (line < again.size() && line < written.size() && again[line] == written[line])
        ++line;
    EXPECT_EQ (line, written.size()) << "line " << line << ": \"" << again[line] << "\" for \"" << written[line] << "\"";
}
