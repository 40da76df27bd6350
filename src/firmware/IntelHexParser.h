#pragma once

#include <cstddef>
#include <cstdint>

// Reads the Intel HEX text of a first-generation image into a 64 KB buffer:
// data records (type 00) with 16-bit addresses, ending with the end-of-file
// record (type 01). Every record is checked before its data is stored: its
// digits, its length against the end of the text, its checksum and its CR LF
// line end. A text that stops before the end-of-file record is an error, so a
// cut-short file is never taken for a whole image.
class IntelHexParser
{
public:
    static constexpr int kBufferSize = 65536;

    enum Status
    {
        ok = 0,
        noRecordMark = 2,   // a record does not begin with ':'
        unknownType = 3,    // a record type above 01
        corrupt = 4,        // a wrong checksum, a character that is no hex digit, a malformed end record
        badLineEnd = 5,     // a record not followed by a carriage return
        truncated = 6       // the text ends inside a record or before the end-of-file record
    };

    // Parses text (length bytes) into buffer (kBufferSize bytes; data outside
    // the records is left as it was). Records before a faulty one are already
    // stored; any status but ok means the image must not be used.
    static Status parse (const char* text, size_t length, uint8_t* buffer);
};
