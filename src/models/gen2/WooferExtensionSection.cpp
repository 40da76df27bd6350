#include "WooferExtensionSection.h"

#include "WooferExtensionGen2.h"

#include <cmath>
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
float decimal (const juce::String& v) { return (float) v.replaceCharacter (',', '.').getDoubleValue(); }

int truncatedDecimal (const juce::String& v)
{
    const double d = (double) decimal (v);
    if (! std::isfinite (d))
        return 0;
    return (int) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(), d);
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
    frequency[n - 1] = decimal (v[0]);
    gain[n - 1] = decimal (v[1]);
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
    f.fx = decimal (v[0]);
    f.db = decimal (v[1]);
    f.q = decimal (v[2]);
    f.rate = truncatedDecimal (v[3]);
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
    juce::StringArray parts;
    int start = 0;
    for (int i = 0; i <= value.length(); ++i)
        if (i == value.length() || value[i] == ';')
        {
            parts.add (value.substring (start, i));
            start = i + 1;
        }
    if (parts.size() != 5)
        return;

    float c[5];
    for (int i = 0; i < 5; ++i)
    {
        c[i] = decimal (parts[i].trimStart());
        if (! std::isfinite (c[i]))
        {
            juce::Logger::writeToLog (juce::String ("Woofer extension section: ") + key + " " + juce::String (k)
                                      + " has a coefficient that is not finite; skipped");
            return;
        }
    }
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

    auto shelf = [&] (const char* key, int i, const float* frequency, const float* gain, const int* rate) {
        m.writeTo (out, key, juce::String (i + 1));
        m.writeTo (out, "Frequency:", number (frequency[i]));
        m.writeTo (out, "Gain:", number (gain[i]));
        m.writeTo (out, "SR:", juce::String (rate[i]));
    };
    for (int i = 0; i < Model::kShelves; ++i)
        shelf ("LP_Shelve:", i, m.lpShelveFrequency, m.lpShelveGain, m.lpShelveSR);
    for (int i = 0; i < Model::kShelves; ++i)
        shelf ("HP_Shelve:", i, m.hpShelveFrequency, m.hpShelveGain, m.hpShelveSR);

    for (int n = 0; n < Model::kNotches; ++n)
    {
        const GFilter& f = m.mainBank.filters[n];
        m.writeTo (out, "Notch:", juce::String (n + 1));
        m.writeTo (out, "Frequency:", number (f.fx));
        m.writeTo (out, "Gain:", number (f.db));
        m.writeTo (out, "Q_Value:", number (f.q));
        m.writeTo (out, "SR:", juce::String (f.rate));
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
            m.qualityFlatness = decimal (value);
        else if (key == "RateCorrelated")
            m.qualityCorrelation = decimal (value);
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
            m.bsTrims.delayA = decimal (value);
        else if (key == "BW_FILT_DELAY_B")
            m.bsTrims.delayB = decimal (value);
        else if (key == "BW_FILT")
            readCoefficientBlock (block, m.bsTrims, wholeNumber (value), 21, "BW_FILT");
        else if (key == "FW_FILT_DELAY_A")
            m.mdTrims.delayA = decimal (value);
        else if (key == "FW_FILT_DELAY_B")
            m.mdTrims.delayB = decimal (value);
        else if (key == "FW_FILT")
            readCoefficientBlock (block, m.mdTrims, wholeNumber (value), 21, "FW_FILT");
    }
    return finished;
}
