/*
 * Keeps the settings of one first-generation monitor and sends them to its unit, with the
 * differences between models taken from `traits`. A setter stores its value unless noStore is set,
 * then sends it if the model can send, so settings made without a unit are kept for later. Filters
 * also need the slot's sample rate, asked for on demand and cached, with 0 meaning unknown.
 * Bypass, sweeps and factory reset send temporary values with noStore, and setLoadAcousticSettings
 * sends the stored ones again. The setup-file and calibration readers only fill the stored fields.
 * Frames share one messageBuffer, so a reply must be read before the next send.
 */
#include "Gen1Monitor.h"
#include "network/SetupText.h"

#include "Gen1Common.h"
#include "network/vkMessageFormat.h"
#include "network/vrkVNetEngine.h"

#include <algorithm>
#include <cmath>

namespace
{
// The two query codes are the sub-commands that write a shelf (0x06) and a notch (0x07) with the
// top bit set.
constexpr uint8_t kShelfRateQuery = 0x86;
constexpr uint8_t kNotchRateQuery = 0x87;
constexpr uint8_t kLatticeNotch = 0x07;
// High shelves use slots 0x81 and up, low shelves 1 and up, so the index alone does not name a
// slot.
constexpr uint8_t kHighShelfSlot = 0x81;
constexpr double kDefaultGeneratorDelay = 0.01521;   // s
constexpr int kInputZeroPauseMs = 60;
constexpr int kSweepPauseMs = 200;
constexpr int kFactoryPauseMs = 100;

} // namespace

Gen1Monitor::Gen1Monitor (const char* name, const Traits& t) : traits (t)
{
    className = name;
}

Gen1Monitor::Gen1Monitor (const Gen1Monitor& other, bool full) : LoudspeakerModel (other, full), traits (other.traits)
{
    className = other.className;
    crossoverFrequency = other.crossoverFrequency;
    // The short copy carries only the crossover beyond what the base class takes. A full copy adds
    // the filters and their slot rates, so the copy need not ask the unit for rates already known.
    if (! full)
        return;
    std::copy (std::begin (other.lpShelveFrequency), std::end (other.lpShelveFrequency), lpShelveFrequency);
    std::copy (std::begin (other.lpShelveGain), std::end (other.lpShelveGain), lpShelveGain);
    std::copy (std::begin (other.lpShelveSR), std::end (other.lpShelveSR), lpShelveSR);
    std::copy (std::begin (other.hpShelveFrequency), std::end (other.hpShelveFrequency), hpShelveFrequency);
    std::copy (std::begin (other.hpShelveGain), std::end (other.hpShelveGain), hpShelveGain);
    std::copy (std::begin (other.hpShelveSR), std::end (other.hpShelveSR), hpShelveSR);
    std::copy (std::begin (other.notchFrequency), std::end (other.notchFrequency), notchFrequency);
    std::copy (std::begin (other.notchGain), std::end (other.notchGain), notchGain);
    std::copy (std::begin (other.notchQ), std::end (other.notchQ), notchQ);
    std::copy (std::begin (other.notchSR), std::end (other.notchSR), notchSR);
}

// ---- inputs ----

void Gen1Monitor::setInput (int code, bool, bool, bool send, bool noStore)
{
    // Stored even when nothing can be sent. With noStore a sweep can switch the input away without
    // losing the user's choice.
    if (! noStore)
        input = code;
    if (! canSend() || ! send)
        return;

    // Bit 0 digital channel A, bit 1 channel B, bit 2 analog.
    uint8_t first = 0x01, second = 0x00;
    // Codes 1 to 3 are digital channel combinations and go out as they are; 4 is analog and
    // changes the first byte instead.
    switch (code)
    {
        case 1: second = 0x01; break;
        case 2: second = 0x02; break;
        case 3: second = 0x03; break;
        case 4: first = 0x00; second = 0x01; break;
        default: break;   // 0 and unknown codes: digital, no channel
    }

    // Input 0 is switched under muted pink noise, then the generator is
    // released in two steps.
    const bool quietSwitch = code == 0;
    if (quietSwitch)
        setTestSignal (false, true, false, false, false, false, true, true, true, 0, 0);
    // Sent after the noise call, because both use the model's one message buffer.
    const bool acknowledged = Gen1Common::sendFrame (*this, { 0x0D, first, second });
    // The generator is released only after the unit has acknowledged the input frame. The pause
    // between the two steps blocks the calling thread for 60 ms.
    if (quietSwitch && acknowledged)
    {
        setTestSignal (false, false, false, false, false, true, true, true, true, 0, 0);
        juce::Thread::sleep (kInputZeroPauseMs);
        setTestSignal (false, false, false, false, false, true, false, false, false, 0, 0);
    }
}

// The argument is ignored: one channel is kept for the whole unit.
int Gen1Monitor::getDefaultAES_EBU_Channel (int) { return aesEbuChannels[0]; }

void Gen1Monitor::setDefaultAES_EBU_Channel (int c1, int, int, int, bool, bool)
{
    // The channel reaches these units only through the input code.
    aesEbuChannels[0] = c1;
}

// ---- test generator ----

bool Gen1Monitor::setTestSignal (bool s1, bool s2, bool, bool s4, bool s5, bool s6, bool s7, bool s8, bool s9,
                                 int, int frequency)
{
    if (! canSend())
        return false;

    // With no flag set this is a request for silence. The short off frame is tried first; if it is
    // not acknowledged, the full generator frame goes out with every flag off.
    if (! (s1 || s2 || s4 || s5 || s6 || s7 || s8 || s9))
    {
        if (Gen1Common::sendFrame (*this, { 0x05, 0x00, 0x00, 0x00, 0x00 }))
            return true;
        TestSignals::setGeneration1 (&messageBuffer, rid, false, false, false, false, false, false, false, false, 0);
        return sendAndAck();
    }

    if (s1)
        setExtraGain (0.0f, true);   // the locating noise plays without the optional gain
    // Asked again because the gain call above comes between the first check and this frame.
    if (! canSend())
        return false;
    TestSignals::setGeneration1 (&messageBuffer, rid, s1, s2, s4, s5, s6, s7, s8, s9, frequency);
    return sendAndAck();
}

bool Gen1Monitor::refLevelCalibrationPink (bool on)
{
    // The level is sent 8 dB lower without being stored, before the noise starts: a stored -2 goes
    // out as -10. Switching off sends the stored level again, and the generator call with no flag
    // set then silences the noise.
    setLevelSensitivity (levelSensitivity - (on ? 8.0 : 0.0), true);
    return setTestSignal (false, on, false, false, false, false, false, false, false, 0, 0);
}

// True means only that the model could send at the start; the replies to the single steps are not
// checked. The unit is left in its measuring state, and setLoadAcousticSettings brings the stored
// settings back.
bool Gen1Monitor::Sweep (float level, int, bool bypass, bool setMeasurementSwitch)
{
    if (! canSend())
        return false;
    if (bypass)
        setBypassAcousticSettings (true);
    if (setMeasurementSwitch)
        Gen1Common::sendFrame (*this, { 0x3D, 0x00, 0x01 });

    double unusedDelay = 0.0;
    getGeneratorDelay (&unusedDelay);
    Gen1Common::sendFrame (*this, { 0x2B, 0x0C });

    // The volume goes down before the input is switched and comes back only after the pause, since
    // setInput runs the generator while it switches to input 0.
    engine->sendVolume (-130.0f);
    // The last argument is noStore, so the user's input code survives the sweep.
    setInput (0, false, false, true, true);
    setInput (0, false, false, true, true);
    juce::Thread::sleep (kSweepPauseMs);
    engine->sendVolume (level);
    setTestSignal (false, false, false, false, true, false, false, false, false, 0, 0);

    if (traits.optionalGainStage)
    {
        Gen1Common::sendFrame (*this, { 0x2B, 0x05 });
        setSubwooferCrossover (crossoverFrequency, true);
    }
    return true;
}

bool Gen1Monitor::getGeneratorDelay (double* seconds)
{
    // Stays in force when the model cannot send, so the caller gets a usable delay without a unit.
    double result = kDefaultGeneratorDelay;
    if (canSend())
    {
        if (Gen1Common::sendFrame (*this, { 0x10, 0x82, 0x84 }))
        {
            const int microseconds = Gen1Common::reply24 (messageBuffer, 2);
            // Replies below 15210 microseconds, including the 0 that reply24 gives for a short
            // reply, are replaced by the default of 0.01521 s. A reply of 20000 becomes 0.02 s.
            result = microseconds < 15210 ? kDefaultGeneratorDelay : microseconds / 1000000.0;
        }
        else
        {
            // Without an acknowledgement the raw reply bytes are looked at directly: two
            // particular values mean no delay at all, anything else the default.
            const auto& rx = messageBuffer.rx.data;
            result = (rx[2] == 0x10 || rx[3] == 0x11) ? 0.0 : kDefaultGeneratorDelay;
        }
    }
    if (seconds != nullptr)
        *seconds = result;
    // True in every case, so a caller cannot tell a measured delay from the default.
    return true;
}

// ---- DIP switches ----

bool Gen1Monitor::ReadDips (int* switches, double* level)
{
    if (! Gen1Common::sendFrame (*this, { 0x17, 0x04 }))
        return false;
    const auto& rx = messageBuffer.rx;
    // The switch bytes sit at 2..5, so six bytes are needed before the three that close the frame.
    if (rx.length - 3 < 6)
        return false;   // acknowledged without the four switch bytes

    if (switches != nullptr)
        for (int i = 0; i < 4; ++i)
            switches[i] = rx.data[2 + i];
    // Models with the optional gain stage leave `level` as the caller set it.
    if (level != nullptr && ! traits.optionalGainStage)
    {
        // The level comes from the third and fourth switch bytes. The added offset keeps the
        // logarithm's argument above zero: both bytes 0 give about -12 dB, 96 and 0 give about 0
        // dB.
        const float linear = (65536.0f * rx.data[4] + 256.0f * rx.data[5] + 2096896.0f) / 8388607.0f;
        *level = (double) (20.0f * std::log10 (linear));
    }
    return true;
}

// An unreadable switch (-1) counts as off here; use readStoredDip to tell the two apart.
bool Gen1Monitor::storedDipON() { return readStoredDip() == 1; }

// Bit 0 of the first switch byte as 1 or 0, or -1 when the unit could not be read.
int Gen1Monitor::readStoredDip()
{
    int switches[4] {};
    double level = 0.0;
    if (! canSend() || ! ReadDips (switches, &level))
        return -1;
    return (switches[0] & 1) != 0 ? 1 : 0;
}

// ---- storing, factory reset, start ----

bool Gen1Monitor::setStoreAcousticSettings (int, float offset)
{
    if (! canSend())
        return false;
    // The offset is part of what is sent but not of the model's own level. It goes out before the
    // closing frame, so the unit already has it when that frame arrives.
    setLevelSensitivity (levelSensitivity + offset, true);
    return Gen1Common::sendFrame (*this, { 0x15, 0x17, 0x02 });
}

bool Gen1Monitor::setStoreGroupSettings (int)
{
    return Gen1Common::sendFrame (*this, { 0x15, 0x17, 0x02 });
}

bool Gen1Monitor::setFactorySettings (int)
{
    if (! canSend())
        return false;
    // Sends level and delay in their normal, not bypassed, form and every filter flat, without
    // changing the stored values.
    setBypassAcousticSettings (false);
    // The same command as setStartupVolume, with a value just under full scale, about -0.07 dB.
    Gen1Common::sendFrame (*this, { 0x10, 0x01, 0x05, 0x7F, 0x00, 0x00 });

    if (! traits.threeWay)
    {
        // On these models the closing frame goes first and the crossover follows after a pause.
        // Three-way models, below, send the crossover of 1 before it.
        Gen1Common::sendFrame (*this, { 0x15, 0x17, 0x02 });
        juce::Thread::sleep (kFactoryPauseMs);
        if (! setSubwooferCrossover (1, true))
            return false;
        // The 1 was sent with noStore, so the model still holds its own crossover and can send it
        // again.
        setSubwooferCrossover (crossoverFrequency, true);
        return true;
    }

    if (traits.optionalGainStage && canSend())
    {
        RSM::setRSMDelayGen1 (&messageBuffer, rid, 0, 0);
        sendAndAck();
        // Each frame gets its own check, since the exchange before it may have changed whether the
        // model can send.
        if (canSend())
        {
            ExtraGain::set24bit (&messageBuffer, rid, 0.0f);
            sendAndAck();
        }
    }
    setSubwooferCrossover (1, true);
    if (! Gen1Common::sendFrame (*this, { 0x15, 0x17, 0x02 }))
        return false;
    setSubwooferCrossover (crossoverFrequency, true);
    return true;
}

bool Gen1Monitor::bootDSP()
{
    if (! canSend())
        return false;
    Gen1Common::sendFrame (*this, { 0x17, 0x01 });
    if (canSend())
    {
        NetSettings::setLocationGen1 (&messageBuffer, rid);
        sendAndAck();
    }
    // True once the start was attempted, whether or not the unit acknowledged. The same two frames
    // open setLoadAcousticSettings.
    return true;
}

bool Gen1Monitor::setStartupVolume (double dB)
{
    startupVolume = dB;
    if (! canSend())
        return false;
    // Above 0 dB the gain would pass the 24-bit full scale: +6 dB is nearly twice that, and its
    // top bit would make it read as negative.
    if (dB > 0.0)
    {
        startupVolume = 0.0;
        dB = 0.0;
    }
    Gen1Common::beginFrame (messageBuffer, rid, { 0x10, 0x01, 0x05 });
    // -20 dB is a factor of 0.1, which gives 838860 and the bytes 0C CC CC.
    Gen1Common::put24 (messageBuffer, Gen1Common::gain24 (dB));
    Gen1Common::endFrame (messageBuffer);
    return sendAndAck();
}

// ---- level and delay ----

void Gen1Monitor::setLevelSensitivity (double dB, bool noStore)
{
    if (! noStore)
        levelSensitivity = dB;
    if (! canSend())
        return;
    // The group level is added only on the way out, so the stored level stays the monitor's own.
    // With -3 stored and a group level of -2 the unit gets -5, or -3 while bypassed.
    const double level = bypassed ? dB : dB + groupSensitivity;
    Sensitivity::set24bit (&messageBuffer, rid, (float) level, false);
    sendAndAck();
}

bool Gen1Monitor::setDelay (double ms, bool noStore)
{
    // The stored delay excludes the video delay; the sum of the two is limited separately below.
    if (! noStore)
        delay = juce::jlimit (0.0, kMaxDelayMs, ms);
    if (! canSend())
        return false;
    // The argument, not the limited stored value, goes out with the video delay.
    const float value = bypassed ? 0.0f : juce::jlimit (0.0f, (float) kMaxDelayMs, (float) (ms + videoDelay));
    gDelay::set24bit (&messageBuffer, rid, value, 0);
    return sendAndAck();
}

// What the stored delay leaves free for the video delay. The cast drops the fraction, so the sum
// stays within the maximum.
int Gen1Monitor::getMaximumVDCDelay() { return (int) (kMaxDelayMs - delay); }

// ---- crossover ----

void Gen1Monitor::getSubwooferCrossover (int* hz)
{
    if (hz != nullptr)
        *hz = crossoverFrequency;
}

bool Gen1Monitor::setSubwooferCrossover (int hz, bool noStore)
{
    // The limit below applies to the byte alone: a stored 300 stays 300 while 255 is sent.
    if (! noStore)
        crossoverFrequency = hz;
    // One byte of hertz: a larger value (a setup file may hold one) is sent
    // as the largest the byte holds, never wrapped to a low crossover.
    return Gen1Common::sendFrame (*this, { 0x3B, 0x00, (uint8_t) juce::jlimit (0, 255, hz) });
}

// ---- shelves ----

void Gen1Monitor::getLoShelve (int index, float& frequency, float& gain)
{
    // An index the model does not have leaves the caller's variables unchanged.
    if (! validShelf (index))
        return;
    // Three-way models ask only until a rate is known, the others on every read. A failed query
    // leaves the cached rate as it was.
    if (! traits.threeWay || lpShelveSR[index] == 0)
        Gen1Common::querySlotRate (*this, kShelfRateQuery, (uint8_t) (index + 1), lpShelveSR[index]);
    frequency = lpShelveFrequency[index];
    gain = lpShelveGain[index];
}

void Gen1Monitor::setLoShelve (int index, float& frequency, float& gain, bool noStore)
{
    if (! validShelf (index))
        return;
    // Scratch variables, because getLoShelve writes the stored values into its arguments and would
    // overwrite the new ones the caller passed.
    float f = 0.0f, g = 0.0f;
    if (lpShelveSR[index] == 0)
        getLoShelve (index, f, g);
    if (! traits.threeWay)
        getLoShelve (index, f, g);   // the two-way model asks on every change

    // Low shelves only cut. The limit is written back through the reference, so the caller sees
    // the gain in use.
    gain = std::min (gain, 0.0f);
    if (! noStore)
    {
        lpShelveFrequency[index] = frequency;
        lpShelveGain[index] = gain;
    }
    // With the rate still unknown the coefficients cannot be computed. The values stay stored, and
    // a later call asks again.
    if (! canSend() || lpShelveSR[index] == 0)
        return;
    if (Gen1Common::buildShelf (messageBuffer, rid, (uint8_t) (index + 1), frequency, gain, lpShelveSR[index]))
        sendAndAck();
}

void Gen1Monitor::getHiShelve (int index, float& frequency, float& gain)
{
    if (! validShelf (index))
        return;
    // Once known, a high shelf's rate is not asked for again on any model, unlike a low shelf's.
    if (hpShelveSR[index] == 0)
        Gen1Common::querySlotRate (*this, kShelfRateQuery, (uint8_t) (kHighShelfSlot + index), hpShelveSR[index]);
    frequency = hpShelveFrequency[index];
    gain = hpShelveGain[index];
}

void Gen1Monitor::setHiShelve (int index, float& frequency, float& gain, bool noStore)
{
    if (! validShelf (index))
        return;
    float f = 0.0f, g = 0.0f;
    if (hpShelveSR[index] == 0)
        getHiShelve (index, f, g);

    // The first high shelf may boost by up to 3 dB, the others only cut: +5 dB becomes 3 at index
    // 0 and 0 at index 1.
    gain = std::min (gain, index == 0 ? 3.0f : 0.0f);
    if (! noStore)
    {
        hpShelveFrequency[index] = frequency;
        hpShelveGain[index] = gain;
    }
    if (! canSend() || hpShelveSR[index] == 0)
        return;
    if (Gen1Common::buildShelf (messageBuffer, rid, (uint8_t) (kHighShelfSlot + index), frequency, gain,
                                hpShelveSR[index]))
        sendAndAck();
}

// ---- notches ----

void Gen1Monitor::getNotch (int index, float& frequency, float& gain, float& q)
{
    if (! validNotch (index))
        return;
    if (notchSR[index] == 0)
        Gen1Common::querySlotRate (*this, kNotchRateQuery, (uint8_t) (index + 1), notchSR[index]);
    frequency = notchFrequency[index];
    gain = notchGain[index];
    q = notchQ[index];
}

void Gen1Monitor::setNotch (int index, float& frequency, float& gain, float& q, bool noStore)
{
    if (! validNotch (index))
        return;
    if (notchSR[index] == 0)
    {
        float f = 0.0f, g = 0.0f, scratchQ = 0.0f;
        getNotch (index, f, g, scratchQ);
    }

    gain = std::min (gain, 0.0f);
    // Q ends up above 0 and at most 30: 45 becomes 30, while 0 and negative values become 0.1.
    if (q > 30.0f)
        q = 30.0f;
    else if (q <= 0.0f)
        q = 0.1f;
    if (! noStore)
    {
        notchFrequency[index] = frequency;
        notchGain[index] = gain;
        notchQ[index] = q;
    }
    if (! canSend() || notchSR[index] == 0)
        return;
    // A notch refused here for its frequency, Q and rate is logged and not sent, but stays stored.
    if (Gen1Common::buildLatticeNotch (messageBuffer, rid, kLatticeNotch, (uint8_t) (index + 1), frequency, gain, q,
                                       notchSR[index]))
        sendAndAck();
}

// ---- backup, reload, bypass ----

void Gen1Monitor::backupAcousticSettings() { copyBackup (true); }

// Changes the model only; the unit gets the restored values when setLoadAcousticSettings sends
// them.
void Gen1Monitor::restoreAcousticSettings() { copyBackup (false); }

// Not part of the backup: calibration level, video delay, input, AES/EBU
// channel and the slot-rate caches.
void Gen1Monitor::copyBackup (bool save)
{
    // One list serves both directions, so a field added here is both saved and restored. Each
    // array is handed over whole.
    auto copy = [save] (auto& live, auto& saved) { keepOrRestore (save, live, saved); };
    copy (levelSensitivity, savedLevelSensitivity);
    copy (delay, savedDelay);
    copy (crossoverFrequency, backupCrossoverFrequency);
    copy (optionalGain, backupOptionalGain);
    copy (lpShelveFrequency, backupLpShelveFrequency);
    copy (lpShelveGain, backupLpShelveGain);
    copy (hpShelveFrequency, backupHpShelveFrequency);
    copy (hpShelveGain, backupHpShelveGain);
    copy (notchFrequency, backupNotchFrequency);
    copy (notchGain, backupNotchGain);
    copy (notchQ, backupNotchQ);
}

void Gen1Monitor::setLoadAcousticSettings()
{
    // Cleared first, because the level and delay setters look at it: left set, they would omit the
    // group level and send a delay of 0.
    bypassed = false;
    if (canSend())
    {
        Gen1Common::sendFrame (*this, { 0x17, 0x01 });
        if (canSend())
        {
            NetSettings::setLocationGen1 (&messageBuffer, rid);
            sendAndAck();
        }
    }

    // Each setter applies its limits to the stored value in place.
    setDelay (delay, false);
    setLevelSensitivity (levelSensitivity, false);
    if (traits.optionalGainStage)
        setExtraGain ((float) optionalGain, false);
    // The stored elements themselves are passed as the setter's in-out arguments, so a gain read
    // from a file or a calibration result is limited where it is kept.
    for (int i = 0; i < kShelves; ++i)
        setLoShelve (i, lpShelveFrequency[i], lpShelveGain[i], false);
    for (int i = 0; i < kShelves; ++i)
        setHiShelve (i, hpShelveFrequency[i], hpShelveGain[i], false);
    sendStoredNotches (notches());
    setSubwooferCrossover (crossoverFrequency, false);

    if (traits.threeWay)
        Gen1Common::sendFrame (*this, { 0x3D, 0x00, 0x00 });   // clears the switch a sweep sets
}

// `on` matters only for level and delay. The filters go out flat either way, so passing false does
// not bring them back; setLoadAcousticSettings does.
void Gen1Monitor::setBypassAcousticSettings (bool on)
{
    sendBypassedLevelAndDelay (on);
    for (int i = 0; i < kShelves; ++i)
    {
        // Copies, so that nothing the setter limits reaches the stored shelf.
        float f = lpShelveFrequency[i], flat = 0.0f;
        setLoShelve (i, f, flat, true);
    }
    for (int i = 0; i < kShelves; ++i)
    {
        float f = hpShelveFrequency[i], flat = 0.0f;
        setHiShelve (i, f, flat, true);
    }
    sendFlatNotches (notches());
}

// ---- display ----

std::vector<Filter> Gen1Monitor::getFilterVector()
{
    std::vector<Filter> list;
    auto add = [&list] (const char* type, double frequency, double gain, double q, double rate)
    {
        // The list's size before the insertion serves as the filter's number, so low shelves, high
        // shelves and notches are numbered from 0 without gaps.
        list.push_back (Filter::computed ((int) list.size(), type, frequency, gain, q, rate));
    };
    auto shelfRate = [this] (int unitRate)
    {
        // Models with the optional gain stage are drawn at 48 kHz whatever rate the unit reported.
        return traits.optionalGainStage ? (double) Gen1Common::kDisplayRateFallback : Gen1Common::displayRate (unitRate);
    };

    for (int i = 0; i < kShelves; ++i)
        add ("LOWSHELF", lpShelveFrequency[i], lpShelveGain[i], 0.5, shelfRate (lpShelveSR[i]));
    for (int i = 0; i < kShelves; ++i)
        add ("HISHELF", hpShelveFrequency[i], hpShelveGain[i], 0.5, shelfRate (hpShelveSR[i]));
    for (int i = 0; i < traits.notchCount; ++i)
        add ("NOTCH", notchFrequency[i], notchGain[i], notchQ[i], Gen1Common::kDisplayRateFallback);
    return list;
}

// ---- setup-file section ----

bool Gen1Monitor::write (juce::OutputStream* out)
{
    writeSectionStart (out);
    writeLevelKeys (out, traits.optionalGainStage ? &optionalGain : nullptr);
    writeGroupKeys (out, false);
    writeInteger (out, "Input1_AES_EBUChannel:", aesEbuChannels[0]);
    writeInteger (out, "CrossoverFrequency(Hz):", crossoverFrequency);
    // readShelfBlock takes a block's lines by position, so each must be written as frequency,
    // gain, rate.
    writeShelfBlocks (out, "LP_Shelve:", kShelves, lpShelveFrequency, lpShelveGain, lpShelveSR);
    writeShelfBlocks (out, "HP_Shelve:", kShelves, hpShelveFrequency, hpShelveGain, hpShelveSR);
    writeNotchBlocks (out, notches());
    writeSectionEnd (out);
    return true;
}

void Gen1Monitor::readShelfBlock (SectionLines& lines, const SetupField& number, float* frequency, float* gain,
                                  int* rate)
{
    SetupField values[3];
    // False means the section ended inside the block; the shelf then keeps the values it had.
    if (! Gen1Common::readBlockValues (lines, values, 3))
        return;
    const int index = Gen1Common::blockIndex (number);
    if (! validShelf (index))
        return;   // no such shelf: its lines are consumed and dropped
    frequency[index] = Gen1Common::setupReal (values[0]);
    gain[index] = Gen1Common::setupReal (values[1]);
    rate[index] = values[2].getIntValue();
}

bool Gen1Monitor::read (juce::InputStream* in)
{
    // Only the block keys use `lines`, to take the lines that follow their header. A key not
    // handled here goes to the base class's reader.
    return readLoudspeakerSection (in, [this] (const SetupField& key, const SetupField& value,
                                               SectionLines& lines) {
        if (SetupText::isKey (key, "LP_Shelve"))
            readShelfBlock (lines, value, lpShelveFrequency, lpShelveGain, lpShelveSR);
        else if (SetupText::isKey (key, "HP_Shelve"))
            readShelfBlock (lines, value, hpShelveFrequency, hpShelveGain, hpShelveSR);
        else if (SetupText::isKey (key, "Notch"))   // the two-way model asks its unit again rather than trusting a stored rate
            Gen1Common::readNotchBlock (lines, value, notches(), traits.threeWay);
        else if (SetupText::isKey (key, "CrossoverFrequency(Hz)"))
            crossoverFrequency = value.getIntValue();
        else if (SetupText::isKey (key, "Input1_AES_EBUChannel"))
            aesEbuChannels[0] = value.getIntValue();
        else if (SetupText::isKey (key, "Optional_Gain") && traits.optionalGainStage)
            optionalGain = value.getIntValue();
        else
            readLoudspeakerKey (key, value, false);
    });
}

// ---- calibration import ----

bool Gen1Monitor::SetTuneFitValues (juce::InputStream* in)
{
    forEachTunefitLine (in, [this] (const juce::String& key, const juce::String& text)
    {
        int number = 0;
        Gen1Common::Field field;
        const bool notch = Gen1Common::notchKey (key, number, field);
        const bool shelf = ! notch && Gen1Common::shelfKey (key, number, field);
        // Unknown keys are dropped before their text is read, since text without a number would
        // count as a valid 0.
        if (! notch && ! shelf && ! SetupText::isKey (key, "[Time_of_Flight_s]") && ! SetupText::isKey (key, "[Level_dB]"))
            return;   // "[Model]", "[Shelf_Offset_dB]" and unknown keys

        const auto v = Gen1Common::resultNumber (text);
        if (! v.valid)
            return;

        // The file gives seconds and the model keeps milliseconds: 0.0025 becomes 2.5.
        if (SetupText::isKey (key, "[Time_of_Flight_s]"))
            delay = (double) v.value * 1000.0;
        else if (SetupText::isKey (key, "[Level_dB]"))
            levelSensitivity = v.value;
        else if (notch && validNotch (number - 1))
        {
            const int i = number - 1;
            float* target = field == Gen1Common::Field::frequency ? notchFrequency
                          : field == Gen1Common::Field::gain ? notchGain : notchQ;
            target[i] = v.value;
        }
        else if (shelf && number >= 1 && number <= 4)
        {
            // Result shelves 1 and 2 are the high shelves, 3 and 4 the low ones.
            const int i = (number - 1) % 2;
            const bool high = number <= 2;
            if (field == Gen1Common::Field::frequency)
                (high ? hpShelveFrequency : lpShelveFrequency)[i] = v.value;
            else
                (high ? hpShelveGain : lpShelveGain)[i] = v.value;
        }
    });
    calibrationStatusFlag = 1;
    // False whatever was read. The values are only stored, and their limits apply when
    // setLoadAcousticSettings sends them.
    return false;
}

bool Gen1Monitor::SetTuneFit2Values (const juce::var& result)
{
    auto take = [] (const juce::var& member, auto& field, double scale)
    {
        const auto v = Gen1Common::resultNumber (member);
        // An invalid number leaves the field alone, but a missing member reads as a valid 0 and is
        // stored as such. The cast fits the result to float and double fields alike.
        if (v.valid)
            field = (std::remove_reference_t<decltype (field)>) ((double) v.value * scale);
    };

    take (result["delayrel"], delay, 1000.0);
    // The result holds a correction with the opposite sign: 2.5 is stored as -2.5.
    take (result["levelcorrdb"], levelSensitivity, -1.0);
    // A result need not list any shelf, so the gains of an earlier calibration are flattened
    // first. The frequencies stay.
    lpShelveGain[0] = lpShelveGain[1] = 0.0f;
    hpShelveGain[0] = hpShelveGain[1] = 0.0f;

    const juce::var sos = result["filter"]["sos"];
    bool highTaken = false, lowTaken = false;
    int k = 0;
    if (const auto* entries = sos.getArray())
    {
        for (const auto& e : *entries)
        {
            const juce::String type = e["type"].toString();
            if (type == "NOTCH")
            {
                // Entries beyond the model's notches have no place: passed over.
                if (k < traits.notchCount)
                {
                    // The model's table says which notch takes the k-th entry; k counts notch
                    // entries only, so shelves in between do not shift it.
                    const int n = traits.cloudNotchOrder[(size_t) k];
                    take (e["fc"], notchFrequency[n], 1.0);
                    take (e["g"], notchGain[n], 1.0);
                    take (e["q"], notchQ[n], 1.0);
                }
                ++k;
            }
            else if (type == "HPS" || type == "LPS")
            {
                // The first entry of each shelf type wins and later ones are ignored. Both types
                // go to index 1, where setHiShelve and setLoShelve allow no boost.
                bool& taken = type == "HPS" ? highTaken : lowTaken;
                if (! taken)
                {
                    take (e["fc"], (type == "HPS" ? hpShelveFrequency : lpShelveFrequency)[1], 1.0);
                    take (e["g"], (type == "HPS" ? hpShelveGain : lpShelveGain)[1], 1.0);
                }
                taken = true;
            }
        }
    }
    // Marks this kind of result with 3, where SetTuneFitValues sets 1.
    calibrationStatusFlag = 3;
    return false;
}
