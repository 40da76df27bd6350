#pragma once

#include <cstddef>
#include <cstdint>

// Reads the Intel HEX text of a first-generation image into a 64 KB buffer:
// data records (type 00) with 16-bit addresses, ending with the end-of-file
// record (type 01). Every record is checked before its data is stored: its
// digits, its length against the end of the text, its checksum and its CR LF
// line end. A text that stops before the end-of-file record is an error, so a
// cut-short file is never taken for a whole image. An image must also make
// sense as a program: at least one data byte, no byte given twice, every
// record inside the area the unit takes (so none wraps at 0xFFFF).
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
        truncated = 6,      // the text ends inside a record or before the end-of-file record
        noProgram = 7,      // not a single data byte: flashing it would leave an empty program
        overlap = 8,        // a record gives a byte an earlier record gave
        outsideArea = 9     // a record reaches past the area's end (or past 0xFFFF)
    };

    // Why an image is refused, for the update window; empty for ok.
    static const char* describe (Status status);

    // Parses text (length bytes) into buffer (kBufferSize bytes; data outside
    // the records is left as it was). Data may lie in [0, areaEnd) only.
    // Records before a faulty one are already stored; any status but ok
    // means the image must not be used.
    static Status parse (const char* text, size_t length, uint8_t* buffer, size_t areaEnd = kBufferSize);
};
