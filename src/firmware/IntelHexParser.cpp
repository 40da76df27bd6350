#include "IntelHexParser.h"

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
    const int high = hexValue (text[at]);
    const int low = hexValue (text[at + 1]);
    if (high < 0 || low < 0)
        return false;
    value = high * 16 + low;
    return true;
}
} // namespace

IntelHexParser::Status IntelHexParser::parse (const char* text, size_t length, uint8_t* buffer)
{
    if (text == nullptr || buffer == nullptr)
        return truncated;

    size_t at = 0;
    for (;;)
    {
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

        const size_t recordLength = 11 + 2 * (size_t) count;   // up to and including the checksum
        if (length - at < recordLength)
            return truncated;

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
            return count == 0 && checksum == 0xFF ? ok : corrupt;

        // Stored only once the whole record has been checked.
        const unsigned address = (unsigned) (high * 256 + low);
        for (int i = 0; i < count; ++i)
            buffer[(address + (unsigned) i) % kBufferSize] = data[i];

        const size_t lineEnd = at + recordLength;
        if (lineEnd >= length)
            return truncated;
        if (text[lineEnd] != '\r')
            return badLineEnd;
        at = lineEnd + 2;   // CR LF
    }
}
