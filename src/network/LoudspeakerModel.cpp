/*
 * Carries out the setup-file, notch, bypass and backup work that the loudspeaker families share.
 * When a section is read, readLoudspeakerSection takes one line at a time and hands it to the
 * family's callback, which may pull a block's further lines through the same SectionLines; its
 * ended flag tells the outer loop that the section closed inside a block. Sending goes through the
 * virtual setters, whose noStore argument decides whether stored values change.
 */
#include "LoudspeakerModel.h"
#include "network/SetupText.h"

#include <algorithm>

void LoudspeakerModel::setVDCDelay (int ms, bool noStore)
{
    if (! noStore)
        videoDelay = ms;
    setDelay (delay, noStore);
}

double LoudspeakerModel::phaseAsDelayMs (double crossoverHz, double degrees)
{
    if (crossoverHz < 50.0 || degrees == 0.0)
        return 0.0;
    // A negative phase is wrapped by a full turn so the delay stays positive. At 80 Hz, 90 degrees
    // gives 0.25 / 80 s = 3.125 ms, and -90 degrees counts as 270 and gives 9.375 ms.
    const double seconds = degrees > 0.0 ? (degrees / 360.0) * (1.0 / crossoverHz)
                                         : ((degrees + 360.0) / 360.0) / crossoverHz;
    return (double) ((float) seconds * 1000.0f);
}

void LoudspeakerModel::copyNotches (const ConstNotches& from, const Notches& to)
{
    // The target's count rules every copy, so the source arrays must be at least that long;
    // from.count is not consulted.
    std::copy_n (from.frequency, to.count, to.frequency);
    std::copy_n (from.gain, to.count, to.gain);
    std::copy_n (from.q, to.count, to.q);
    if (from.rate != nullptr && to.rate != nullptr)
        std::copy_n (from.rate, to.count, to.rate);
}

bool LoudspeakerModel::SectionLines::next (SetupField& key, SetupField& value)
{
    if (ended)
        return false;
    // Taken before the read, so that a "Class" line can be handed back by its start.
    const auto lineStart = in->getPosition();
    model.readFrom (in, &key, &value);
    if (SetupText::isKey (key, "Class"))
    {
        // The next unit's section begins: this one was cut short.
        ended = true;
        cutByNextSection = true;
        model.endSectionBefore (in, lineStart);
        return false;
    }
    if (! SetupText::isKey (key, "Data_End"))
        return true;
    ended = true;
    juce::Logger::writeToLog (model.className + " section: a block ends early at Data_End");
    return false;
}

bool LoudspeakerModel::SectionLines::values (int count, SetupField* values)
{
    // The keys are dropped. On false, the entries before the failing line are already filled, so
    // the array is only partly valid.
    SetupField key;
    for (int i = 0; i < count; ++i)
        if (! next (key, values[i]))
            return false;
    return true;
}

bool LoudspeakerModel::readLoudspeakerSection (
    juce::InputStream* in, const std::function<void (const SetupField&, const SetupField&, SectionLines&)>& take)
{
    if (in == nullptr)
        return false;
    SectionLines lines { *this, in };
    SetupField key, value;
    // The length is asked once and the position once a line (and once after
    // a block): a section has hundreds of lines.
    const auto total = in->getTotalLength();
    auto position = in->getPosition();
    while (! lines.ended && total >= 0 && position < total)
    {
        const auto before = position;
        if (! readFrom (in, &key, &value))
            return false;
        if (SetupText::isKey (key, "Data_End"))
            return true;
        if (SetupText::isKey (key, "Class"))
        {
            endSectionBefore (in, before);
            return false;
        }
        position = in->getPosition();
        if (position <= before)
            return false;   // a stream that does not move on would never end
        take (key, value, lines);
        if (lines.ended)
            break;
        // The callback may have read a whole block, so the position is asked again; a stale one
        // would put the start of the next line too early.
        position = in->getPosition();
    }
    // Only a "Data_End" met inside a block gives true here; a stream that ran out leaves ended
    // false.
    return lines.ended && ! lines.cutByNextSection;
}

void LoudspeakerModel::writeShelfBlocks (juce::OutputStream* out, const char* key, int count, const float* hz,
                                         const float* dB, const int* rate)
{
    for (int i = 0; i < count; ++i)
    {
        writeInteger (out, key, i + 1);
        writeNumber (out, "Frequency:", hz[i]);
        writeNumber (out, "Gain:", dB[i]);
        writeInteger (out, "SR:", rate[i]);
    }
}

void LoudspeakerModel::writeNotchBlock (juce::OutputStream* out, int n, float hz, float dB, float q, int rate)
{
    writeInteger (out, "Notch:", n);
    writeNumber (out, "Frequency:", hz);
    writeNumber (out, "Gain:", dB);
    writeNumber (out, "Q_Value:", q);
    writeInteger (out, "SR:", rate);
}

void LoudspeakerModel::writeNotchBlocks (juce::OutputStream* out, const ConstNotches& n)
{
    // Unlike copyNotches, this needs a rate array that is not null.
    for (int i = 0; i < n.count; ++i)
        writeNotchBlock (out, i + 1, n.frequency[i], n.gain[i], n.q[i], n.rate[i]);
}

void LoudspeakerModel::backupLevelAndDelay()
{
    savedLevelSensitivity = levelSensitivity;
    savedDelay = delay;
}

void LoudspeakerModel::restoreLevelAndDelay()
{
    levelSensitivity = savedLevelSensitivity;
    delay = savedDelay;
}

void LoudspeakerModel::sendBypassedLevelAndDelay (bool on)
{
    // Set before the setters run, so that they already see the new state.
    bypassed = on;
    setDelay (0.0, true);
    if (on)
    {
        setLevelSensitivity (0.0, true);
        setExtraGain (0.0f, true);
    }
}

void LoudspeakerModel::sendStoredNotches (const Notches& n)
{
    // The array elements themselves are passed, so limits applied by the setter land in the stored
    // values.
    for (int i = 0; i < n.count; ++i)
        setNotch (i, n.frequency[i], n.gain[i], n.q[i], false);
}

void LoudspeakerModel::sendFlatNotches (const Notches& n)
{
    for (int i = 0; i < n.count; ++i)
    {
        // Local copies keep the setter from changing the stored arrays.
        float f = n.frequency[i], flat = 0.0f, q = n.q[i];
        setNotch (i, f, flat, q, true);
    }
}
