#include "Gen1SubCommon.h"

#include "Gen1Common.h"

std::vector<Filter> Gen1SubCommon::notchFilters (const float* frequency, const float* gain, const float* q,
                                                 const int* rate, int count)
{
    std::vector<Filter> list;
    for (int i = 0; i < count; ++i)
        list.push_back (Filter::computed (i, "NOTCH", frequency[i], gain[i], q[i], Gen1Common::displayRate (rate[i])));
    return list;
}

bool Gen1SubCommon::readSection (DeviceModel& model, juce::InputStream* in,
                                 const std::function<void (const juce::String&, const juce::String&)>& f)
{
    if (in == nullptr)
        return false;
    juce::String key, value;
    while (in->getTotalLength() >= 0 && in->getPosition() < in->getTotalLength())
    {
        const auto before = in->getPosition();
        model.readFrom (in, &key, &value);
        if (key == "Data_End")
            return true;
        if (in->getPosition() <= before)
            return false;   // a stream that does not advance would never end
        f (key, value);
    }
    return false;
}

void Gen1SubCommon::writeNotchBlocks (DeviceModel& model, juce::OutputStream* out, const float* frequency,
                                      const float* gain, const float* q, const int* rate, int count)
{
    for (int i = 0; i < count; ++i)
    {
        model.writeTo (out, "Notch:", juce::String (i + 1));
        model.writeTo (out, "Frequency:", DeviceModel::formatNumber (frequency[i]));
        model.writeTo (out, "Gain:", DeviceModel::formatNumber (gain[i]));
        model.writeTo (out, "Q_Value:", DeviceModel::formatNumber (q[i]));
        model.writeTo (out, "SR:", juce::String (rate[i]));
    }
}

juce::String Gen1SubCommon::readNotchBlock (DeviceModel& model, juce::InputStream* in, float& frequency, float& gain,
                                            float& q)
{
    juce::String values[4];
    Gen1Common::readBlockValues (model, in, values, 4);
    frequency = Gen1Common::setupReal (values[0]);
    gain = Gen1Common::setupReal (values[1]);
    q = Gen1Common::setupReal (values[2]);
    return values[3];
}

void Gen1SubCommon::applyCloudResult (DeviceModel& model, const juce::var& result, double levelOffset,
                                      float* frequency, float* gain, float* q, int count)
{
    const auto delay = Gen1Common::resultNumber (result["delayrel"]);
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
    for (int i = 0; i < juce::jmin (sos.size(), count); ++i)
    {
        const juce::var& entry = sos[i];
        if (entry["type"].toString() != "NOTCH")
            continue;
        const auto assign = [&entry] (const char* member, float& field) {
            const auto n = Gen1Common::resultNumber (entry[member]);
            if (n.valid)
                field = n.value;
        };
        assign ("fc", frequency[i]);
        assign ("g", gain[i]);
        assign ("q", q[i]);
    }
}
