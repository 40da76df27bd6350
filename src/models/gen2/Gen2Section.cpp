#include "Gen2Section.h"

#include "network/DeviceModel.h"
#include "network/SetupText.h"

#include <cmath>

bool Gen2Section::Lines::next (juce::String& key, juce::String& value)
{
    if (ended)
        return false;
    model.readFrom (in, &key, &value);
    if (key != "Data_End")
        return true;
    ended = true;
    juce::Logger::writeToLog (model.className + " section: a record ends early at Data_End");
    return false;
}

bool Gen2Section::Lines::values (int count, juce::String* values)
{
    juce::String key;
    for (int i = 0; i < count; ++i)
        if (! next (key, values[i]))
            return false;
    return true;
}

bool Gen2Section::read (DeviceModel& m, juce::InputStream* in,
                        const std::function<void (const juce::String&, const juce::String&, Lines&)>& take)
{
    if (in == nullptr)
        return false;
    Lines lines { m, in };
    juce::String key, value;
    while (! lines.ended && ! SetupText::atEnd (in))
    {
        if (! m.readFrom (in, &key, &value))
            return false;
        if (key == "Data_End")
            return true;
        take (key, value, lines);
    }
    return lines.ended;
}

bool Gen2Section::readRecord (Lines& lines, const juce::String& key, const juce::String& value, int lineCount,
                              int count, Record& record)
{
    const int n = value.getIntValue();
    for (int i = 0; i < lineCount && i < 4; ++i)
        if (! lines.next (record.keys[i], record.values[i]))
            return false;
    if (n < 1 || n > count)
    {
        juce::Logger::writeToLog (lines.model.className + ": " + key + " record " + juce::String (n) + " outside 1.."
                                  + juce::String (count) + ", skipped");
        return false;
    }
    record.index = n - 1;
    return true;
}

void Gen2Section::readShelf (Lines& lines, const juce::String& key, const juce::String& value, int count, float* hz,
                             float* dB, int* rate)
{
    Record r;
    if (! readRecord (lines, key, value, 3, count, r))
        return;
    takeNumber (r.values[0], hz[r.index]);
    takeNumber (r.values[1], dB[r.index]);
    rate[r.index] = r.values[2].getIntValue();
}

void Gen2Section::readNotch (Lines& lines, const juce::String& value, int count, float* hz, float* dB, float* q,
                             int* rate)
{
    Record r;
    if (! readRecord (lines, "Notch", value, 4, count, r))
        return;
    takeNumber (r.values[0], hz[r.index]);
    takeNumber (r.values[1], dB[r.index]);
    takeNumber (r.values[2], q[r.index]);
    rate[r.index] = r.values[3].getIntValue();
}

bool Gen2Section::readDecimal (const juce::String& text, float& out)
{
    const float v = (float) text.replaceCharacter (',', '.').getDoubleValue();
    if (! std::isfinite (v))
    {
        juce::Logger::writeToLog ("Gen2: value " + text.quoted() + " is not a finite number, ignored");
        return false;
    }
    out = v;
    return true;
}
