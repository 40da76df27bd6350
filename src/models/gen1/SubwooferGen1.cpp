/*
 * Keeps a subwoofer's settings and turns them into frames for the unit. A setter typically stores
 * its value unless noStore is set, stops if canSend refuses, then fills the shared messageBuffer
 * and waits for the acknowledgement. Crossover, phase and delay are coupled: activeCrossover,
 * activePhase and lastDelay hold what was last asked for, and a change of crossover or phase sends
 * the delay again. The level on the wire is a sum that includes testLevelOffset, which
 * setTestSignal controls. Setup files and calibration imports change the fields only, so
 * setLoadAcousticSettings has to follow before the unit runs with them.
 */
#include "SubwooferGen1.h"
#include "network/SetupText.h"

#include "Gen1Common.h"
#include "Gen1SubCommon.h"
#include "network/vkMessageFormat.h"
#include "network/vrkVNetEngine.h"

#include <cstring>
#include <algorithm>
#include <cmath>

namespace
{
// Limits the stored delay and also the sum that is sent, which adds the phase and video delays.
constexpr double kMaxDelayMs = 200.0;
// Used for the identify tone, for the silent tone before a sweep and as the fallback after a
// refused sweep.
constexpr int kIdentifyHz = 85;

// The colon belongs to the written form only; read() recognises these keys without it, by length
// and digit.
const char* const kAesKeys[] = { "Input1_AES_EBUChannel:", "Input2_AES_EBUChannel:", "Input3_AES_EBUChannel:",
                                 "Input4_AES_EBUChannel:" };

juce::String flag (bool b) { return b ? "1" : "0"; }
} // namespace

SubwooferGen1::SubwooferGen1()
{
    className = "SubwooferGen1";
    input = 3;
    groupOn = false;
}

SubwooferGen1::SubwooferGen1 (const SubwooferGen1& other, bool full) : LoudspeakerModel (other, full)
{
    className = other.className;
    crossoverFrequency = other.crossoverFrequency;
    // Taken from the stored crossover, not from the other model's active one, which may be a
    // temporary value such as the one setFactorySettings sends.
    activeCrossover = other.crossoverFrequency;
    passThrough = other.passThrough;
    phaseCalibratedWith = other.phaseCalibratedWith;
    lfeChannel = other.lfeChannel;
    lfeCrossoverFrequency = other.lfeCrossoverFrequency;
    lfePlus10dB = other.lfePlus10dB;
    lfeRedirect = other.lfeRedirect;
    lfeRedirectChannel = other.lfeRedirectChannel;
    // A partial clone stops here, so its phase, roll-off and notches keep their defaults.
    if (! full)
        return;
    phase = other.phase;
    activePhase = other.phase;
    rollOff = other.rollOff;
    copyNotches (other.notches(), notches());
}

SubwooferGen1::~SubwooferGen1() = default;

// ---- differences of the KX twin: the reference behaviour ----

double SubwooferGen1::sweepStoredLevel (float) const { return 0.0; }
bool SubwooferGen1::limitsNotchGain() const { return true; }
// A stored 1 goes out as 100 Hz, while 80 stays 80. Only the frame is changed; the model keeps the
// 1.
int SubwooferGen1::crossoverOnWire (int hz) const { return hz == 1 ? 100 : hz; }
double SubwooferGen1::localResultLevel (double value) const { return value; }
bool SubwooferGen1::storeGroupPacing() const { return true; }
bool SubwooferGen1::reloadResetsGenerator() const { return true; }

void SubwooferGen1::startOnReload()
{
    if (canSend())
        sendFrame ({ 0x17, 0x01 });
}

bool SubwooferGen1::sendFactoryFrame()
{
    // Goes through the bypass setter first, which also sends roll-off 0 and flat notches, so the
    // store that follows in setFactorySettings does not keep the user's tone.
    setBypassAcousticSettings (false);
    if (! sendFrame ({ 0x15, 0x23, 0x7F, 0x00, 0x00, 0x01 }))
        return false;
    juce::Thread::sleep (100);
    return true;
}

// ---- frames ----

bool SubwooferGen1::sendFrame (std::initializer_list<uint8_t> bytes)
{
    return Gen1Common::sendFrame (*this, bytes);   // the guard again: callers have passed it
}

void SubwooferGen1::sendRouting (int inputNumber, int code)
{
    // The defaults stand for no source, so code 0 or an unknown code disconnects the input.
    int s = 1, c = 0;
    switch (code)
    {
        case 1: c = 1; break;
        case 2: c = 2; break;
        case 3: c = 3; break;
        case 4: s = 0; c = 1; break;
        default: break;   // none
    }
    // The input number sits in the high four bits and s in the low four. Input 3 with code 1 gives
    // 0x31 0x01; input 2 with code 4 gives 0x20 0x01.
    sendFrame ({ 0x0D, (uint8_t) (inputNumber * 16 + s), (uint8_t) c });
}

bool SubwooferGen1::storeInUnit()
{
    // The unit stores what it is running at this moment, so callers send the values to be kept
    // beforehand.
    return sendFrame ({ 0x15, 0x17, 0x02 });
}

// ---- operations ----

void SubwooferGen1::TestCommands()
{
    setLFESettings (0, 120, 1, 0, 0, false);
}

void SubwooferGen1::setInput (int newInput, bool, bool, bool, bool noStore)
{
    if (! noStore)
        input = newInput;
}

bool SubwooferGen1::Sweep (float level, int, bool bypass, bool)
{
    if (! canSend())
        return false;
    // A silent tone first, so that the routing for the generator is in place.
    setTestSignal (false, false, false, true, false, false, false, false, false, -100, kIdentifyHz);
    // Kept because the bypass level below is really stored. It has to be: setTestSignal sends
    // levelSensitivity again when the sweep starts and would override a level that had only been
    // sent.
    const double remembered = levelSensitivity;
    if (bypass)
    {
        setLevelSensitivity (sweepStoredLevel (level), false);
        setBypassAcousticSettings (true);
    }
    engine->sendVolume (0.0f);
    juce::Thread::sleep (200);
    setTestSignal (false, false, false, false, true, false, false, false, false, 0, 0);
    // Puts the user's level back in the model and on the wire. The bypass is not lifted here;
    // setLoadAcousticSettings does that.
    if (bypass)
        setLevelSensitivity (remembered, false);
    // True means that the unit could be addressed, not that it accepted the sweep.
    return true;
}

int SubwooferGen1::getDefaultAES_EBU_Channel (int n)
{
    // Inputs count from 1. Any other number gives 0, the code that sendRouting treats as no
    // source.
    return n >= 1 && n <= 4 ? aesEbuChannels[n - 1] : 0;
}

void SubwooferGen1::setDefaultAES_EBU_Channel (int c1, int c2, int c3, int c4, bool send, bool noStore)
{
    const int codes[] = { c1, c2, c3, c4 };
    // Stored before the guard, so the channels are kept even when the unit is offline or send is
    // false.
    if (! noStore)
        std::copy (std::begin (codes), std::end (codes), aesEbuChannels);
    if (! canSend() || ! send)
        return;
    for (int n = 1; n <= 4; ++n)
        sendRouting (n, codes[n - 1]);
}

void SubwooferGen1::backupAcousticSettings()
{
    // The backup takes the stored values, not the active ones, so it is right even while a bypass
    // is running.
    backupLevelAndDelay();
    backupCrossover = crossoverFrequency;
    backupRollOff = rollOff;
    backupPhase = phase;
    copyNotches (notches(), backupNotches());
}

void SubwooferGen1::restoreAcousticSettings()
{
    // The phase keeps its current value: it belongs to the alignment, not the tone.
    restoreLevelAndDelay();
    // Only the field changes; activeCrossover keeps its value until setSubwooferCrossover sends
    // the restored one.
    crossoverFrequency = backupCrossover;
    rollOff = backupRollOff;
    copyNotches (backupNotches(), notches());
}

void SubwooferGen1::sendStoredSettings()
{
    // The delay comes first because it sets lastDelay. The crossover and phase setters below send
    // lastDelay again, and after a bypass it could still be 0. The delay therefore goes out three
    // times, and the last one has the right crossover and phase in it.
    setDelay (delay, false);
    setLevelSensitivity (levelSensitivity, false);
    setDefaultAES_EBU_Channel (aesEbuChannels[0], aesEbuChannels[1], aesEbuChannels[2], aesEbuChannels[3], true,
                               false);
    setSubwooferCrossover (crossoverFrequency, false);
    setSubwooferPhase (phase, false);
    setLFESettings (lfeChannel, lfeCrossoverFrequency, lfePlus10dB, lfeRedirect, lfeRedirectChannel, false);
    setPassThrough (passThrough, false);
    setRollOff (rollOff, false);
    sendStoredNotches (notches());
}

void SubwooferGen1::setLoadAcousticSettings()
{
    // Has to be cleared before anything is sent: while it is set, setDelay sends 0 and
    // setLevelSensitivity leaves out the group's share.
    bypassed = false;
    startOnReload();
    // Cleared before the level is sent, or the stored level would still go out lowered by the last
    // test signal.
    if (reloadResetsGenerator())
        testLevelOffset = 0.0f;
    sendStoredSettings();
    // With no signal chosen, setTestSignal stops the generator and routes the inputs back to their
    // stored channels.
    if (reloadResetsGenerator())
        for (int i = 0; i < 2; ++i)
            setTestSignal (false, false, false, false, false, false, false, false, false, 0, 0);
    // Clears the unit's bass-management bypass; guarded like every other frame.
    if (canSend())
        sendFrame ({ 0x3D, 0x00, 0x00 });
}

void SubwooferGen1::setBypassAcousticSettings (bool on)
{
    sendBypassedLevelAndDelay (on);   // no extra gain here: its setter does nothing
    // Sent with noStore so that the user's roll-off survives for the next reload. The roll-off and
    // notches go flat whatever `on` says; sendStoredSettings brings them back.
    setRollOff (0, true);
    sendFlatNotches (notches());
}

bool SubwooferGen1::setTestSignal (bool identify, bool pinkNoise, bool, bool sine, bool sweep, bool silence,
                                   bool driverMute1, bool driverMute2, bool driverMute3, int level, int frequency)
{
    // Checked before anything changes, so testLevelOffset keeps its value when the unit cannot be
    // reached.
    if (! canSend())
        return false;

    if (identify || pinkNoise || sine || sweep)
    {
        // Every input on the generator; input 4 by the LFE channel, whose
        // routing also sets how much lower the level goes on the wire.
        sendFrame ({ 0x2D, 0x00 });
        for (int n = 1; n <= 3; ++n)
            sendRouting (n, 3);
        float offset = -18.0f;
        if (lfeChannel == 7)
        {
            sendRouting (4, 2);
            offset = -17.0f;
        }
        else if (lfeChannel == 8)
        {
            sendRouting (4, 1);
            offset = -17.0f;
        }
        else
            sendRouting (4, 3);
        // The builder fills messageBuffer, which sendRouting has just used, so each frame must be
        // sent before the next is built.
        BassManagement::setSubGen1 (&messageBuffer, rid, 3, 3, 3, 3);
        sendAndAck();
        // Identify plays at the plain level even if silence is also set. Otherwise silence wins
        // with -200 dB over the -17 or -18 dB of the routing.
        testLevelOffset = identify ? 0.0f : (silence ? -200.0f : offset);
    }
    else
    {
        // No signal wanted: each input returns to its stored source, and the level goes back to
        // normal unless silence is set.
        for (int n = 1; n <= 4; ++n)
            sendRouting (n, aesEbuChannels[n - 1]);
        BassManagement::setSubGen1 (&messageBuffer, rid, aesEbuChannels[0], aesEbuChannels[1], aesEbuChannels[2],
                                    aesEbuChannels[3]);
        sendAndAck();
        testLevelOffset = silence ? -200.0f : 0.0f;
    }
    // Sends the stored level again so that the new offset takes effect; noStore keeps the offset
    // out of the model. With -6 dB stored and pink noise on LFE channel 7 the sum is -23 dB, plus
    // the group's share.
    setLevelSensitivity (levelSensitivity, true);

    // The signal flags are captured, so the fallback below differs from the first attempt only in
    // sweep, level and frequency.
    const auto generator = [&] (bool withSweep, int lvl, int hz) {
        TestSignals::setGeneration1Sub (&messageBuffer, rid, identify, pinkNoise, sine, withSweep, silence,
                                        driverMute1, driverMute2, driverMute3, lvl, hz);
        return sendAndAck();
    };
    // The caller's frequency is ignored for identify.
    if (identify)
        return generator (sweep, level, kIdentifyHz);
    if (generator (sweep, level, frequency))
        return true;
    if (sweep)
        generator (false, 0, kIdentifyHz);   // the sweep was refused: leave the generator in a known state
    // A refused sweep is reported as a failure even if the fallback was accepted.
    return false;
}

void SubwooferGen1::setLevelSensitivity (double dB, bool noStore)
{
    if (! noStore)
        levelSensitivity = dB;
    if (! canSend())
        return;
    // The group's share drops out during a bypass. An offset of -18, a level of -2 and a group
    // value of -1 give -21 dB, or -20 dB when bypassed.
    const double sum = testLevelOffset + dB + (bypassed ? 0.0 : (double) groupSensitivity);
    Sensitivity::set24bit (&messageBuffer, rid, (float) sum, false);   // limited to 0 dB by the builder
    sendAndAck();
}

double SubwooferGen1::phaseDelayMs() const
{
    // Uses the active crossover and phase, so a value sent without being stored still gets its
    // matching delay.
    return phaseAsDelayMs (activeCrossover, activePhase);
}

bool SubwooferGen1::setDelay (double ms, bool noStore)
{
    if (! noStore)
        delay = juce::jlimit (0.0, kMaxDelayMs, ms);
    // Remembers the request as given, whether or not it is stored or can be sent, because a later
    // crossover or phase change repeats it.
    lastDelay = ms;
    if (! canSend())
        return false;
    // A negative phase counts as inverted polarity. Only the model's flag changes.
    setSignalInverted (activePhase < 0, noStore);
    float value = 0.0f;
    if (! bypassed)
        value = (float) (phaseDelayMs() + ms + videoDelay);
    // The sum needs its own limit even though the stored delay has one: 150 ms of delay, 5 of
    // phase and 60 of video make 215, sent as 200.
    value = juce::jlimit (0.0f, (float) kMaxDelayMs, value);
    gDelay::set24bit (&messageBuffer, rid, value, 0);
    sendAndAck();
    // True once the frame has gone out; the acknowledgement is not passed on.
    return true;
}

bool SubwooferGen1::ReadDips (int* dips, double*)
{
    if (! canSend())
        return false;
    if (! sendFrame ({ 0x17, 0x04 }))
        return false;
    // The reply lies in the shared buffer from byte 2 on and must be copied before another frame
    // replaces it. The level is not filled in here.
    if (dips != nullptr)
        for (int i = 0; i < 4; ++i)
            dips[i] = messageBuffer.rx.data[2 + i];
    return true;
}

bool SubwooferGen1::storedDipON() { return readStoredDip() == 1; }

int SubwooferGen1::readStoredDip()
{
    int dips[4] {};
    double level = 0.0;
    // ReadDips is virtual, so a KX unit answers through its own version. A failed read gives -1,
    // which storedDipON reports as off.
    if (! ReadDips (dips, &level))
        return -1;
    // Only bit 2 of the first byte counts: 0x06 gives 1, 0x03 gives 0.
    return (dips[0] & 4) != 0 ? 1 : 0;
}

void SubwooferGen1::getNotch (int index, float& frequency, float& gain, float& q)
{
    if (! validNotch (index))
        return;
    // The notch read [A][10][85][n] answers with the slot's rate in bytes 5..7.
    if (canSend() && notchSR[index] == 0)
        Gen1Common::querySlotRate (*this, 0x85, (uint8_t) (index + 1), notchSR[index]);
    Gen1SubCommon::storedNotch (notches(), index, frequency, gain, q);
}

void SubwooferGen1::setNotch (int index, float& frequency, float& gain, float& q, bool noStore)
{
    // Runs before the guard, so a notch can be taken into the model while offline. The values are
    // passed by reference, and the frame below carries whatever they hold afterwards.
    if (! Gen1SubCommon::takeNotch (*this, notches(), index, frequency, gain, q, noStore, limitsNotchGain()))
        return;
    // The check depends on the slot rate that getNotch fetches. A notch that fails it is not sent.
    if (! canSend() || ! Gen1Common::notchAcceptable (frequency, q, notchSR[index]))
        return;
    Notch::set24bit (&messageBuffer, rid, index + 1, frequency, gain, q, notchSR[index]);
    sendAndAck();
}

int SubwooferGen1::getMaximumVDCDelay()
{
    // What the stored delay and the phase leave of the 200 ms, cut to whole milliseconds: 20 ms
    // and 2.5 ms leave 177.
    return (int) (kMaxDelayMs - delay - phaseDelayMs());
}

void SubwooferGen1::getPassThrough (bool* on)
{
    if (on != nullptr)
        *on = passThrough;
}

void SubwooferGen1::setPassThrough (bool on, bool noStore)
{
    if (! noStore)
        passThrough = on;
    if (! canSend())
        return;
    // A subwoofer outside the active group always passes its input through.
    sendFrame ({ 0x16, (uint8_t) (! on && groupOn ? 0 : 1) });
}

void SubwooferGen1::setRollOff (int r, bool noStore)
{
    if (! noStore)
        rollOff = r;
    if (! canSend())
        return;
    BassRollOff::setSubGen1 (&messageBuffer, rid, r);
    sendAndAck();
}

void SubwooferGen1::getRollOff (int* r)
{
    if (r != nullptr)
        *r = rollOff;
}

void SubwooferGen1::getSubwooferCrossover (int* hz)
{
    if (hz != nullptr)
        *hz = crossoverFrequency;
}

bool SubwooferGen1::setSubwooferCrossover (int hz, bool noStore)
{
    if (! noStore)
        crossoverFrequency = hz;
    // Set before the guard and before the delay is sent again, because phaseDelayMs works from it.
    activeCrossover = hz;
    if (! canSend())
        return false;
    CrossOver::setSubGen1 (&messageBuffer, rid, crossoverOnWire (hz));
    const bool acknowledged = sendAndAck();
    // The phase delay follows the crossover. The last delay sent may be a
    // value that was never stored (a bypass sends 0), so it is re-sent only.
    setDelay (lastDelay, true);
    // Reports on the crossover frame alone; the result of the delay frame is not included.
    return acknowledged;
}

void SubwooferGen1::getSubwooferPhase (int* degrees)
{
    if (degrees != nullptr)
        *degrees = phase;
}

void SubwooferGen1::setSubwooferPhase (int degrees, bool noStore)
{
    if (! noStore)
        phase = degrees;
    // The phase has no frame of its own. It reaches the unit only as part of the delay, which is
    // why the active value must be set before setDelay runs.
    activePhase = degrees;
    if (! canSend())
        return;
    setDelay (lastDelay, true);   // re-sent only, as after a crossover change
}

juce::String SubwooferGen1::getSubwooferPhaseWith() { return phaseCalibratedWith; }

void SubwooferGen1::setSubwooferPhaseWith (juce::String serial, bool)
{
    phaseCalibratedWith = serial;
}

void SubwooferGen1::getLFESettings (int* channel, int* crossover, int* plus10dB, int* redirect, int* redirectChannel)
{
    // Pairs each pointer with its field, so a caller can pass null for the values it does not
    // need.
    const std::pair<int*, int> outputs[] = { { channel, lfeChannel },
                                             { crossover, lfeCrossoverFrequency },
                                             { plus10dB, lfePlus10dB },
                                             { redirect, lfeRedirect },
                                             { redirectChannel, lfeRedirectChannel } };
    for (const auto& o : outputs)
        if (o.first != nullptr)
            *o.first = o.second;
}

void SubwooferGen1::setLFESettings (int channel, int, int plus10dB, int redirect, int redirectChannel, bool)
{
    // Stored whatever noStore says; the LFE crossover is fixed at 120 Hz on the unit.
    lfeChannel = channel;
    lfePlus10dB = plus10dB;
    lfeRedirect = redirect;
    lfeRedirectChannel = redirectChannel;
    if (! canSend())
        return;
    // The 10 dB boost takes precedence over the redirect when both are set.
    const uint8_t mode = plus10dB != 0 ? 2 : (redirect != 0 ? 1 : 0);
    // The channel number holds two halves, and the redirect picks the upper one: 0x35 gives 0x30
    // with redirect and 0x05 without.
    const uint8_t lfe = (uint8_t) (redirect != 0 ? (channel & 0xF0) : (channel & 0x0F));
    sendFrame ({ 0x11, mode, lfe });
    LFECrossOver::setSubGen1 (&messageBuffer, rid, 120);
    sendAndAck();
}

bool SubwooferGen1::getGeneratorDelay (double* seconds)
{
    if (seconds != nullptr)
        *seconds = 0.0;
    return true;
}

bool SubwooferGen1::setStoreAcousticSettings (int, float offset)
{
    if (! canSend())
        return false;
    // The offset goes into the unit's memory but not into the model: -4 dB with an offset of 2 is
    // stored in the unit as -2 dB. The unit keeps running at that level until the next one is
    // sent.
    setLevelSensitivity (levelSensitivity + offset, true);
    juce::Thread::sleep (50);
    const bool acknowledged = storeInUnit();
    juce::Thread::sleep (200);
    return acknowledged;
}

bool SubwooferGen1::setStoreGroupSettings (int)
{
    if (! canSend())
        return false;
    juce::Thread::sleep (50);
    // The KX twin returns false here, so it gets neither this call nor the wait after the store.
    if (storeGroupPacing())
        engine->sendStayOnline();
    const bool acknowledged = storeInUnit();
    if (storeGroupPacing())
        juce::Thread::sleep (200);
    return acknowledged;
}

bool SubwooferGen1::setFactorySettings (int)
{
    if (! canSend())
        return false;
    if (! sendFactoryFrame())
        return false;
    // The unit's memory keeps the factory crossover; it then runs with the model's.
    setSubwooferCrossover (85, true);
    juce::Thread::sleep (50);
    const bool stored = storeInUnit();
    juce::Thread::sleep (200);
    if (! stored)
        return false;
    // Sends the model's crossover again after the store. Both calls use noStore, so the user's
    // setting is never overwritten by 85 Hz.
    setSubwooferCrossover (crossoverFrequency, true);
    return true;
}

bool SubwooferGen1::bootDSP()
{
    if (! canSend())
        return false;
    sendFrame ({ 0x17, 0x01 });
    // Only this second frame decides the result; the first one's is ignored.
    return sendFrame ({ 0x15, 0x31, 0x01 });
}

bool SubwooferGen1::setStartupVolume (double dB)
{
    if (! canSend())
        return false;
    // The start-up gain is never above 0 dB: +6 is treated as 0. The frame is the one
    // sendFactoryFrame uses, there with fixed gain bytes.
    const int32_t g = Gen1Common::gain24 (juce::jmin (0.0f, (float) dB));
    if (! sendFrame ({ 0x15, 0x23, (uint8_t) (g >> 16), (uint8_t) (g >> 8), (uint8_t) g, 0x01 }))
        return false;
    juce::Thread::sleep (100);
    return true;
}

bool SubwooferGen1::setSignalInverted (bool inverted, bool)
{
    // No frame carries the polarity; the guard still clears a lost address.
    signalInverted = inverted;
    canSend();
    return true;
}

bool SubwooferGen1::getSignalInverted (bool* inverted)
{
    if (inverted != nullptr)
        *inverted = signalInverted;
    return true;
}

bool SubwooferGen1::refLevelCalibrationPink (bool) { return false; }

std::vector<Filter> SubwooferGen1::getFilterVector()
{
    // Built from the stored notches, so a bypass does not change the list.
    return Gen1SubCommon::notchFilters (notches());
}

// ---- setup-file section ----

bool SubwooferGen1::write (juce::OutputStream* out)
{
    // The key texts are the file format. Each one must match its counterpart in read(), or the
    // setting is lost on loading.
    writeSectionStart (out);
    writeLevelKeys (out, nullptr);
    writeGroupKeys (out, true);
    for (int i = 0; i < 4; ++i)
        writeTo (out, kAesKeys[i], juce::String (aesEbuChannels[i]));
    writeTo (out, "PassThrough:", flag (passThrough));
    writeInteger (out, "Crossover_Frequency:", crossoverFrequency);
    writeInteger (out, "Phase(degrees):", phase);
    writeTo (out, "PhaseCalibratedWith:", phaseCalibratedWith);
    writeInteger (out, "LFE_+10dB:", lfePlus10dB);
    writeInteger (out, "LFE_Redirect:", lfeRedirect);
    writeInteger (out, "LFE_Channel:", lfeChannel);
    writeInteger (out, "LFE_RedirectChannel:", lfeRedirectChannel);
    writeInteger (out, "LFE_CrossoverFrequency(Hz):", lfeCrossoverFrequency);
    writeInteger (out, "Roll-off:", rollOff);
    writeNotchBlocks (out, notches());
    writeSectionEnd (out);
    return true;
}

bool SubwooferGen1::read (juce::InputStream* in)
{
    const bool ended = readLoudspeakerSection (in, [this] (const SetupField& key, const SetupField& value,
                                                           SectionLines& lines) {
        const int number = value.getIntValue();
        // The keys shared by all loudspeakers are tried first; one that neither list knows is
        // ignored.
        if (readLoudspeakerKey (key, value, true))
            return;
        const char* k = key.bytes();
        // The length is checked first, so the comparisons stay within the key. The digit at
        // position 5 selects the input: Input3 fills index 2.
        if (key.size() == 21 && std::memcmp (k, "Input", 5) == 0 && std::memcmp (k + 6, "_AES_EBUChannel", 15) == 0
            && k[5] >= '1' && k[5] <= '4')
            aesEbuChannels[k[5] - '1'] = number;
        else if (SetupText::isKey (key, "Crossover_Frequency"))
            crossoverFrequency = number;
        else if (SetupText::isKey (key, "Phase(degrees)"))
            phase = number;
        else if (SetupText::isKey (key, "PhaseCalibratedWith"))
            phaseCalibratedWith = value;
        else if (SetupText::isKey (key, "PassThrough"))
            passThrough = value != "0";
        else if (SetupText::isKey (key, "Roll-off"))
            rollOff = number;
        else if (SetupText::isKey (key, "LFE_+10dB"))
            lfePlus10dB = number;
        else if (SetupText::isKey (key, "LFE_Redirect"))
            lfeRedirect = number;
        else if (SetupText::isKey (key, "LFE_Channel"))
            lfeChannel = number;
        else if (SetupText::isKey (key, "LFE_RedirectChannel"))
            lfeRedirectChannel = number;
        else if (SetupText::isKey (key, "LFE_CrossoverFrequency(Hz)"))
            lfeCrossoverFrequency = number;
        else if (SetupText::isKey (key, "Notch"))
            Gen1Common::readNotchBlock (lines, value, notches(), true);
    });
    // The active values follow the file even if the section ended early, so the next phase delay
    // is worked out from the loaded settings. Nothing is sent here.
    activeCrossover = crossoverFrequency;
    activePhase = phase;
    return ended;
}

// ---- calibration import ----

bool SubwooferGen1::SetTuneFitValues (juce::InputStream* in)
{
    forEachTunefitLine (in, [this] (const juce::String& key, const juce::String& value) {
        if (SetupText::isKey (key, "[Time_of_Flight_s]"))
        {
            // Handled before the value is parsed, so the delay becomes 0 whatever the line
            // contains.
            delay = 0.0;   // a subwoofer's time of flight comes from the phase alignment
            return;
        }
        const auto n = Gen1Common::resultNumber (value);
        int number = 0;
        auto field = Gen1Common::Field::frequency;
        if (! n.valid)
            return;
        // The level replaces the stored value and the shelf offset is then subtracted from it, so
        // the order of the lines matters: level -2 followed by offset 1.5 gives -3.5 dB on this
        // model.
        if (SetupText::isKey (key, "[Level_dB]"))
            levelSensitivity = localResultLevel (n.value);
        else if (SetupText::isKey (key, "[Shelf_Offset_dB]"))
            levelSensitivity -= (double) n.value;
        else if (SetupText::isKey (key, "[Bass_Roll_Off]"))
            rollOff = (int) juce::jlimit (-1.0e9f, 1.0e9f, n.value);
        else if (Gen1Common::notchKey (key, number, field) && validNotch (number - 1))
        {
            // The file counts notches from 1 and the arrays from 0; validNotch has already ruled
            // out numbers beyond the arrays.
            float* target = field == Gen1Common::Field::frequency ? notchFrequency
                            : field == Gen1Common::Field::gain    ? notchGain
                                                                  : notchQ;
            target[number - 1] = n.value;
        }
    });
    calibrationStatusFlag = 1;
    return false;
}

bool SubwooferGen1::SetTuneFit2Values (const juce::var& result)
{
    Gen1SubCommon::applyCloudResult (*this, result, -3.0, notches());
    // A different mark from the 1 that a calibration file leaves, so the two sources can be told
    // apart.
    calibrationStatusFlag = 3;
    return false;
}
