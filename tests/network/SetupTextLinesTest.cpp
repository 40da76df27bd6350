// A setup file in memory is split into lines where it lies, several bytes at
// a time; any other stream is read line by line into a buffer. Both must give
// the same keys, values and positions for every byte a damaged or foreign
// file may hold, wherever in an eight-byte word it falls.
#include "network/SetupText.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace
{
// The same bytes through a stream that is not one over memory.
std::unique_ptr<juce::InputStream> plainStream (const std::string& bytes)
{
    auto memory = std::make_unique<juce::MemoryInputStream> (bytes.data(), bytes.size(), true);
    return std::make_unique<juce::BufferedInputStream> (memory.release(), 64, true);
}

void expectSameSplits (const std::string& bytes)
{
    juce::MemoryInputStream memory (bytes.data(), bytes.size(), false);
    auto plain = plainStream (bytes);
    SetupField memoryKey, memoryValue, plainKey, plainValue;
    for (int line = 0; ! SetupText::atEnd (&memory) || ! SetupText::atEnd (plain.get()); ++line)
    {
        ASSERT_LT (line, (int) bytes.size() + 2) << "no progress";
        SetupText::splitLine (&memory, &memoryKey, &memoryValue);
        SetupText::splitLine (plain.get(), &plainKey, &plainValue);
        ASSERT_EQ (std::string (memoryKey.bytes(), memoryKey.size()), std::string (plainKey.bytes(), plainKey.size()))
            << "line " << line;
        ASSERT_EQ (std::string (memoryValue.bytes(), memoryValue.size()),
                   std::string (plainValue.bytes(), plainValue.size()))
            << "line " << line;
        ASSERT_EQ (memory.getPosition(), plain->getPosition()) << "line " << line;
    }
}
} // namespace

TEST (SetupTextLines, SplitsInMemoryAsFromAnyOtherStream)
{
    using namespace std::string_literals;
    // Hand-picked: line ends and colons at each place of a word, long keys
    // with tabs, control bytes and bytes beyond ASCII next to the markers.
    const std::string cases[] = {
        "Frequency:1000\r\nGain:0\r\nQ_Value:1\r\nSR:48000\r\n",
        "COEFF:1.000000000000000; 0.000000000000000; -0.5\r\nData_End\r\n",
        "a:1\nbb:2\rccc:3\r\ndddd:4\0eeeee:5",
        "ffffff:6\0gggggggg:\0hhhhhhh\r\r\n\n:iiiiiiii:j"s,   // the NULs inside kept
        "Long\tKey\twith\ttabs:\tvalue\twith\ttabs\r\n\t\t\t\t\t\t\t\tSerial:12\r\n",
        "\x0b\x0c\x01\x08 Name\x01:\x0b value\x7f\x80\xff:x\r\n",
        "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9:\xe2\x80\x8a\r\nno colon at all in this line\r\n",
        "12345678:", "1234567:", "123456789", ":", "\r\n", "", "\r", "x\r",
    };
    for (const auto& c : cases)
        expectSameSplits (c);

    // Random files from the bytes that matter, lines of every length.
    const char alphabet[] = { ':', '\t', '\r', '\n', 0, ' ', 11, 12, 1, 8, 14, '9', '.', ';', 'a', '\x80', '\xff', (char) 0xba };
    std::mt19937 random (2026);
    for (int file = 0; file < 400; ++file)
    {
        std::string bytes;
        const int length = (int) (random() % 300);
        for (int i = 0; i < length; ++i)
            bytes += (random() % 3 == 0) ? alphabet[random() % sizeof (alphabet)] : (char) ('A' + random() % 26);
        expectSameSplits (bytes);
    }
}
