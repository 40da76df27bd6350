#pragma once

#include "network/LoudspeakerModel.h"

#include <vector>

// What the first-generation subwoofers and the KX monitors (whose frames go
// to their KX subwoofer) share beyond Gen1Common: the notch setter and getter
// steps, their display filters, and the cloud result, whose notches they take
// by list position. Stateless.
class Gen1SubCommon
{
public:
    using Notches = LoudspeakerModel::Notches;
    using ConstNotches = LoudspeakerModel::ConstNotches;

    // The first steps of setNotch: false, nothing stored, for an index
    // outside the notches or a Q not above 0 (no filter behind it); a
    // positive gain becomes 0 when limitGain (written back); a slot rate not
    // known yet is asked for through the model's getNotch; the notch is
    // stored unless noStore. True when the caller goes on to send it.
    static bool takeNotch (DeviceModel& model, const Notches& n, int index, float frequency, float& gain, float q,
                           bool noStore, bool limitGain);
    // The stored notch index into frequency, gain and q.
    static void storedNotch (const ConstNotches& n, int index, float& frequency, float& gain, float& q);

    // The notches as display filters, ids from 0, each at its slot's rate
    // (48 kHz while the unit has not reported one).
    static std::vector<Filter> notchFilters (const ConstNotches& n);

    // The loudspeaker's entry of a cloud result: delay ("delayrel", seconds),
    // level levelOffset - "levelcorrdb", and every "NOTCH" entry of
    // "filter"."sos" into the notch of its list position; entries at or beyond
    // the notches, and values that are no number, are passed over.
    static void applyCloudResult (DeviceModel& model, const juce::var& result, double levelOffset, const Notches& n);
};
