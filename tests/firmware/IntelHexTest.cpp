#include "SyntheticFirmware.h"
#include "firmware/Gen1ImageScrambler.h"
#include "firmware/IntelHexParser.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
std::vector<uint8_t> parse (const std::string& text, IntelHexParser::Status& status)
{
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
    lfOnly.erase (lfOnly.size() - 2, 1);
    std::string badDigit = synthetic::hexRecord (0x0200, kData, 4);
    badDigit[10] = 'G';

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
        EXPECT_EQ (buffer[0x0100] == 0x10, c.firstStored) << c.what;
        EXPECT_EQ (buffer[0x0200], 0xFF) << c.what;   // a faulty record stores nothing
    }
}

TEST (IntelHex, AddressesWrapAtSixtyFourKilobytes)
{
    std::vector<uint8_t> data (32);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = (uint8_t) (i + 1);
    IntelHexParser::Status status;
    const auto buffer = parse (synthetic::hexRecord (0xFFF0, data.data(), 32) + kEnd, status);
    EXPECT_EQ (status, IntelHexParser::ok);
    EXPECT_EQ (buffer[0xFFF0], 1);
    EXPECT_EQ (buffer[0xFFFF], 16);
    EXPECT_EQ (buffer[0x0000], 17);
    EXPECT_EQ (buffer[0x000F], 32);
}

TEST (IntelHex, StoredImagesDescrambleToTheirText)
{
    const std::string text = synthetic::hexText (synthetic::gen1Image (9));
    const auto stored = synthetic::stored (text);
    EXPECT_NE (std::memcmp (stored.getData(), text.data(), 11), 0);
    const auto back = Gen1ImageScrambler::descramble (stored.getData(), stored.getSize());
    EXPECT_EQ (back.toString().toStdString(), text);
}
} // namespace
