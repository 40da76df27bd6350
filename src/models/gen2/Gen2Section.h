#pragma once

#include "network/LoudspeakerModel.h"

// Setup-file pieces the second-generation sections share: the numbered shelf
// and notch records, read through the section's lines
// (LoudspeakerModel::readLoudspeakerSection), and the decimal numbers they hold.
class Gen2Section
{
public:
    using Lines = LoudspeakerModel::SectionLines;

    // A record read after its "Key:n" line: the zero-based index and the
    // keys and values of the lines that follow it.
    struct Record
    {
        int index = -1;
        SetupField keys[4];
        SetupField values[4];
    };

    // Reads the lineCount lines of the record numbered by value. False when
    // the section ended inside the record, or when the number is outside
    // 1..count: such a record never reaches the model's arrays, its lines are
    // read over and a line is logged.
    static bool readRecord (Lines& lines, const SetupField& key, const SetupField& value, int lineCount,
                            int count, Record& record);

    // A shelf record (frequency, gain, rate) into the shelf of its number.
    static void readShelf (Lines& lines, const SetupField& key, const SetupField& value, int count, float* hz,
                           float* dB, int* rate);
    // A notch record (frequency, gain, Q, rate) into the notch of its number.
    static void readNotch (Lines& lines, const SetupField& value, int count, float* hz, float* dB, float* q,
                           int* rate);

    // A decimal value with "," accepted for ".", rounded to single precision;
    // text without a leading number gives 0. False, out unchanged and a line
    // logged, when the number is not finite.
    static bool readDecimal (const SetupField& text, float& out);
    // As readDecimal, for a value of a setup-file record.
    static void takeNumber (const SetupField& text, float& field) { readDecimal (text, field); }
};
