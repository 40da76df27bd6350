/*
 * Keeps a monitor's acoustic settings in memory and mirrors changes to the unit as single frames.
 * A setter clamps its arguments in place, stores them unless noStore is set, and then sends if the
 * guard allows, so settings made offline are kept and can be sent later with sendStoredFilters().
 * Getters answer from the stored settings; at most they query the unit for a sample rate that is
 * still 0. The same settings feed the response graph, the setup-file section and the backup copy.
 */
#include "Gen2Monitor.h"
#include "network/SetupText.h"

#include "Gen2Calibration.h"
#include "Gen2Section.h"
#include "network/vkMessageFormat.h"
#include "network/vrkVNetEngine.h"

namespace
{
// One routing entry; the three numbers go to the input message in this order. A negative mode
// marks an entry that must not be sent.
struct Route
{
    int mode, c, d;
};
constexpr Route kNoRoute { -1, 0, 0 };

// Input routing of the monitors by input code (0..7), for: neither variant
// flag, the first flag alone, the second flag. No route: the code has no
// message in that variant.
constexpr Route kRoutes[3][8] = {
    { { 0, 0, 0 }, { 2, 0, 1 }, { 2, 0, 2 }, { 2, 0, 3 }, { 1, 2, 0 }, kNoRoute, kNoRoute, kNoRoute },
    { { 3, 0, 0 }, { 3, 2, 1 }, { 3, 2, 2 }, { 3, 2, 3 }, { 3, 2, 0 }, kNoRoute, kNoRoute, kNoRoute },
    { { 4, 0, 0 }, { 4, 0, 1 }, { 4, 0, 2 }, { 4, 0, 3 }, { 1, 2, 0 }, { 4, 2, 1 }, { 4, 2, 2 }, { 4, 2, 3 } },
};

// Guards the fixed-size settings arrays and the slot arithmetic: a bad index is logged and the
// caller returns without touching its arguments or the unit.
bool validIndex (int index, int count, const juce::String& className, const char* what)
{
    if (index >= 0 && index < count)
        return true;
    juce::Logger::writeToLog (className + ": " + what + " index " + juce::String (index) + " out of range");
    return false;
}
} // namespace

Gen2Monitor::Gen2Monitor (const juce::String& name, int rate, double maxDelay, double hiShelfDivisor,
                          bool keepsShelfRate)
    : Gen2Model (name, 0x01), fs (rate), maxDelayMs (maxDelay), hiShelfAlphaDivisor (hiShelfDivisor), storesQueriedShelfRate (keepsShelfRate)
{
    // Needs fs, which the initialiser list has already set, because the rate arrays are filled
    // from it.
    setConstructedFilters();
}

Gen2Monitor::Gen2Monitor (const Gen2Monitor& other, bool full)
    : Gen2Model (other, full), fs (other.fs), maxDelayMs (other.maxDelayMs),
      hiShelfAlphaDivisor (other.hiShelfAlphaDivisor), storesQueriedShelfRate (other.storesQueriedShelfRate)
{
    // Defaults go in first, so a clone that is not full ends up with flat 1000 Hz notches and
    // default shelves instead of the other model's filters.
    setConstructedFilters();
    settings.crossover = other.settings.crossover;
    settings.extraGain = 0;
    if (! full)
        return;
    // The whole-struct assignment below would bring in the other model's extra gain, so the 0 set
    // above is held aside and put back.
    const int extraGain = settings.extraGain;
    settings = other.settings;
    settings.extraGain = extraGain;
    std::copy (std::begin (other.loShelfRate), std::end (other.loShelfRate), loShelfRate);
    std::copy (std::begin (other.hiShelfRate), std::end (other.hiShelfRate), hiShelfRate);
    std::copy (std::begin (other.notchRate), std::end (other.notchRate), notchRate);
}

// Settings starts its notches at 0 Hz with Q 0, which is not a computable filter; 1000 Hz, Q 1 and
// gain 0 is a valid flat one. The rates start at fs, so a new model does not query the unit for
// them. Taking the backup last means a restore without an earlier backup returns to these
// defaults.
void Gen2Monitor::setConstructedFilters()
{
    for (int i = 0; i < kNotches; ++i)
    {
        settings.notchFreq[i] = 1000.0f;
        settings.notchQ[i] = 1.0f;
        notchRate[i] = fs;
    }
    for (int i = 0; i < kShelves; ++i)
        loShelfRate[i] = hiShelfRate[i] = fs;
    backup = settings;
}

// ---- input and channels ----

void Gen2Monitor::setInput (int code, bool variantA, bool variantB, bool send, bool noStore)
{
    // Stored before the guard and the route lookup, so the choice is kept even when nothing can be
    // sent.
    if (! noStore)
        input = code;
    // The guard runs even when nothing is to be sent, so a stale address is cleared.
    if (! canSend() || ! send)
        return;
    // The second flag wins when both are set. Code 5 then gives route { 4, 2, 1 }, while with the
    // first flag alone it has no route.
    const int variant = variantB ? 2 : (variantA ? 1 : 0);
    const Route r = (code >= 0 && code < 8) ? kRoutes[variant][code] : kNoRoute;
    // A code without a route in this variant sends nothing: re-sending whatever
    // the buffer last held could repeat an unrelated command.
    if (r.mode < 0)
        return;
    AudioInput::setGen2 (&messageBuffer, rid, 0, r.mode, r.c, r.d);
    sendAndAck();
}

void Gen2Monitor::setDefaultAES_EBU_Channel (int c1, int, int, int, bool, bool noStore)
{
    // Memory only: the first channel is stored, the other arguments are ignored and no frame is
    // sent.
    if (! noStore)
        aesEbuChannels[0] = c1;
}

// ---- backup ----

void Gen2Monitor::backupAcousticSettings()
{
    backupLevelAndDelay();
    // The copy covers the filters, crossover and extra gain, but not the rate arrays, which stay
    // as they are across a restore.
    backup = settings;
}

void Gen2Monitor::restoreAcousticSettings()
{
    restoreLevelAndDelay();
    // This assignment changes memory alone; the shelves and notches reach the unit when
    // sendStoredFilters() runs.
    settings = backup;
}

// ---- flat settings ----

void Gen2Monitor::sendFlatFilters()
{
    float zero = 0.0f;
    for (int i = 0; i < kShelves; ++i)
    {
        // The setters take references and may write clamped values back, so they get local copies
        // and the stored settings stay untouched. A gain of exactly 0 makes the shelf flat
        // whatever its frequency.
        float f = settings.loShelfFreq[i];
        zero = 0.0f;
        setLoShelve (i, f, zero, true);
        f = settings.hiShelfFreq[i];
        zero = 0.0f;
        setHiShelve (i, f, zero, true);
    }
    sendFlatNotches (notches());
}

void Gen2Monitor::sendStoredFilters()
{
    // The stored elements themselves are passed by reference, so clamping edits them in place: a
    // loShelfGain[1] of 2 dB becomes 0 dB both in settings and on the unit.
    for (int i = 0; i < kShelves; ++i)
        setLoShelve (i, settings.loShelfFreq[i], settings.loShelfGain[i], false);
    for (int i = 0; i < kShelves; ++i)
        setHiShelve (i, settings.hiShelfFreq[i], settings.hiShelfGain[i], false);
    sendStoredNotches (notches());
}

// ---- test signals and DIP switches ----

bool Gen2Monitor::setTestSignal (bool a1, bool a2, bool, bool a4, bool a5, bool a6, bool a7, bool a8, bool a9,
                                 int level, int frequency)
{
    if (! canSend())
        return false;
    // Must come before the test frame is built, since the extra-gain frame uses the same
    // messageBuffer and would overwrite it. With noStore the stored extra gain survives the test.
    if (a1)
        setExtraGain (0.0f, true);
    // The third flag of the interface has no counterpart in this message, so a4 follows a2
    // directly.
    TestSignals::setGeneration2 (&messageBuffer, rid, a1, a2, a4, a5, a6, a7, a8, a9, false, false, level, frequency);
    return sendAndAck();
}

bool Gen2Monitor::refLevelCalibrationPink (bool on)
{
    // Switches the second flag alone, at level 6 and frequency 0; passing false sends the same
    // frame with all flags off.
    return setTestSignal (false, on, false, false, false, false, false, false, false, 6, 0);
}

// ---- level, delay, extra gain, crossover ----

bool Gen2Monitor::setDelay (double ms, bool noStore)
{
    return Gen2Messages::setMonitorDelay (*this, ms, noStore, maxDelayMs);
}

void Gen2Monitor::getSubwooferCrossover (int* hz)
{
    if (hz != nullptr)
        *hz = settings.crossover;
}

bool Gen2Monitor::setSubwooferCrossover (int hz, bool noStore)
{
    if (! noStore)
        settings.crossover = hz;
    // The result tells whether the unit acknowledged; the stored crossover is kept either way.
    return Gen2Messages::sendCrossover (*this, hz);
}

// ---- shelves and notches ----

void Gen2Monitor::setShelf (Gen2Messages::ShelfKind kind, int index, float& frequency, float& gain, bool noStore)
{
    const bool low = kind == Gen2Messages::ShelfKind::low;
    if (! validIndex (index, kShelves, className, low ? "LF shelf" : "HF shelf"))
        return;
    // Clamping before storing keeps the caller's value, the stored value and the sent value equal:
    // 5 dB becomes 3 dB at index 0 and 0 dB at index 1.
    Gen2Messages::clampShelfGain (index, gain);
    if (! noStore)
    {
        (low ? settings.loShelfFreq : settings.hiShelfFreq)[index] = frequency;
        (low ? settings.loShelfGain : settings.hiShelfGain)[index] = gain;
    }
    (low ? loShelfRate : hiShelfRate)[index] = fs;
    // Settings and rate are already updated here, so an unreachable unit costs only the
    // transmission. The rate is set to fs even with noStore, because the coefficients below are
    // computed for fs.
    if (! canSend())
        return;
    const double divisor = low ? 0.6 : hiShelfAlphaDivisor;
    // The two kinds occupy neighbouring slot pairs: LF index 1 is slot 0 + 1 = 1, HF index 1 is
    // slot 2 + 1 = 3.
    const int slot = (low ? Gen2Messages::kLoShelfSlot : Gen2Messages::kHiShelfSlot) + index;
    Gen2Messages::sendBiquad (*this, slot, Gen2Messages::shelf (kind, frequency, gain, fs, divisor));
}

void Gen2Monitor::getShelf (Gen2Messages::ShelfKind kind, int index, float& frequency, float& gain)
{
    const bool low = kind == Gen2Messages::ShelfKind::low;
    if (! validIndex (index, kShelves, className, low ? "LF shelf" : "HF shelf"))
        return;
    // A rate of 0 (only a setup file gives one) asks the unit for its own.
    int& rate = (low ? loShelfRate : hiShelfRate)[index];
    if (canSend() && rate == 0)
    {
        const int reported = Gen2Messages::queryRate (*this, (low ? Gen2Messages::kLoShelfSlot : Gen2Messages::kHiShelfSlot) + index);
        // rate is a reference into the member array, so this assignment updates the model. A
        // failed query (-1), or a model that does not keep the reply, leaves the rate at 0 and the
        // next read asks again.
        if (storesQueriedShelfRate && reported > 0)
            rate = reported;
    }
    frequency = (low ? settings.loShelfFreq : settings.hiShelfFreq)[index];
    gain = (low ? settings.loShelfGain : settings.hiShelfGain)[index];
}

void Gen2Monitor::setLoShelve (int index, float& frequency, float& gain, bool noStore)
{
    setShelf (Gen2Messages::ShelfKind::low, index, frequency, gain, noStore);
}

void Gen2Monitor::setHiShelve (int index, float& frequency, float& gain, bool noStore)
{
    setShelf (Gen2Messages::ShelfKind::high, index, frequency, gain, noStore);
}

void Gen2Monitor::getLoShelve (int index, float& frequency, float& gain)
{
    getShelf (Gen2Messages::ShelfKind::low, index, frequency, gain);
}

void Gen2Monitor::getHiShelve (int index, float& frequency, float& gain)
{
    getShelf (Gen2Messages::ShelfKind::high, index, frequency, gain);
}

void Gen2Monitor::setNotch (int index, float& frequency, float& gain, float& q, bool noStore)
{
    if (! validIndex (index, kNotches, className, "notch"))
        return;
    // A Q of -2 becomes 0.1 here, so storableQ() below then keeps 0.1 and does not replace it with
    // 1.
    Gen2Messages::clampMonitorNotch (gain, q);
    if (! noStore)
    {
        settings.notchFreq[index] = frequency;
        settings.notchGain[index] = gain;
        settings.notchQ[index] = Gen2Messages::storableQ (q);
    }
    notchRate[index] = fs;
    // Uses the clamped gain and q, not the stored copies, so a noStore call sends its own values.
    // Notch 15 goes to slot 4 + 15 = 19.
    if (canSend())
        Gen2Messages::sendBiquad (*this, Gen2Messages::kNotchSlot + index, Gen2Messages::notch (frequency, gain, q, fs));
}

void Gen2Monitor::getNotch (int index, float& frequency, float& gain, float& q)
{
    if (! validIndex (index, kNotches, className, "notch"))
        return;
    if (canSend() && notchRate[index] == 0)
    {
        // Set before the query and regardless of its reply, so a zero rate causes one query and
        // not one per read. The shelves differ: they can keep the reported rate.
        notchRate[index] = fs;
        Gen2Messages::queryRate (*this, Gen2Messages::kNotchSlot + index);
    }
    frequency = settings.notchFreq[index];
    gain = settings.notchGain[index];
    q = settings.notchQ[index];
}

// ---- calibration import ----

bool Gen2Monitor::SetTuneFitValues (juce::InputStream* in)
{
    Gen2Calibration::applyMonitorLocal (*this, in);
    // The result is false even when values were applied, so a caller cannot use it to detect
    // success.
    return false;
}

bool Gen2Monitor::SetTuneFit2Values (const juce::var& result)
{
    Gen2Calibration::applyMonitorCloud (*this, result);
    return false;
}

// ---- response graph ----

std::vector<Filter> Gen2Monitor::getFilterVector()
{
    std::vector<Filter> list;
    list.reserve (2 * kShelves + kNotches);
    // The id is the list length before the push, so ids run from 0 to 19 in the order of the loops
    // below: LF shelves 0 and 1, HF shelves 2 and 3, notch n at 4 + n. That matches the biquad
    // slot numbers.
    auto add = [&] (const char* type, float hz, float dB, double q, int rate) {
        list.push_back (displayFilter ((int) list.size(), type, hz, dB, q, rate, fs));
    };
    // Settings holds no Q for shelves, so both kinds pass a fixed 0.5; notches pass their stored
    // Q.
    for (int i = 0; i < kShelves; ++i)
        add ("LOWSHELF", settings.loShelfFreq[i], settings.loShelfGain[i], 0.5, loShelfRate[i]);
    for (int i = 0; i < kShelves; ++i)
        add ("HISHELF", settings.hiShelfFreq[i], settings.hiShelfGain[i], 0.5, hiShelfRate[i]);
    for (int i = 0; i < kNotches; ++i)
        add ("NOTCH", settings.notchFreq[i], settings.notchGain[i], settings.notchQ[i], notchRate[i]);
    return list;
}

// ---- setup-file section ----

bool Gen2Monitor::write (juce::OutputStream* out)
{
    writeSectionStart (out);
    writeLevelKeys (out, &settings.extraGain);
    // This hook and writeAfterCrossover() let a family insert its own keys at fixed places; such
    // keys come back through readOwnKey() in read().
    writeAfterGroupSensitivity (out);
    writeGroupKeys (out, false);
    writeInteger (out, "Input1_AES_EBUChannel:", aesEbuChannels[0]);
    writeInteger (out, "CrossoverFrequency(Hz):", settings.crossover);
    writeAfterCrossover (out);
    writeShelfBlocks (out, "LP_Shelve:", kShelves, settings.loShelfFreq, settings.loShelfGain, loShelfRate);
    writeShelfBlocks (out, "HP_Shelve:", kShelves, settings.hiShelfFreq, settings.hiShelfGain, hiShelfRate);
    writeNotchBlocks (out, notches());
    writeSectionEnd (out);
    return true;
}

bool Gen2Monitor::read (juce::InputStream* in)
{
    // The lambda handles one key at a time and captures this, writing straight into settings.
    // Shelf and notch keys begin multi-line blocks, so their readers also receive lines to take in
    // what follows.
    return readLoudspeakerSection (in, [this] (const SetupField& key, const SetupField& value,
                                               Gen2Section::Lines& lines) {
        // The shared loudspeaker keys get first claim; a key accepted there never reaches the
        // comparisons below.
        if (readLoudspeakerKey (key, value, false))
            return;
        if (SetupText::isKey (key, "Optional_Gain"))
            settings.extraGain = value.getIntValue();
        else if (SetupText::isKey (key, "Input1_AES_EBUChannel"))
            aesEbuChannels[0] = value.getIntValue();
        else if (SetupText::isKey (key, "CrossoverFrequency(Hz)"))
            settings.crossover = value.getIntValue();
        else if (SetupText::isKey (key, "LP_Shelve"))
            Gen2Section::readShelf (lines, key, value, kShelves, settings.loShelfFreq, settings.loShelfGain,
                                    loShelfRate);
        else if (SetupText::isKey (key, "HP_Shelve"))
            Gen2Section::readShelf (lines, key, value, kShelves, settings.hiShelfFreq, settings.hiShelfGain,
                                    hiShelfRate);
        else if (SetupText::isKey (key, "Notch"))
            Gen2Section::readNotch (lines, value, kNotches, settings.notchFreq, settings.notchGain, settings.notchQ,
                                    notchRate);
        else
            readOwnKey (key, value);
    });
}
