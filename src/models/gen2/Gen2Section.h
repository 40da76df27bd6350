#pragma once

#include <juce_core/juce_core.h>

#include <functional>

class DeviceModel;

// Setup-file pieces the second-generation sections share: the line loop of a
// section, the numbered shelf and notch records and the decimal numbers they
// hold.
class Gen2Section
{
public:
    // The lines of one section, read through the model's line reader. A
    // record's lines are taken by position whatever their keys; a "Data_End"
    // among them means the record was cut short, and the section ends there,
    // so a short record never reads on into the next unit's section.
    struct Lines
    {
        DeviceModel& model;
        juce::InputStream* in;
        bool ended = false;   // "Data_End" was read

        // The next line of a record; false at "Data_End" (ended is then set)
        // or when the section has ended already.
        bool next (juce::String& key, juce::String& value);
        // The values of the next count lines of a record; false when the
        // section ended first.
        bool values (int count, juce::String* values);
    };

    // A record read after its "Key:n" line: the zero-based index and the
    // keys and values of the lines that follow it.
    struct Record
    {
        int index = -1;
        juce::String keys[4];
        juce::String values[4];
    };

    // Reads "Key:value" lines while the stream has bytes left, handing each
    // to take with the section's lines (for the records that follow a key),
    // up to and including "Data_End", also one met inside a record. True when
    // "Data_End" ended the section; false when the stream ran out first.
    static bool read (DeviceModel& m, juce::InputStream* in,
                      const std::function<void (const juce::String& key, const juce::String& value, Lines& lines)>& take);

    // Reads the lineCount lines of the record numbered by value. False when
    // the section ended inside the record, or when the number is outside
    // 1..count: such a record never reaches the model's arrays, its lines are
    // read over and a line is logged.
    static bool readRecord (Lines& lines, const juce::String& key, const juce::String& value, int lineCount,
                            int count, Record& record);

    // A shelf record (frequency, gain, rate) into the shelf of its number.
    static void readShelf (Lines& lines, const juce::String& key, const juce::String& value, int count, float* hz,
                           float* dB, int* rate);
    // A notch record (frequency, gain, Q, rate) into the notch of its number.
    static void readNotch (Lines& lines, const juce::String& value, int count, float* hz, float* dB, float* q,
                           int* rate);

    // A decimal value with "," accepted for ".", rounded to single precision;
    // text without a leading number gives 0. False, out unchanged and a line
    // logged, when the number is not finite.
    static bool readDecimal (const juce::String& text, float& out);
    // As readDecimal, for a value of a setup-file record.
    static void takeNumber (const juce::String& text, float& field) { readDecimal (text, field); }
};
