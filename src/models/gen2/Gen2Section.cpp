#include "Gen2Section.h"

#include "network/DeviceModel.h"

#include <cmath>

void Gen2Section::writeShelf (DeviceModel& m, juce::OutputStream* out, const char* key, int n, float hz, float dB,
                              int rate)
{
    m.writeTo (out, key, juce::String (n));
    m.writeTo (out, "Frequency:", DeviceModel::formatNumber (hz));
    m.writeTo (out, "Gain:", DeviceModel::formatNumber (dB));
    m.writeTo (out, "SR:", juce::String (rate));
}

void Gen2Section::writeNotch (DeviceModel& m, juce::OutputStream* out, int n, float hz, float dB, float q, int rate)
{
    m.writeTo (out, "Notch:", juce::String (n));
    m.writeTo (out, "Frequency:", DeviceModel::formatNumber (hz));
    m.writeTo (out, "Gain:", DeviceModel::formatNumber (dB));
    m.writeTo (out, "Q_Value:", DeviceModel::formatNumber (q));
    m.writeTo (out, "SR:", juce::String (rate));
}

bool Gen2Section::readRecord (DeviceModel& m, juce::InputStream* in, const juce::String& key,
                              const juce::String& value, int lineCount, int count, Record& record)
{
    const int n = value.getIntValue();
    juce::String lineKey;
    for (int i = 0; i < lineCount && i < 4; ++i)
        m.readFrom (in, &lineKey, &record.values[i]);
    if (n < 1 || n > count)
    {
        juce::Logger::writeToLog (m.className + ": " + key + " record " + juce::String (n) + " outside 1.."
                                  + juce::String (count) + ", skipped");
        return false;
    }
    record.index = n - 1;
    return true;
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
