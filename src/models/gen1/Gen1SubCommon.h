#pragma once

#include "network/DeviceModel.h"

#include <functional>
#include <vector>

// What the first-generation subwoofers and the KX monitors (whose frames go
// to their KX subwoofer) share beyond Gen1Common: the notch blocks and line
// loop of their setup-file sections, their display filters, and the cloud
// result, whose notches they take by list position. Stateless.
class Gen1SubCommon
{
public:
    // Reads the lines of a setup-file section after its "Class:" line, handing
    // each to f, up to "Data_End" or the end of the stream. True when
    // "Data_End" was met.
    static bool readSection (DeviceModel& model, juce::InputStream* in,
                             const std::function<void (const juce::String& key, const juce::String& value)>& f);

    // The notch blocks of a section: "Notch:" with the number from 1, then
    // "Frequency:", "Gain:", "Q_Value:" and "SR:".
    static void writeNotchBlocks (DeviceModel& model, juce::OutputStream* out, const float* frequency,
                                  const float* gain, const float* q, const int* rate, int count);

    // The four lines after a "Notch:" header, taken by position whatever their
    // keys: frequency, gain and Q (a decimal comma accepted, single precision),
    // then the "SR:" line, whose value is returned as text.
    static juce::String readNotchBlock (DeviceModel& model, juce::InputStream* in, float& frequency, float& gain,
                                        float& q);

    // The notches as display filters, ids from 0, each at its slot's rate
    // (48 kHz while the unit has not reported one).
    static std::vector<Filter> notchFilters (const float* frequency, const float* gain, const float* q,
                                             const int* rate, int count);

    // The loudspeaker's entry of a cloud result: delay ("delayrel", seconds),
    // level levelOffset - "levelcorrdb", and every "NOTCH" entry of
    // "filter"."sos" into the notch of its list position; entries at or beyond
    // count, and values that are no number, are passed over.
    static void applyCloudResult (DeviceModel& model, const juce::var& result, double levelOffset, float* frequency,
                                  float* gain, float* q, int count);
};
