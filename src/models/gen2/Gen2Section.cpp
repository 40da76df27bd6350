/*
 * Turns numbered setup-file records into entries of a model's parallel arrays. The shelf and notch
 * readers both go through readRecord, which consumes the record's lines and checks its number, and
 * then store each decimal through takeNumber, which leaves a field as it was when the number is
 * not finite.
 */
#include "Gen2Section.h"

#include "network/DeviceModel.h"
#include "network/SetupText.h"

#include <cmath>

bool Gen2Section::readRecord (Lines& lines, const SetupField& key, const SetupField& value, int lineCount,
                              int count, Record& record)
{
    const int n = value.getIntValue();
    // The lines are consumed before the number is checked, so a rejected record leaves the reader
    // at the next key and not inside its own lines. The second bound keeps i within the four slots
    // of Record.
    for (int i = 0; i < lineCount && i < 4; ++i)
        if (! lines.next (record.keys[i], record.values[i]))
            return false;
    if (n < 1 || n > count)
    {
        juce::Logger::writeToLog (lines.model.className + ": " + key.toString() + " record " + juce::String (n) + " outside 1.."
                                  + juce::String (count) + ", skipped");
        return false;
    }
    // Records count from 1: with a count of 20, record 20 lands in element 19.
    record.index = n - 1;
    return true;
}

void Gen2Section::readShelf (Lines& lines, const SetupField& key, const SetupField& value, int count, float* hz,
                             float* dB, int* rate)
{
    Record r;
    if (! readRecord (lines, key, value, 3, count, r))
        return;
    takeNumber (r.values[0], hz[r.index]);
    takeNumber (r.values[1], dB[r.index]);
    rate[r.index] = r.values[2].getIntValue();
}

void Gen2Section::readNotch (Lines& lines, const SetupField& value, int count, float* hz, float* dB, float* q,
                             int* rate)
{
    Record r;
    if (! readRecord (lines, SetupField ("Notch"), value, 4, count, r))
        return;
    takeNumber (r.values[0], hz[r.index]);
    takeNumber (r.values[1], dB[r.index]);
    takeNumber (r.values[2], q[r.index]);
    rate[r.index] = r.values[3].getIntValue();
}

bool Gen2Section::readDecimal (const SetupField& text, float& out)
{
    const float v = (float) SetupText::decimalValue (text, true);
    if (! std::isfinite (v))
    {
        juce::Logger::writeToLog ("Gen2: value " + text.toString().quoted() + " is not a finite number, ignored");
        return false;
    }
    out = v;
    return true;
}
