/*
 * Keeps the settings of a subwoofer and sends them to the unit as frames. Most setters store their
 * value unless noStore is set and then send it if canSend allows. Crossover, phase and inversion
 * are chained: setSubwooferCrossover and setSubwooferPhase end in setDelay, which adds the phase
 * as extra delay and calls setSignalInverted, which sends notch 0 again. Reading a section only
 * fills fields, so setLoadAcousticSettings has to follow before the unit matches them.
 */
#include "SubwooferGen2.h"
#include "network/SetupText.h"

#include "Gen2Calibration.h"
#include "Gen2Section.h"
#include "network/vkMessageFormat.h"
#include "network/vrkVNetEngine.h"

#include <algorithm>

namespace
{
constexpr int kAnyLfe = -1;

struct Route
{
    int mode, c, d;
};

// One row of the routing tables: input code, LFE channel (kAnyLfe: any other
// channel), then path 0 and path 1. Path 0 carries the selected digital
// channels without the LFE channel, path 1 the LFE channel when selected.
struct RouteRow
{
    int code, lfe;
    Route path0, path1;
};

// Row order matters: within a code, the rows for a given LFE channel stand before the kAnyLfe row,
// because findRoute returns the first match. Code 3 with LFE channel 1 gives { 2, 0, 2 } and { 2,
// 0, 1 }; with LFE channel 0 it falls through to the last row of code 3, { 2, 0, 3 } and { 2, 0, 0
// }.
constexpr RouteRow kNormalRoutes[] = {
    { 0, kAnyLfe, { 0, 0, 0 }, { 0, 0, 0 } },
    { 1, 1, { 2, 0, 0 }, { 2, 0, 1 } },
    { 1, kAnyLfe, { 2, 0, 1 }, { 2, 0, 0 } },
    { 2, 2, { 2, 0, 0 }, { 2, 0, 2 } },
    { 2, kAnyLfe, { 2, 0, 2 }, { 2, 0, 0 } },
    { 3, 1, { 2, 0, 2 }, { 2, 0, 1 } },
    { 3, 2, { 2, 0, 1 }, { 2, 0, 2 } },
    { 3, kAnyLfe, { 2, 0, 3 }, { 2, 0, 0 } },
    { 4, kAnyLfe, { 1, 2, 0 }, { 1, 1, 0 } },
    { 5, 1, { 4, 2, 0 }, { 4, 1, 1 } },
    { 5, kAnyLfe, { 4, 2, 1 }, { 4, 1, 0 } },
    { 6, 2, { 4, 2, 0 }, { 4, 1, 2 } },
    { 6, kAnyLfe, { 4, 2, 2 }, { 4, 1, 0 } },
    { 7, 1, { 4, 2, 2 }, { 4, 1, 1 } },
    { 7, 2, { 4, 2, 1 }, { 4, 1, 2 } },
    { 7, kAnyLfe, { 4, 2, 3 }, { 4, 1, 0 } },
};

// Used when group settings are stored into the units.
constexpr RouteRow kStoringRoutes[] = {
    { 0, kAnyLfe, { 3, 0, 0 }, { 3, 0, 0 } },
    { 1, 1, { 3, 2, 0 }, { 3, 1, 1 } },
    { 1, kAnyLfe, { 3, 2, 1 }, { 3, 0, 0 } },
    { 2, 2, { 3, 2, 0 }, { 3, 1, 2 } },
    { 2, kAnyLfe, { 3, 2, 2 }, { 3, 0, 0 } },
    { 3, 1, { 3, 2, 2 }, { 3, 1, 1 } },
    { 3, 2, { 3, 2, 1 }, { 3, 1, 2 } },
    { 3, kAnyLfe, { 3, 2, 3 }, { 3, 1, 0 } },
    { 4, kAnyLfe, { 3, 2, 0 }, { 3, 1, 0 } },
};

// Null when the table has no row for the code. kStoringRoutes ends at code 4, so codes 5 to 7 have
// a route only in kNormalRoutes.
template <size_t N>
const RouteRow* findRoute (const RouteRow (&table)[N], int code, int lfe)
{
    for (const auto& row : table)
        if (row.code == code && (row.lfe == lfe || row.lfe == kAnyLfe))
            return &row;
    return nullptr;
}

constexpr int kAnalogHighPassHz = 85;
// Crossover code 1 is not a frequency; this value is sent in its place.
constexpr int kFullBandHz = 120;
} // namespace

SubwooferGen2::SubwooferGen2() : Gen2Model ("SubwooferGen2", 0x04)
{
    setConstructedNotches();
}

SubwooferGen2::SubwooferGen2 (const SubwooferGen2& other, bool full) : Gen2Model (other, full)
{
    // The defaults go in first: a copy without full keeps these notches, while full overwrites
    // them below.
    setConstructedNotches();
    settings.crossover = other.settings.crossover;
    highPassMode = other.highPassMode;
    phaseCalibratedWith = other.phaseCalibratedWith;
    digitalInputMode = other.digitalInputMode;
    lfePlus10 = other.lfePlus10;
    lfeChannel = other.lfeChannel;
    lfeCrossover = other.lfeCrossover;
    if (full)
    {
        phase = other.phase;
        copyNotches (other.notches(), notches());
    }
    // setConstructedNotches took these from the defaults, so they are taken again now that the
    // crossover and, with full, the phase have been copied.
    appliedCrossover = settings.crossover;
    appliedPhase = phase;
}

void SubwooferGen2::setConstructedNotches()
{
    for (int i = 0; i < kNotches; ++i)
    {
        settings.notchFreq[i] = 40.0f;
        settings.notchQ[i] = 1.0f;
        notchRate[i] = Gen2Messages::kSubwooferRate;
    }
    // A restore with no earlier backup then gives back these notches and not the zeros of a fresh
    // Settings.
    backup = settings;
    appliedCrossover = settings.crossover;
    appliedPhase = phase;
}

// ---- input routing and channels ----

void SubwooferGen2::setInput (int code, bool storingGroup, bool, bool send, bool noStore)
{
    // Stored before the connection is checked, so a choice made without a unit is kept and goes
    // out with a later load.
    if (! noStore)
        input = code;
    if (! send || ! canSend())
        return;
    const RouteRow* row = storingGroup ? findRoute (kStoringRoutes, code, lfeChannel)
                                       : findRoute (kNormalRoutes, code, lfeChannel);
    if (row == nullptr)
        return;
    // Both paths are sent even when one carries no channel. Code 1 with LFE channel 1 sends { 2,
    // 0, 0 } to path 0, which replaces the route that path had before.
    AudioInput::setGen2 (&messageBuffer, rid, 0, row->path0.mode, row->path0.c, row->path0.d);
    sendAndAck();
    AudioInput::setGen2 (&messageBuffer, rid, 1, row->path1.mode, row->path1.c, row->path1.d);
    sendAndAck();
}

// Stores only: the send and noStore flags are ignored, and the three channels not used here are
// cleared.
void SubwooferGen2::setDefaultAES_EBU_Channel (int c1, int, int, int, bool, bool)
{
    aesEbuChannels[0] = c1;
    aesEbuChannels[1] = aesEbuChannels[2] = aesEbuChannels[3] = 0;
}

// ---- crossover, delay and phase ----

bool SubwooferGen2::sendHighPass (int on) { return Gen2Messages::sendFrame (*this, 0x3C, { 0x00, (uint8_t) on }); }

void SubwooferGen2::getSubwooferCrossover (int* code)
{
    if (code != nullptr)
        *code = settings.crossover;
}

// Code 0 selects the analog high-pass, code 1 full band, and other codes are the frequency itself.
// Code 0 sends 85 Hz with the high-pass on, code 1 sends 120 Hz with it off, and code 100 sends
// 100 Hz with it off. The result is the acknowledgement of the high-pass frame alone; the delay
// sent afterwards does not count.
bool SubwooferGen2::setSubwooferCrossover (int code, bool noStore)
{
    if (! noStore)
        settings.crossover = code;
    appliedCrossover = code;
    if (! canSend())
        return false;
    // Path 0 first gets the all-zero route, then setInput below puts back the route of the stored
    // input.
    if (code == 1)
    {
        AudioInput::setGen2 (&messageBuffer, rid, 0, 0, 0, 0);
        sendAndAck();
    }
    setInput (input, false, false, true, true);
    bool acknowledged = false;
    if (code != 0)
    {
        Gen2Messages::sendCrossover (*this, code == 1 ? kFullBandHz : code);
        if (! noStore)
            highPassMode = 0;
        acknowledged = sendHighPass (0);
    }
    else
    {
        // phaseDelayMs works from the applied crossover and gives 0 below 50 Hz. Left at code 0,
        // the phase would add no delay, so the real 85 Hz goes in before setDelay runs.
        appliedCrossover = kAnalogHighPassHz;
        Gen2Messages::sendCrossover (*this, kAnalogHighPassHz);
        if (! noStore)
            highPassMode = 1;
        acknowledged = sendHighPass (1);
    }
    // The phase share of the delay depends on the crossover, so the same requested delay has to be
    // sent again with the new sum.
    setDelay (requestedDelay, noStore);
    return acknowledged;
}

double SubwooferGen2::phaseDelayMs() const
{
    // Crossover and phase as the unit's single-precision arithmetic holds them.
    return phaseAsDelayMs ((double) (float) appliedCrossover, (double) (float) appliedPhase);
}

bool SubwooferGen2::setDelay (double ms, bool noStore)
{
    if (! noStore)
        delay = juce::jlimit (0.0, kMaxDelayMs, ms);
    // Kept as given, without the limit, because a change of crossover or phase adds its new phase
    // delay to this value. It is also kept while nothing can be sent.
    requestedDelay = ms;
    if (! canSend())
        return false;
    // Only the sign counts: a phase of -90 sets the inversion flag, 0 or above clears it. Notch 0
    // goes out with it, before the delay frame.
    setSignalInverted (appliedPhase < 0, noStore);
    // The limit applies to the sum as well as to the stored delay: 190 ms requested, 5 ms from the
    // phase and 10 ms of video delay make 205, sent as 200. A bypassed unit gets 0, whatever the
    // parts are.
    const float t = bypassed ? 0.0f : (float) (phaseDelayMs() + ms + videoDelay);
    return Gen2Messages::sendDelay (*this, juce::jlimit (0.0f, (float) kMaxDelayMs, t));
}

// What the stored delay and the phase leave of the 200 ms. The cast drops the fraction: 200 - 20 -
// 3.4 gives 176.
int SubwooferGen2::getMaximumVDCDelay() { return (int) (kMaxDelayMs - delay - phaseDelayMs()); }

void SubwooferGen2::getSubwooferPhase (int* degrees)
{
    if (degrees != nullptr)
        *degrees = phase;
}

void SubwooferGen2::setSubwooferPhase (int degrees, bool noStore)
{
    if (! noStore)
        phase = degrees;
    // Updated even when nothing can be sent, so the next setDelay works with this phase.
    appliedPhase = degrees;
    if (canSend())
        setDelay (requestedDelay, noStore);
}

void SubwooferGen2::setSubwooferPhaseWith (juce::String serial, bool) { phaseCalibratedWith = serial; }

bool SubwooferGen2::setSignalInverted (bool inverted, bool noStore)
{
    // The flag changes even with noStore. setDelay derives it again from the sign of the applied
    // phase, so a value set directly lasts only until the next delay that is sent. The return
    // value is false in both cases and says nothing about the unit.
    signalInverted = inverted;
    if (canSend())
        setNotch (0, settings.notchFreq[0], settings.notchGain[0], settings.notchQ[0], noStore);
    return false;
}

bool SubwooferGen2::getSignalInverted (bool* inverted)
{
    if (inverted != nullptr)
        *inverted = signalInverted;
    return false;
}

// ---- LFE and digital input mode ----

void SubwooferGen2::getLFESettings (int* channel, int* crossover, int* plus10, int*, int*)
{
    if (channel != nullptr)
        *channel = lfeChannel;
    if (crossover != nullptr)
        *crossover = lfeCrossover;
    if (plus10 != nullptr)
        *plus10 = lfePlus10;
}

void SubwooferGen2::setLFESettings (int channel, int crossover, int plus10, int, int, bool)
{
    // The channel has to be stored before setInput runs, since findRoute picks the row by it. The
    // LFE crossover is only stored; no frame here carries it.
    lfeChannel = channel;
    lfeCrossover = crossover;
    lfePlus10 = plus10;
    if (! canSend())
        return;
    // The routing depends on the LFE channel when only digital inputs are used.
    if (input >= 1 && input <= 3)
        setInput (input, false, false, true, true);
    // The frame carries 10 or 0, not the flag itself: a plus10 of 1 goes out as 10.
    Gen2Messages::sendFrame (*this, 0x3E, { 0x00, (uint8_t) (plus10 != 0 ? 10 : 0) });
}

bool SubwooferGen2::setDigitalInputMode (int mode, bool noStore)
{
    if (! noStore)
    {
        digitalInputMode = mode;
        // The input is only stored here. Since 3 lies in the range setLFESettings tests, that call
        // below sends the route. Going back to mode 0 leaves the input and the LFE channel as the
        // earlier mode set them.
        if (mode != 0)
        {
            // Fed by a digital interface: both channels, the LFE on channel B.
            lfeChannel = 2;
            setInput (3, false, false, false, false);
            setDefaultAES_EBU_Channel (3, 0, 0, 0, false, false);
        }
    }
    if (! canSend())
        return false;
    setLFESettings (lfeChannel, lfeCrossover, lfePlus10, 0, 0, false);
    const uint8_t m = mode == 1 ? 18 : (mode == 2 ? 24 : 0);
    return Gen2Messages::sendFrame (*this, 0x42, { 0x00, m });
}

bool SubwooferGen2::getDigitalInputMode (int* mode)
{
    if (mode != nullptr)
        *mode = digitalInputMode;
    return true;
}

// ---- notches ----

void SubwooferGen2::setNotch (int index, float& frequency, float& gain, float& q, bool noStore)
{
    if (index < 0 || index >= kNotches)
    {
        juce::Logger::writeToLog (className + ": notch index " + juce::String (index) + " out of range");
        return;
    }
    // gain is a reference, so the limit also shows in the caller's variable. q is left alone
    // there; only the stored and the sent value go through storableQ.
    if (gain > Gen2Messages::kMaxNotchGainSubwoofer)
        gain = Gen2Messages::kMaxNotchGainSubwoofer;
    if (! noStore)
    {
        settings.notchFreq[index] = frequency;
        settings.notchGain[index] = gain;
        settings.notchQ[index] = Gen2Messages::storableQ (q);
    }
    // Set even with noStore, because the coefficients below are computed for this rate, whatever
    // rate a setup file gave the notch.
    notchRate[index] = Gen2Messages::kSubwooferRate;
    if (! canSend())
        return;
    // A Q that is not above 0 is sent as the 1 it is stored as, never divided by.
    const auto c = Gen2Messages::notch (frequency, gain, Gen2Messages::storableQ (q), Gen2Messages::kSubwooferRate);
    Gen2Messages::sendBiquad (*this, index, c);
}

void SubwooferGen2::getNotch (int index, float& frequency, float& gain, float& q)
{
    if (index < 0 || index >= kNotches)
        return;
    // A rate of 0 can come from a setup-file record. It is filled in before the query, so the next
    // call does not ask again.
    if (canSend() && notchRate[index] == 0)
    {
        notchRate[index] = Gen2Messages::kSubwooferRate;
        Gen2Messages::queryRate (*this, index);
    }
    frequency = settings.notchFreq[index];
    gain = settings.notchGain[index];
    q = settings.notchQ[index];
}

// ---- whole settings ----

void SubwooferGen2::backupAcousticSettings()
{
    backupLevelAndDelay();
    backup = settings;
}

void SubwooferGen2::restoreAcousticSettings()
{
    restoreLevelAndDelay();
    // Only stored values come back here. appliedCrossover still holds what was last sent until the
    // settings are loaded again.
    settings = backup;
}

void SubwooferGen2::setBypassAcousticSettings (bool on)
{
    sendBypassedLevelAndDelay (on);
    sendFlatNotches (notches());
}

void SubwooferGen2::setLoadAcousticSettings()
{
    // Cleared before the first setDelay, which sends 0 ms while the flag is set.
    bypassed = false;
    Gen2Messages::sendDspStart (*this);
    setDelay (delay, false);
    // The pause follows the start and delay frames; with no unit to send to, there is nothing to
    // wait for.
    if (canSend())
        juce::Thread::sleep (40);
    setLevelSensitivity (levelSensitivity, false);
    setExtraGain ((float) settings.extraGain, false);
    setDefaultAES_EBU_Channel (aesEbuChannels[0], aesEbuChannels[1], aesEbuChannels[2], aesEbuChannels[3], true, false);
    // Goes before the crossover: a mode other than 0 forces input 3 and LFE channel 2, and
    // setSubwooferCrossover sends the route again from those two.
    setDigitalInputMode (digitalInputMode, false);
    setSubwooferCrossover (settings.crossover, false);
    sendHighPass (highPassMode != 0 ? 1 : 0);
    setSubwooferPhase (phase, false);
    setLFESettings (lfeChannel, lfeCrossover, lfePlus10, 0, 0, false);
    sendStoredNotches (notches());
    Gen2Messages::sendBassManagementActive (*this);
}

// ---- measurement and test signals ----

bool SubwooferGen2::Sweep (float level, int, bool bypass, bool crossoverFlag)
{
    if (! canSend())
        return false;
    if (bypass)
        setBypassAcousticSettings (true);
    if (crossoverFlag)
        Gen2Messages::sendCrossover (*this, kFullBandHz);
    engine->sendVolume (level);
    if (canSend())
    {
        // Sent directly and not through setSubwooferCrossover, so the applied crossover stays
        // known and a later setTestSignal can return to it.
        Gen2Messages::sendCrossover (*this, kFullBandHz);
        TestSignals::setGeneration2 (&messageBuffer, rid, false, false, false, true, false, false, false, false, false,
                                     false, 0, 0);
        sendAndAck();
    }
    // True means that the unit could be reached at the start, not that the sweep was acknowledged.
    return true;
}

bool SubwooferGen2::setTestSignal (bool f1, bool f2, bool, bool f4, bool f5, bool f6, bool f7, bool f8, bool f9,
                                   int k1, int k2)
{
    if (! canSend())
        return false;
    if (f1)
        setExtraGain (0.0f, true);
    // With f5 the unit runs at 120 Hz. With neither f5 nor f1 it goes back to the applied
    // crossover, which undoes the 120 Hz of a sweep. With f1 alone no crossover is sent, and 85
    // replaces k2 in the test-signal frame.
    if (f5)
        Gen2Messages::sendCrossover (*this, kFullBandHz);
    else if (! f1)
        Gen2Messages::sendCrossover (*this, appliedCrossover == 1 ? kFullBandHz : appliedCrossover);
    TestSignals::setGeneration2 (&messageBuffer, rid, false, f2, f1 || f4, f5, f6, f7, f8, f9, false, false, k1,
                                 f1 ? kAnalogHighPassHz : k2);
    return sendAndAck();
}

// ---- unit commands ----

bool SubwooferGen2::setStartupVolume (double dB)
{
    // Followed by the store command, only when the volume was acknowledged.
    if (! Gen2Model::setStartupVolume (dB))
        return false;
    return Gen2Messages::storeGroupSettings (*this);
}

// ---- calibration import ----

bool SubwooferGen2::SetTuneFitValues (juce::InputStream* in)
{
    Gen2Calibration::applySubwooferLocal (*this, in);
    // False whatever the import did, here and in SetTuneFit2Values, so a caller cannot read
    // success from it.
    return false;
}

bool SubwooferGen2::SetTuneFit2Values (const juce::var& result)
{
    Gen2Calibration::applySubwooferCloud (*this, result);
    return false;
}

// ---- response graph ----

std::vector<Filter> SubwooferGen2::getFilterVector()
{
    // Entry i is notch i, notches at 0 dB included. The stored settings are used, so a notch sent
    // with noStore does not appear in the graph.
    std::vector<Filter> list;
    list.reserve (kNotches);
    for (int i = 0; i < kNotches; ++i)
        list.push_back (displayFilter (i, "NOTCH", settings.notchFreq[i], settings.notchGain[i], settings.notchQ[i],
                                       notchRate[i], Gen2Messages::kSubwooferRate));
    return list;
}

// ---- setup-file section ----

bool SubwooferGen2::write (juce::OutputStream* out)
{
    writeSectionStart (out);
    // Without a device id the section consists of its start and end alone.
    if (deviceId > 0)
    {
        writeLevelKeys (out, &settings.extraGain);
        writeGroupKeys (out, true);
        writeInteger (out, "CrossoverFrequency(Hz):", settings.crossover);
        writeInteger (out, "Phase(degrees):", phase);
        writeTo (out, "PhaseCalibratedWith:", phaseCalibratedWith);
        writeInteger (out, "LFE_+10:", lfePlus10);
        writeInteger (out, "LFE_Channel:", lfeChannel);
        writeInteger (out, "LFE_CrossoverFrequency(Hz):", lfeCrossover);
        writeInteger (out, "Input1_AES_EBUChannel:", aesEbuChannels[0]);
        writeInteger (out, "MultiChannel_AES_EBU:", digitalInputMode);
        writeNotchBlocks (out, notches());
    }
    writeSectionEnd (out);
    return true;
}

bool SubwooferGen2::read (juce::InputStream* in)
{
    // Crossover_Frequency is a second name for the crossover field; if a section holds both, the
    // later line wins. A key that matches nothing is passed over silently.
    const std::pair<const char*, int*> integerKeys[] = {
        { "Optional_Gain", &settings.extraGain },      { "CrossoverFrequency(Hz)", &settings.crossover },
        { "Crossover_Frequency", &settings.crossover }, { "Phase(degrees)", &phase },
        { "Input1_AES_EBUChannel", &aesEbuChannels[0] }, { "MultiChannel_AES_EBU", &digitalInputMode },
        { "LFE_+10", &lfePlus10 },                      { "LFE_Channel", &lfeChannel },
        { "LFE_CrossoverFrequency(Hz)", &lfeCrossover },
    };
    if (in == nullptr)
        return false;
    const bool ended = readLoudspeakerSection (in, [&] (const SetupField& key, const SetupField& value,
                                                        Gen2Section::Lines& lines) {
        if (readLoudspeakerKey (key, value, true))
            return;
        if (SetupText::isKey (key, "PhaseCalibratedWith"))
            phaseCalibratedWith = value;
        else if (SetupText::isKey (key, "Notch"))
            Gen2Section::readNotch (lines, value, kNotches, settings.notchFreq, settings.notchGain, settings.notchQ,
                                    notchRate);
        else
            for (const auto& [name, field] : integerKeys)
                if (key == name)
                    *field = value.getIntValue();
    });
    // setLoadAcousticSettings sends the delay before the crossover and the phase, so that first
    // delay must already be computed from the loaded values.
    appliedCrossover = settings.crossover;
    appliedPhase = phase;
    return ended;
}
