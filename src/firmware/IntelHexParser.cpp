/*
 * Walks the text record by record and moves on only once a record has passed its checks. A
 * record's bytes are decoded into a local array and summed before they reach the caller's buffer.
 * One flag per buffer byte remembers what earlier records gave, and only the end-of-file record
 * can lead to ok.
 */
#include "IntelHexParser.h"

#include <vector>

namespace
{
int hexValue (char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Reads the byte of the two digits at text[at]; false for a character that is no hex digit.
bool readByte (const char* text, size_t at, int& value)
{
    // There is no bounds check here: parse compares the record's length with the text that is left
    // before it reads.
    const int high = hexValue (text[at]);
    const int low = hexValue (text[at + 1]);
    if (high < 0 || low < 0)
        return false;
    value = high * 16 + low;
    return true;
}
} // namespace

const char* IntelHexParser::describe (Status status)
{
    switch (status)
    {
        case ok: return "";
        case noRecordMark: return "a line is no record";
        case unknownType: return "an unknown record type";
        case corrupt: return "a damaged record";
        case badLineEnd: return "a record without its line end";
        case truncated: return "the image is cut short";
        case noProgram: return "the image holds no program";
        case overlap: return "records overlap";
        case outsideArea: return "a record lies outside the program area";
    }
    return "";
}

IntelHexParser::Status IntelHexParser::parse (const char* text, size_t length, uint8_t* buffer, size_t areaEnd)
{
    if (text == nullptr || buffer == nullptr)
        return truncated;
    // Capped to the buffer, since the area check below is also what keeps the stores inside it.
    areaEnd = areaEnd < (size_t) kBufferSize ? areaEnd : (size_t) kBufferSize;

    std::vector<bool> given ((size_t) kBufferSize, false);
    bool anyData = false;
    size_t at = 0;
    for (;;)
    {
        // Must precede the subtractions below: the step past a line end can leave `at` beyond
        // length, and the unsigned difference would wrap.
        if (at >= length)
            return truncated;   // no end-of-file record
        if (text[at] != ':')
            return noRecordMark;

        // ":" count(2) address(4) type(2) ... checksum(2)
        if (length - at < 11)
            return truncated;
        int count = 0, high = 0, low = 0, type = 0;
        if (! readByte (text, at + 1, count) || ! readByte (text, at + 3, high) || ! readByte (text, at + 5, low)
            || ! readByte (text, at + 7, type))
            return corrupt;
        if (type > 1)
            return unknownType;

        // Two digits per data byte: 16 bytes make 11 + 32 = 43 characters.
        const size_t recordLength = 11 + 2 * (size_t) count;   // up to and including the checksum
        if (length - at < recordLength)
            return truncated;

        // The checksum brings the low byte of the sum to zero: 01 0000 00 10 sums to 0x11, so 0xEF
        // fits (0x100).
        unsigned sum = (unsigned) (count + high + low + type);
        uint8_t data[255];
        for (int i = 0; i < count; ++i)
        {
            int value = 0;
            if (! readByte (text, at + 9 + 2 * (size_t) i, value))
                return corrupt;
            data[i] = (uint8_t) value;
            sum += (unsigned) value;
        }
        int checksum = 0;
        if (! readByte (text, at + 9 + 2 * (size_t) count, checksum))
            return corrupt;
        if (((sum + (unsigned) checksum) & 0xFF) != 0)
            return corrupt;

        if (type == 1)
        {
            if (count != 0 || checksum != 0xFF)
                return corrupt;
            return anyData ? ok : noProgram;
        }

        // Stored only once the whole record has been checked, and found to
        // lie inside the area without touching a byte already given.
        const size_t address = (size_t) (high * 256 + low);
        // 32 bytes at 0xFFF0 would end at 65552, past 65536, and are refused.
        if (address + (size_t) count > areaEnd)
            return outsideArea;
        for (int i = 0; i < count; ++i)
            if (given[address + (size_t) i])
                return overlap;
        for (int i = 0; i < count; ++i)
        {
            buffer[address + (size_t) i] = data[i];
            given[address + (size_t) i] = true;
        }
        // An empty data record is accepted but does not count as program.
        anyData = anyData || count > 0;

        const size_t lineEnd = at + recordLength;
        if (lineEnd >= length)
            return truncated;
        if (text[lineEnd] != '\r')
            return badLineEnd;
        at = lineEnd + 2;   // CR LF
    }
}
