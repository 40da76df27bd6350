/*
 * Drives one monitor behind an output of a KX subwoofer: level, delay, notches and test signals go
 * out as frames that name this output. The level, delay and notch setters store unless noStore is
 * set and then send only if canSendToOutput agrees, so settings can be edited without a reachable
 * unit. Reading a setup file or importing a calibration fills the fields, and
 * setLoadAcousticSettings sends them afterwards. The bypassed flag changes what the level and
 * delay setters send, and a notch goes out only once its slot rate is known.
 */
#include "KXMonitorGen1.h"
#include "network/SetupText.h"

#include "Gen1Common.h"
#include "Gen1SubCommon.h"
#include "network/vrkVNetEngine.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kMaxDelayMs = 41.0;
constexpr double kMinLevelDb = -120.0;
// Generator amplitude of a tone at full level, and of the near-silent tone.
constexpr int kToneAmplitude = 666330;
constexpr int kQuietToneAmplitude = 6;
// 2 pi (single precision) / 192000: one Hz as a phase step of the generator.
constexpr double kSinePhaseStep = 3.272492438554764e-5;
} // namespace

KXMonitorGen1::KXMonitorGen1 (const KXMonitorGen1& other, bool full) : LoudspeakerModel (other, full)
{
    className = other.className;
    kxOutput = other.kxOutput;
    // A copy that is not full keeps the notches and filter list it was constructed with; only the
    // name and the output are taken over here.
    if (! full)
        return;
    copyNotches (other.notches(), notches());
    filters = other.filters;
}

KXMonitorGen1::KXMonitorGen1()
{
    className = "KXMonitorGen1";
    // The same list for every model: built once and shared.
    static const auto list = [] {
        auto l = std::make_shared<std::vector<Filter>>();
        for (int id = 1; id <= kNotches; ++id)
            l->push_back (Filter::computed (id, Filter::notchType(), 100.0, 0.0, 1.0, 48000.0));
        // The pointer is to a const list, so one instance cannot alter what the others share.
        return std::shared_ptr<const std::vector<Filter>> (std::move (l));
    }();
    filters = FilterList (list);
}

KXMonitorGen1::~KXMonitorGen1() = default;

bool KXMonitorGen1::canSendToOutput()
{
    // Without an output 1..8 a frame would address no output of the subwoofer.
    return canSend() && kxOutput >= 1 && kxOutput <= kOutputs;
}

juce::String KXMonitorGen1::getSerialString()
{
    // Outputs are paired, the odd one being A: output 3 gives (int) 2.0 = 2 and "2A", output 4
    // gives (int) 2.5 = 2 and "2B".
    const int pair = (int) (kxOutput * 0.5 + 0.5);
    return juce::String (deviceId) + "_KX_" + juce::String (pair) + (kxOutput % 2 != 0 ? "A" : "B");
}

void KXMonitorGen1::setInput (int newInput, bool, bool, bool, bool noStore)
{
    if (! noStore)
        input = newInput;
}

bool KXMonitorGen1::Sweep (float level, int, bool bypass, bool)
{
    if (! canSendToOutput())
        return false;
    // Bypass stays on after the sweep; setLoadAcousticSettings clears it and sends the stored
    // settings again. The delay frame below likewise replaces the unit's delay but not the delay
    // field.
    if (bypass)
        setBypassAcousticSettings (true);
    // 512 samples of delay on the monitor's output for the measurement.
    if (! Gen1Common::sendFrame (*this, { 0x10, 0x0B, outputByte(), 0x00, 0x02, 0x00 }))
        return false;
    Gen1Common::sendFrame (*this, { 0x2D, 0x01 });
    // The volume is pulled down before the generator starts. The level of -120 selects the
    // near-silent tone, which runs while the volume rises to the measurement level and settles for
    // 200 ms, and only then does the sweep replace it. The result is that of the sweep frame
    // alone.
    engine->sendVolume (-130.0f);
    setTestSignal (false, false, false, true, false, false, false, false, false, -120, 80);
    engine->sendVolume (level);
    juce::Thread::sleep (200);
    return setTestSignal (false, false, false, false, true, false, false, false, false, 0, 0);
}

int KXMonitorGen1::getDefaultAES_EBU_Channel (int) { return aesEbuChannels[0]; }

void KXMonitorGen1::setDefaultAES_EBU_Channel (int c1, int, int, int, bool, bool)
{
    aesEbuChannels[0] = c1;
}

void KXMonitorGen1::backupAcousticSettings()
{
    backupLevelAndDelay();
    copyNotches (notches(), backupNotches());
}

void KXMonitorGen1::restoreAcousticSettings()
{
    restoreLevelAndDelay();
    copyNotches (backupNotches(), notches());
}

void KXMonitorGen1::setLoadAcousticSettings()
{
    // Must come before the two setters: while the flag is set, setDelay sends 0 and
    // setLevelSensitivity leaves out the group sensitivity.
    bypassed = false;
    setDelay (delay, false);
    setLevelSensitivity (levelSensitivity, false);
    sendStoredNotches (notches());
}

void KXMonitorGen1::setBypassAcousticSettings (bool on)
{
    sendBypassedLevelAndDelay (on);   // no extra gain here: its setter does nothing
    sendFlatNotches (notches());
}

bool KXMonitorGen1::setTestSignal (bool identify, bool pinkNoise, bool, bool sine, bool sweep, bool, bool, bool, bool,
                                   int level, int frequency)
{
    // Switching the generator off names no output; a signal needs one.
    const bool signal = identify || pinkNoise || sine || sweep;
    if (! (signal ? canSendToOutput() : canSend()))
        return false;
    uint8_t mode = 0;
    // One bit per output: output 3 gives 0x04. The shift is made only for a signal, where
    // canSendToOutput has already proved the output to be in range.
    uint8_t outputs = signal ? (uint8_t) (1 << (kxOutput - 1)) : 0;
    // The first match wins when several flags are set: identify, then sine, pink noise, sweep.
    // With no flag the mode stays 0, so the switch-off frame has the tone layout with an empty
    // output mask.
    if (identify)
        mode = 2;
    else if (sine)
        mode = 0;
    else if (pinkNoise)
        mode = 2;
    else if (sweep)
        mode = 5;

    auto& b = messageBuffer;
    const auto build = [&] {
        Gen1Common::beginFrame (b, rid, { 0x05, mode, 0x40, 0x00, outputs });
        if (mode != 0)
            Gen1Common::put24 (b, Gen1Common::gain24 (juce::jmin (level, 0)));
        else
        {
            // A tone knows only two amplitudes, chosen by the sign of level: -1 is as quiet as
            // -120. The other modes turn level into a gain, capped at 0 dB.
            Gen1Common::put24 (b, level >= 0 ? kToneAmplitude : kQuietToneAmplitude);
            // In 64 bits: the product with 2^23 leaves 32 bits from 256 Hz on.
            Gen1Common::put24 (b, (int64_t) std::trunc ((double) frequency * 8388608.0 * kSinePhaseStep));
        }
        Gen1Common::endFrame (b);
    };
    build();
    bool acknowledged = sendAndAck();
    if (identify)
    {
        // Sent twice; the exchange escaped the first in place, so it is built again.
        build();
        // The second answer replaces the first, so identify succeeds or fails by the repeat.
        acknowledged = sendAndAck();
    }
    return acknowledged;
}

void KXMonitorGen1::setLevelSensitivity (double dB, bool noStore)
{
    if (! noStore)
        levelSensitivity = dB;
    if (! canSendToOutput())
        return;
    // The limits apply to the monitor's own level before the group's share is added, and the field
    // above keeps dB as given. With dB = 3 and a group sensitivity of -5 the unit gets 0 - 5 = -5
    // dB; with dB = -2 and +6 the sum of 4 is cut to 0.
    double level = juce::jlimit (kMinLevelDb, 0.0, dB);
    if (! bypassed)
        level += groupSensitivity;
    // A positive group sensitivity must not lift the gain past full scale: the
    // unit would read 0x800000 and above as a negative gain.
    const float v = (float) juce::jmin (level, 0.0);
    Gen1Common::beginFrame (messageBuffer, rid, { 0x10, 0x0A, outputByte() });
    Gen1Common::put24 (messageBuffer, Gen1Common::gain24 (v));
    Gen1Common::endFrame (messageBuffer);
    sendAndAck();
}

bool KXMonitorGen1::setDelay (double ms, bool noStore)
{
    // The stored delay leaves out videoDelay, which is added only to the value sent. With ms = 30
    // and a videoDelay of 15, 30 is stored and 45 is cut to 41 for the unit.
    if (! noStore)
        delay = juce::jlimit (0.0, kMaxDelayMs, ms);
    if (! canSendToOutput())
        return false;
    float value = bypassed ? 0.0f : (float) (ms + videoDelay);
    value = juce::jlimit (0.0f, (float) kMaxDelayMs, value);
    Gen1Common::beginFrame (messageBuffer, rid, { 0x10, 0x0B, outputByte() });
    Gen1Common::put24 (messageBuffer, Gen1Common::samplesAt48k (value));
    Gen1Common::endFrame (messageBuffer);
    return sendAndAck();
}

// Leaves both pointers untouched, which is why storedDipON can pass null.
bool KXMonitorGen1::ReadDips (int*, double*) { return false; }

bool KXMonitorGen1::storedDipON()
{
    canSend();
    return ReadDips (nullptr, nullptr);
}

void KXMonitorGen1::getNotch (int index, float& frequency, float& gain, float& q)
{
    if (! validNotch (index))
        return;
    // The rate is asked for once and then kept; if it stays 0, the next call asks again. The
    // stored values are returned either way.
    if (canSendToOutput() && notchSR[index] == 0)
        Gen1Common::querySlotRate (*this, 0x8D, notchSlot (index), notchSR[index]);
    Gen1SubCommon::storedNotch (notches(), index, frequency, gain, q);
}

void KXMonitorGen1::setNotch (int index, float& frequency, float& gain, float& q, bool noStore)
{
    // The KX monitor does not limit a notch gain.
    if (! Gen1SubCommon::takeNotch (*this, notches(), index, frequency, gain, q, noStore, false))
        return;
    // takeNotch has already asked for a missing rate, so 0 here means none was obtained. The notch
    // then stays stored, unless noStore was set, and can be sent by a later call.
    if (! canSendToOutput() || notchSR[index] == 0)
        return;
    // Built from the arguments rather than the fields, so a noStore call can try out a notch
    // without changing the stored one.
    if (Gen1Common::buildLatticeNotch (messageBuffer, rid, 0x0D, notchSlot (index), frequency, gain, q,
                                       notchSR[index]))
        sendAndAck();
}

// The part of the 41 ms not used by the monitor's own delay, rounded down: a delay of 10.5 leaves
// 30.
int KXMonitorGen1::getMaximumVDCDelay() { return (int) (kMaxDelayMs - delay); }

void KXMonitorGen1::getSubwooferCrossover (int*) {}
bool KXMonitorGen1::setSubwooferCrossover (int, bool) { return false; }

bool KXMonitorGen1::getGeneratorDelay (double* seconds)
{
    if (seconds != nullptr)
        *seconds = 0.0;
    return true;
}

bool KXMonitorGen1::setStoreAcousticSettings (int, float offset)
{
    if (! canSend())
        return false;
    // The offset goes only to the unit; noStore keeps it out of the field, so repeated calls do
    // not add up. The return value does not tell whether the level frame was acknowledged.
    setLevelSensitivity (levelSensitivity + offset, true);
    return true;
}

// The monitor's settings live in its subwoofer, which stores them itself.
bool KXMonitorGen1::setStoreGroupSettings (int) { return canSend(); }
bool KXMonitorGen1::setFactorySettings (int) { return canSend(); }
bool KXMonitorGen1::bootDSP() { return true; }

bool KXMonitorGen1::setStartupVolume (double) { return false; }

// Any number is taken here and from the setup file; canSendToOutput is what holds back frames for
// an output out of range.
void KXMonitorGen1::setKXOutput (int output) { kxOutput = output; }
int KXMonitorGen1::getKXOutput() { return kxOutput; }

bool KXMonitorGen1::refLevelCalibrationPink (bool on)
{
    // With on false no signal flag is set, so this sends the switch-off frame, which needs no
    // valid output.
    return setTestSignal (false, on, false, false, false, false, false, false, false, 0, 0);
}

std::vector<Filter> KXMonitorGen1::getFilterVector()
{
    return Gen1SubCommon::notchFilters (notches());
}

// ---- setup-file section ----

bool KXMonitorGen1::write (juce::OutputStream* out)
{
    writeSectionStart (out);
    writeInteger (out, "KX_Output:", kxOutput);
    writeLevelKeys (out, nullptr);
    writeGroupKeys (out, false);
    writeInteger (out, "Input1_AES_EBUChannel:", aesEbuChannels[0]);
    writeNotchBlocks (out, notches());
    writeSectionEnd (out);
    return true;
}

bool KXMonitorGen1::read (juce::InputStream* in)
{
    // A section cut off before its end marker is not a complete monitor: false.
    return readLoudspeakerSection (in, [this] (const SetupField& key, const SetupField& value,
                                               SectionLines& lines) {
        // The shared keys are tried first; a key that matches none of the names below either is
        // ignored.
        if (readLoudspeakerKey (key, value, false))
            return;
        if (SetupText::isKey (key, "KX_Output"))
            kxOutput = value.getIntValue();
        else if (SetupText::isKey (key, "Input1_AES_EBUChannel"))
            aesEbuChannels[0] = value.getIntValue();
        else if (SetupText::isKey (key, "Notch"))   // the slot rate is asked for again before the notch is sent
            Gen1Common::readNotchBlock (lines, value, notches(), false);
    });
}

// ---- calibration import ----

bool KXMonitorGen1::SetTuneFitValues (juce::InputStream* in)
{
    forEachTunefitLine (in, [this] (const juce::String& key, const juce::String& value) {
        const auto n = Gen1Common::resultNumber (value);
        if (! n.valid)
            return;
        int number = 0;
        auto field = Gen1Common::Field::frequency;
        if (SetupText::isKey (key, "[Time_of_Flight_s]"))
            delay = (double) n.value * 1000.0;
        else if (SetupText::isKey (key, "[Level_dB]"))
            levelSensitivity = n.value;
        else if (Gen1Common::notchKey (key, number, field) && (number == 1 || number == 3))
        {
            // The monitor's second notch takes the result's third.
            const int index = number == 1 ? 0 : 1;
            // The field named in the key picks the array, so each line changes one value and a
            // notch described only in part keeps its other values.
            float* target = field == Gen1Common::Field::frequency ? notchFrequency
                            : field == Gen1Common::Field::gain    ? notchGain
                                                                  : notchQ;
            target[index] = n.value;
        }
    });
    // The flag is set even if no line held a usable number. The return value is false in both
    // imports, so it cannot serve as a success check.
    calibrationStatusFlag = 1;
    return false;
}

bool KXMonitorGen1::SetTuneFit2Values (const juce::var& result)
{
    // With an offset of 0 the correction is negated: a "levelcorrdb" of 4.5 stores -4.5, whereas
    // [Level_dB] above is stored with its sign unchanged.
    Gen1SubCommon::applyCloudResult (*this, result, 0.0, notches());
    calibrationStatusFlag = 3;
    return false;
}
