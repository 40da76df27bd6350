#pragma once

#include <juce_core/juce_core.h>

class DeviceModel;

// Setup-file pieces the second-generation sections share: the numbered shelf
// and notch records and the decimal numbers they hold.
class Gen2Section
{
public:
    // A record read after its "Key:n" line: the zero-based index and the
    // values of the lines that follow it, whatever their keys.
    struct Record
    {
        int index = -1;
        juce::String values[4];
    };

    // "<key>n", "Frequency:", "Gain:", "SR:".
    static void writeShelf (DeviceModel& m, juce::OutputStream* out, const char* key, int n, float hz, float dB,
                            int rate);
    // "Notch:n", "Frequency:", "Gain:", "Q_Value:", "SR:".
    static void writeNotch (DeviceModel& m, juce::OutputStream* out, int n, float hz, float dB, float q, int rate);

    // Reads the lineCount lines of the record numbered by value. A number
    // outside 1..count never reaches the model's arrays: its lines are read
    // over, a line is logged, and the result is false.
    static bool readRecord (DeviceModel& m, juce::InputStream* in, const juce::String& key, const juce::String& value,
                            int lineCount, int count, Record& record);

    // A decimal value with "," accepted for ".", rounded to single precision;
    // text without a leading number gives 0. False, out unchanged and a line
    // logged, when the number is not finite.
    static bool readDecimal (const juce::String& text, float& out);
    // As readDecimal, for a value of a setup-file record.
    static void takeNumber (const juce::String& text, float& field) { readDecimal (text, field); }
};
