/*
 * Checks how Intel HEX text becomes a memory image, and which texts are refused. Each test builds
 * records, parses them into a buffer filled with 0xFF, and looks at both the status and the places
 * written. The last test covers the step before parsing, in which a stored image is turned back
 * into its text.
 */
#include "SyntheticFirmware.h"
#include "firmware/Gen1ImageScrambler.h"
#include "firmware/IntelHexParser.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
std::vector<uint8_t> parse (const std::string& text, IntelHexParser::Status& status)
{
    // The 0xFF filling shows which places the parser wrote, because the data bytes looked for in
    // the fault tests differ from it.
    std::vector<uint8_t> buffer (IntelHexParser::kBufferSize, 0xFF);
    status = IntelHexParser::parse (text.data(), text.size(), buffer.data());
    return buffer;
}

const uint8_t kData[] = { 0x10, 0x20, 0x30, 0x40 };
const std::string kEnd = ":00000001FF\r\n";

TEST (IntelHex, AWholeImageReadsBack)
{
    const auto image = synthetic::gen1Image (3);
    IntelHexParser::Status status;
    const auto buffer = parse (synthetic::hexText (image), status);
    EXPECT_EQ (status, IntelHexParser::ok);
    EXPECT_TRUE (std::equal (image.begin(), image.end(), buffer.begin()));
    EXPECT_EQ (buffer[40000], 0xFF);   // outside the records
}

TEST (IntelHex, FaultyTextsAreErrors)
{
    const std::string first = synthetic::hexRecord (0x0100, kData, 4);
    std::string badSum = synthetic::hexRecord (0x0200, kData, 4);
    badSum[badSum.size() - 3] ^= 1;   // last checksum digit
    std::string lfOnly = first;
    // The text ends in CR LF, so taking out the character at size - 2 leaves a bare LF.
    lfOnly.erase (lfOnly.size() - 2, 1);
    std::string badDigit = synthetic::hexRecord (0x0200, kData, 4);
    // Record mark, count, address and type fill characters 0 to 8, so character 10 is the second
    // digit of the first data byte: 10 becomes 1G.
    badDigit[10] = 'G';

    // The type 02 record and the end record with data carry correct checksums (0x01 + 0x01 + 0xAA
    // + 0x54 = 0x100), so they can be refused only for the type and the extra byte. The 12
    // character cut ends after three data digits, and the count FF promises 255 bytes where one
    // follows.
    const struct
    {
        const char* what;
        std::string text;
        IntelHexParser::Status status;
        bool firstStored;
    } cases[] = {
        { "no record mark", "x" + first + kEnd, IntelHexParser::noRecordMark, false },
        { "wrong checksum", first + badSum + kEnd, IntelHexParser::corrupt, true },
        { "LF line ends", lfOnly + kEnd, IntelHexParser::badLineEnd, true },
        { "record type 02", ":020000020000FC\r\n" + kEnd, IntelHexParser::unknownType, false },
        { "not a hex digit", first + badDigit + kEnd, IntelHexParser::corrupt, true },
        { "end record with data", first + ":01000001AA54\r\n", IntelHexParser::corrupt, true },
        { "cut inside a record", first + first.substr (0, 12), IntelHexParser::truncated, true },
        { "cut before the end record", first, IntelHexParser::truncated, true },
        { "empty", "", IntelHexParser::truncated, false },
        { "one character", ":", IntelHexParser::truncated, false },
        { "count past the end", ":FF010000AA\r\n", IntelHexParser::truncated, false },
    };
    for (const auto& c : cases)
    {
        IntelHexParser::Status status;
        const auto buffer = parse (c.text, status);
        EXPECT_EQ (status, c.status) << c.what;
        // Records are stored as they are read, so a good first record stays in the buffer when a
        // later one fails. A caller must go by the status and not by what the buffer holds.
        EXPECT_EQ (buffer[0x0100] == 0x10, c.firstStored) << c.what;
        EXPECT_EQ (buffer[0x0200], 0xFF) << c.what;   // a faulty record stores nothing
    }
}

// Images that parse but would not make a program are refused before anything is stored past them.
TEST (IntelHex, ImagesThatAreNoProgramAreRefused)
{
    std::vector<uint8_t> data (32);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = (uint8_t) (i + 1);
    auto record = [&data] (int address, int n) { return synthetic::hexRecord (address, data.data(), n); };
    // areaEnd is the first address outside the area: one byte at 0x7FFF fits 0x8000, while 0x7FF0
    // + 32 = 0x8010 does not. Sixteen bytes from 0x0100 end at 0x010F, so a record at 0x010F
    // overlaps and one at 0x0110 only touches. 0xFFF0 + 32 = 0x10010 would wrap to the start in 16
    // bits and has to be refused.
    const struct
    {
        const char* what;
        std::string text;
        size_t areaEnd;
        IntelHexParser::Status status;
    } cases[] = {
        { "only the end record", kEnd, 0x8000, IntelHexParser::noProgram },
        { "only empty data records", synthetic::hexRecord (0x0100, kData, 0) + kEnd, 0x8000, IntelHexParser::noProgram },
        { "a record given twice", record (0x0100, 16) + record (0x0100, 16) + kEnd, 0x8000, IntelHexParser::overlap },
        { "records that overlap by one byte", record (0x0100, 16) + record (0x010F, 4) + kEnd, 0x8000, IntelHexParser::overlap },
        { "a record above the area", record (0x0100, 16) + record (0x8000, 4) + kEnd, 0x8000, IntelHexParser::outsideArea },
        { "a record reaching past the area", record (0x7FF0, 32) + kEnd, 0x8000, IntelHexParser::outsideArea },
        { "a record wrapping at 0xFFFF", record (0xFFF0, 32) + kEnd, IntelHexParser::kBufferSize, IntelHexParser::outsideArea },
        { "records that touch", record (0x0100, 16) + record (0x0110, 16) + kEnd, 0x8000, IntelHexParser::ok },
        { "the area's last byte", record (0x7FFF, 1) + kEnd, 0x8000, IntelHexParser::ok },
        { "the buffer's last bytes", record (0xFFF0, 16) + kEnd, IntelHexParser::kBufferSize, IntelHexParser::ok },
    };
    for (const auto& c : cases)
    {
        std::vector<uint8_t> buffer (IntelHexParser::kBufferSize, 0xFF);
        EXPECT_EQ (IntelHexParser::parse (c.text.data(), c.text.size(), buffer.data(), c.areaEnd), c.status) << c.what;
        EXPECT_EQ (buffer[0x0000], 0xFF) << c.what << ": nothing wrapped to the start";
        // describe() must have a text for each fault in the table and an empty one for ok.
        EXPECT_EQ (std::string (IntelHexParser::describe (c.status)).empty(), c.status == IntelHexParser::ok) << c.what;
    }
}

TEST (IntelHex, StoredImagesDescrambleToTheirText)
{
    const std::string text = synthetic::hexText (synthetic::gen1Image (9));
    const auto stored = synthetic::stored (text);
    // The start of the stored form must differ from the text; otherwise the round trip below would
    // also pass with no scrambling at all.
    EXPECT_NE (std::memcmp (stored.getData(), text.data(), 11), 0);
    const auto back = Gen1ImageScrambler::descramble (stored.getData(), stored.getSize());
    EXPECT_EQ (back.toString().toStdString(), text);
}
} // namespace
