/*
 * Works on notch arrays that belong to the calling model, reached through the Notches views, so a
 * write lands directly in that model's fields. A model's setNotch runs takeNotch first and then
 * builds and sends the frame itself. A cloud result is written into the fields without range
 * limits and without sending anything.
 */
#include "Gen1SubCommon.h"

#include "Gen1Common.h"

std::vector<Filter> Gen1SubCommon::notchFilters (const ConstNotches& n)
{
    std::vector<Filter> list;
    for (int i = 0; i < n.count; ++i)
        list.push_back (Filter::computed (i, "NOTCH", n.frequency[i], n.gain[i], n.q[i],
                                          Gen1Common::displayRate (n.rate[i])));
    return list;
}

bool Gen1SubCommon::takeNotch (DeviceModel& model, const Notches& n, int index, float frequency, float& gain,
                               float q, bool noStore, bool limitGain)
{
    if (! n.valid (index) || ! (q > 0.0f))
        return false;
    if (limitGain && gain > 0.0f)
        gain = 0.0f;
    if (n.rate[index] == 0)
    {
        // The stored notch is read into locals so that it cannot replace the caller's new values;
        // the call is made only for the slot rate it fills in.
        float f, g, qq;
        model.getNotch (index, f, g, qq);
    }
    if (! noStore)
    {
        n.frequency[index] = frequency;
        n.gain[index] = gain;
        n.q[index] = q;
    }
    return true;
}

void Gen1SubCommon::storedNotch (const ConstNotches& n, int index, float& frequency, float& gain, float& q)
{
    frequency = n.frequency[index];
    gain = n.gain[index];
    q = n.q[index];
}

void Gen1SubCommon::applyCloudResult (DeviceModel& model, const juce::var& result, double levelOffset,
                                      const Notches& n)
{
    const auto delay = Gen1Common::resultNumber (result["delayrel"]);
    // Seconds become milliseconds: 0.0025 gives 2.5.
    if (delay.valid)
        model.delay = (double) delay.value * 1000.0;
    const auto correction = Gen1Common::resultNumber (result["levelcorrdb"]);
    if (correction.valid)
        model.levelSensitivity = levelOffset - (double) correction.value;

    const juce::var sos = result["filter"]["sos"];
    if (! sos.isArray())
        return;
    // The notch is chosen by the entry's place in the list, not by how many
    // notches came before it.
    for (int i = 0; i < juce::jmin (sos.size(), n.count); ++i)
    {
        // With another type at position 0 and a NOTCH at position 1, notch 1 is filled and notch 0
        // keeps its values.
        const juce::var& entry = sos[i];
        if (entry["type"].toString() != "NOTCH")
            continue;
        const auto assign = [&entry] (const char* member, float& field) {
            const auto number = Gen1Common::resultNumber (entry[member]);
            if (number.valid)
                field = number.value;
        };
        assign ("fc", n.frequency[i]);
        assign ("g", n.gain[i]);
        assign ("q", n.q[i]);
    }
}
