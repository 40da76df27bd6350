#include "WooferExtensionSection.h"

#include "network/SetupText.h"

#include "Gen2Section.h"
#include "WooferExtensionGen2.h"

#include <cstdio>
#include <limits>

namespace
{
using Model = WooferExtensionGen2;

juce::String number (double v) { return DeviceModel::formatNumber (v); }

juce::String coefficientList (const GFilter& f)
{
    juce::String s;
    for (int i = 0; i < 5; ++i)
    {
        char text[64];
        std::snprintf (text, sizeof (text), "%.15f", (double) f.coeffs[i]);
        s << (i > 0 ? "; " : "") << text;
    }
    return s;
}

// Value forms of the reader.
int wholeNumber (const juce::String& v) { return v.getIntValue(); }
// A decimal value truncated toward zero (a notch's rate).
void takeTruncated (const juce::String& v, int& field)
{
    float d = 0.0f;
    if (Gen2Section::readDecimal (v, d))
        field = (int) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(),
                                    (double) d);
}

// The lines of a block, taken by position whatever their keys. A "Data_End"
// among them means the block was cut short: the section ends there.
struct BlockReader
{
    Model& model;
    juce::InputStream* in;
    bool& finished;

    bool next (juce::String& key, juce::String& value)
    {
        if (finished)
            return false;
        model.readFrom (in, &key, &value);
        if (key == "Data_End")
        {
            finished = true;
            juce::Logger::writeToLog ("Woofer extension section: a block ends early at Data_End");
            return false;
        }
        return true;
    }

    // Reads count value lines into values; false when the section ended first.
    bool values (int count, juce::String* values)
    {
        juce::String key;
        for (int i = 0; i < count; ++i)
            if (! next (key, values[i]))
                return false;
        return true;
    }
};

void rejectBlock (const char* key, int n)
{
    juce::Logger::writeToLog (juce::String ("Woofer extension section: ") + key + " " + juce::String (n)
                              + " does not fit; its lines are skipped");
}

void readShelfBlock (BlockReader& r, int n, float* frequency, float* gain, int* rate, const char* key)
{
    juce::String v[3];
    if (! r.values (3, v))
        return;
    if (n < 1 || n > Model::kShelves)
    {
        rejectBlock (key, n);
        return;
    }
    Gen2Section::takeNumber (v[0], frequency[n - 1]);
    Gen2Section::takeNumber (v[1], gain[n - 1]);
    rate[n - 1] = wholeNumber (v[2]);
}

void readNotchBlock (BlockReader& r, Model& m, int n)
{
    juce::String v[4];
    if (! r.values (4, v))
        return;
    if (n < 1 || n > Model::kNotches)
    {
        rejectBlock ("Notch", n);
        return;
    }
    GFilter& f = m.mainBank.filters[n - 1];
    Gen2Section::takeNumber (v[0], f.fx);
    Gen2Section::takeNumber (v[1], f.db);
    Gen2Section::takeNumber (v[2], f.q);
    takeTruncated (v[3], f.rate);
}

void readCoefficientBlock (BlockReader& r, FilterGroup& group, int k, int lastK, const char* key)
{
    juce::String lineKey, value;
    if (! r.next (lineKey, value))
        return;
    if (k < 1 || k > lastK)
    {
        rejectBlock (key, k);
        return;
    }
    if (lineKey != "COEFF")
        return;

    // Exactly five parts; each one's leading blank is skipped by the parse.
    const juce::StringArray parts = SetupText::splitAt (value, ';');
    if (parts.size() != 5)
        return;

    float c[5];
    for (int i = 0; i < 5; ++i)
        if (! Gen2Section::readDecimal (parts[i], c[i]))
            return;   // the whole filter or nothing
    GFilter& f = group.filters[k - 1];
    f.index = k - 1;
    std::copy (std::begin (c), std::end (c), f.coeffs);
}
} // namespace

void WooferExtensionSection::write (Model& m, juce::OutputStream* out)
{
    m.writeSectionStart (out);
    if (m.deviceId <= 0)
    {
        m.writeSectionEnd (out);
        return;
    }

    m.writeTo (out, "Group_ON:", m.groupOn ? "1" : "0");
    m.writeTo (out, "Level_Sensitivity:", number (m.levelSensitivity));
    m.writeTo (out, "Calibration_Level:", number (m.calibrationLevel));
    m.writeTo (out, "Optional_Gain:", juce::String (m.optionalGain));
    m.writeTo (out, "Time-of-flight_Compensation:", number (m.delay));
    m.writeTo (out, "Video_Delay:", number (m.videoDelay));
    m.writeTo (out, "Group_Sensitivity:", number (m.groupSensitivity));
    m.writeTo (out, "CalibrationGroupID:", juce::String (m.calibrationGroupId));
    m.writeTo (out, "CalibrationStatusFlag:", juce::String (m.calibrationStatusFlag));
    m.writeTo (out, "Input:", juce::String (m.input));
    m.writeTo (out, "CrossoverFrequency(Hz):", juce::String (m.crossoverFrequency));
    m.writeTo (out, "BassExtensionXO(Hz):", juce::String (m.bassExtensionXO));
    m.writeTo (out, "BassExtensionMode:", juce::String (m.bassExtensionMode));
    m.writeTo (out, "RateFlatness:", number (m.qualityFlatness));
    m.writeTo (out, "RateCorrelated:", number (m.qualityCorrelation));
    m.writeTo (out, "PhaseCalibratedWith:", m.phaseCalibratedWith);
    m.writeTo (out, "Input1_AES_EBUChannel:", juce::String (m.aesEbuChannels[0]));

    for (int i = 0; i < Model::kShelves; ++i)
        Gen2Section::writeShelf (m, out, "LP_Shelve:", i + 1, m.lpShelveFrequency[i], m.lpShelveGain[i],
                                 m.lpShelveSR[i]);
    for (int i = 0; i < Model::kShelves; ++i)
        Gen2Section::writeShelf (m, out, "HP_Shelve:", i + 1, m.hpShelveFrequency[i], m.hpShelveGain[i],
                                 m.hpShelveSR[i]);
    for (int n = 0; n < Model::kNotches; ++n)
    {
        const GFilter& f = m.mainBank.filters[n];
        Gen2Section::writeNotch (m, out, n + 1, f.fx, f.db, f.q, f.rate);
    }

    auto coefficients = [&] (const char* key, const FilterGroup& group, int first, int last) {
        for (int k = first; k <= last; ++k)
        {
            m.writeTo (out, key, juce::String (k + 1));
            m.writeTo (out, "COEFF:", coefficientList (group.filters[k]));
        }
    };
    coefficients ("ROOM_FILT:", m.mainBank, Model::kFirstRoomTrim, Model::kLastRoomTrim);
    coefficients ("BW_FILT:", m.bsTrims, 0, Model::kBankTrims - 1);
    coefficients ("FW_FILT:", m.mdTrims, 0, Model::kBankTrims - 1);

    m.writeSectionEnd (out);
}

bool WooferExtensionSection::read (Model& m, juce::InputStream* in)
{
    if (in == nullptr)
        return false;
    bool finished = false;
    BlockReader block { m, in, finished };
    juce::String key, value;

    while (! finished && in->getTotalLength() >= 0 && in->getPosition() < in->getTotalLength())
    {
        m.readFrom (in, &key, &value);

        if (key == "Data_End")
            finished = true;
        else if (key == "GroupDelayCompensation" || key == "SubwooferGroupID")
            continue;   // other families' keys
        else if (m.readSharedKey (key, value))
            continue;   // Serial, levels, delays, group sensitivity, ids, input, Group_ON
        else if (key == "Optional_Gain")
            m.optionalGain = wholeNumber (value);
        else if (key == "CrossoverFrequency(Hz)" || key == "Crossover_Frequency")
            m.crossoverFrequency = wholeNumber (value);
        else if (key == "BassExtensionXO(Hz)")
            m.bassExtensionXO = wholeNumber (value);
        else if (key == "BassExtensionMode")
            m.bassExtensionMode = wholeNumber (value);
        else if (key == "RateFlatness")
            Gen2Section::takeNumber (value, m.qualityFlatness);
        else if (key == "RateCorrelated")
            Gen2Section::takeNumber (value, m.qualityCorrelation);
        else if (key == "PhaseCalibratedWith")
            m.phaseCalibratedWith = value;
        else if (key == "Input1_AES_EBUChannel")
            m.aesEbuChannels[0] = wholeNumber (value);
        else if (key == "LP_Shelve")
            readShelfBlock (block, wholeNumber (value), m.lpShelveFrequency, m.lpShelveGain, m.lpShelveSR, "LP_Shelve");
        else if (key == "HP_Shelve")
            readShelfBlock (block, wholeNumber (value), m.hpShelveFrequency, m.hpShelveGain, m.hpShelveSR, "HP_Shelve");
        else if (key == "Notch")
            readNotchBlock (block, m, wholeNumber (value));
        else if (key == "ROOM_FILT")
            readCoefficientBlock (block, m.mainBank, wholeNumber (value), 19, "ROOM_FILT");
        else if (key == "BW_FILT_DELAY_A")
            Gen2Section::takeNumber (value, m.bsTrims.delayA);
        else if (key == "BW_FILT_DELAY_B")
            Gen2Section::takeNumber (value, m.bsTrims.delayB);
        else if (key == "BW_FILT")
            readCoefficientBlock (block, m.bsTrims, wholeNumber (value), 21, "BW_FILT");
        else if (key == "FW_FILT_DELAY_A")
            Gen2Section::takeNumber (value, m.mdTrims.delayA);
        else if (key == "FW_FILT_DELAY_B")
            Gen2Section::takeNumber (value, m.mdTrims.delayB);
        else if (key == "FW_FILT")
            readCoefficientBlock (block, m.mdTrims, wholeNumber (value), 21, "FW_FILT");
    }
    return finished;
}
