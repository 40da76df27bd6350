#include "Gen1SubCommon.h"

#include "Gen1Common.h"

bool Gen1SubCommon::sendFrame (DeviceModel& model, std::initializer_list<uint8_t> bytes)
{
    Gen1Common::beginFrame (model.messageBuffer, model.rid, bytes);
    Gen1Common::endFrame (model.messageBuffer);
    return model.sendAndAck();
}

float Gen1SubCommon::decimal (const juce::String& value)
{
    return (float) value.replaceCharacter (',', '.').getDoubleValue();
}

juce::String Gen1SubCommon::readNotchBlock (DeviceModel& model, juce::InputStream* in, float& frequency, float& gain,
                                            float& q)
{
    juce::String key, value;
    model.readFrom (in, &key, &value);
    frequency = decimal (value);
    model.readFrom (in, &key, &value);
    gain = decimal (value);
    model.readFrom (in, &key, &value);
    q = decimal (value);
    model.readFrom (in, &key, &value);
    return value;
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
