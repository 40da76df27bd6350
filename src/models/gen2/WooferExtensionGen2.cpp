/*
 * Keeps the settings of a woofer unit (delay, extra gain, shelves, notches and three banks of
 * trims) and turns them into messages for it. The filter setters update the model first and then
 * ask canSend, so setLoadAcousticSettings can send the whole state again from the model alone.
 * Placement modes and the calibration import write the same banks, so whichever ran last decides
 * what a reload sends. Measurement sweeps store flat gains in the model; the gains and the
 * placement from before are held aside until the two restore methods put them back.
 */
#include "WooferExtensionGen2.h"

#include "WooferExtensionSection.h"
#include "WooferExtensionTrims.h"
#include "WooferSystemResult.h"
#include "network/vkMessageFormat.h"
#include "network/vrkVNetEngine.h"

#include <algorithm>
#include <cmath>

namespace
{
using Shelf = Gen2Messages::ShelfKind;

// The LF shelf slope is Q 0.3 (alpha divided by 0.6), the HF shelf's Q 0.5.
constexpr double kLoShelfAlphaDivisor = 0.6;
constexpr double kHiShelfAlphaDivisor = 1.0;
// Its units form the shelf's gain exponent (dB / 20) in double precision.
constexpr bool kDoubleGainExponent = true;
constexpr int kTrimRecords = FilterGroup::kSize;
constexpr int kFlatMeasurementNotches = 4;
// The "stored settings" switch: this bit of DIP byte 3 alone (byte 0 has none here).
constexpr int kStoredSettingsDip = 0x10;

// A trim record as the placement modes build it: coefficients from a table
// row (rounded to single precision), or the identity.
GFilter placementRecord (int index, const double* row)
{
    // The index equals the position the record is stored at, which lets BS and MD records pass the
    // own-index check of their setters. Frequency, gain and Q are neutral fillers, since the row
    // already holds finished coefficients. Without a row the coefficients are 1, 0, 0, 0, 0, which
    // pass the signal unchanged.
    GFilter f;
    f.index = index;
    f.fx = 100.0f;
    f.db = 0.0f;
    f.q = 1.0f;
    for (int c = 0; c < 5; ++c)
        f.coeffs[c] = row != nullptr ? (float) row[c] : (c == 0 ? 1.0f : 0.0f);
    return f;
}

bool finiteCoefficients (const GFilter& f)
{
    // One NaN or infinity among the five is enough to refuse the record, so it gets neither into
    // the model nor to the unit.
    return std::all_of (std::begin (f.coeffs), std::end (f.coeffs), [] (float x) { return std::isfinite (x); });
}

bool acceptTrim (const char* bank, int position, const GFilter& f)
{
    // The range is checked before the coefficients because callers use the position as an array
    // index as soon as this returns true.
    if (position < 0 || position >= kTrimRecords)
    {
        juce::Logger::writeToLog (juce::String ("Woofer extension: ") + bank + " trim position "
                                  + juce::String (position) + " out of range; ignored");
        return false;
    }
    if (! finiteCoefficients (f))
    {
        juce::Logger::writeToLog (juce::String ("Woofer extension: ") + bank + " trim " + juce::String (position)
                                  + " has coefficients that are not finite; ignored");
        return false;
    }
    return true;
}

// Input code -> (mode, c, d) for AudioInput::setGen2, by flag row.
struct InputRoute { int mode, c, d; };
// The column is the input code, 0 to 4. Code 3 gives mode 3, c 2, d 3 in this row, and mode 2, c
// 0, d 3 when neither flag is set.
constexpr InputRoute kInputFlagA[5] { { 3, 0, 0 }, { 3, 2, 1 }, { 3, 2, 2 }, { 3, 2, 3 }, { 3, 2, 0 } };
constexpr InputRoute kInputFlagB[5] { { 4, 0, 0 }, { 4, 2, 1 }, { 4, 2, 2 }, { 4, 2, 3 }, { 4, 2, 0 } };
constexpr InputRoute kInputNeither[5] { { 0, 0, 0 }, { 2, 0, 1 }, { 2, 0, 2 }, { 2, 0, 3 }, { 1, 2, 0 } };
} // namespace

// ---- construction ----

WooferExtensionGen2::WooferExtensionGen2() : Gen2Model ("WooferExtensionGen2", kStoredSettingsDip)
{
    bassExtensionXO = 1;
    bassExtensionMode = -1;
    qualityFlatness = 0.0f;
    qualityCorrelation = 0.0f;
    // The groups must be filled before the mode is set: zeroing the notch gains reads each notch's
    // frequency and Q back from mainBank, which have to be 100 Hz and 1 by then.
    initialiseFilterGroups();
    // Nothing can be sent yet (no engine, no address): this only fills the trims.
    setBassExtensionMode (-1, false);
}

WooferExtensionGen2::WooferExtensionGen2 (const WooferExtensionGen2& other, bool full)
    : Gen2Model (other, full)
{
    className = "WooferExtensionGen2";
    // Needed for the partial clone as well: it gets its notch frequencies, Q values and low
    // all-pass records from here and not from the other model.
    initialiseFilterGroups();
    crossoverFrequency = other.crossoverFrequency;
    bassExtensionXO = other.bassExtensionXO;
    bassExtensionMode = other.bassExtensionMode;
    phaseCalibratedWith = other.phaseCalibratedWith;
    optionalGain = 0;

    // Neither branch copies measurementHold or placementHold, so a clone made in the middle of a
    // measurement holds nothing to restore.
    if (full)
    {
        qualityFlatness = other.qualityFlatness;
        qualityCorrelation = other.qualityCorrelation;
        std::copy (std::begin (other.lpShelveFrequency), std::end (other.lpShelveFrequency), lpShelveFrequency);
        std::copy (std::begin (other.lpShelveGain), std::end (other.lpShelveGain), lpShelveGain);
        std::copy (std::begin (other.lpShelveSR), std::end (other.lpShelveSR), lpShelveSR);
        std::copy (std::begin (other.hpShelveFrequency), std::end (other.hpShelveFrequency), hpShelveFrequency);
        std::copy (std::begin (other.hpShelveGain), std::end (other.hpShelveGain), hpShelveGain);
        std::copy (std::begin (other.hpShelveSR), std::end (other.hpShelveSR), hpShelveSR);
        mainBank = other.mainBank;
        bsTrims = other.bsTrims;
        mdTrims = other.mdTrims;
        backupMainBank = other.backupMainBank;
        backupBsTrims = other.backupBsTrims;
        backupMdTrims = other.backupMdTrims;
    }
    else
    {
        qualityFlatness = 0.0f;
        qualityCorrelation = 0.0f;
        // This also replaces the mode copied above: a model in mode 2 gives a partial clone in
        // mode -1, with the continuous trims to match.
        setBassExtensionMode (-1, false);
    }
}

void WooferExtensionGen2::initialiseFilterGroups()
{
    // Covers records 0 to 21, that is notches, room trims and low all-pass trims; the records
    // behind them keep what FilterGroup gives them.
    for (int n = 0; n <= kLastLowAllPassTrim; ++n)
    {
        GFilter& f = mainBank.filters[n];
        f = GFilter {};
        f.index = n;
        f.rate = kRate;
        f.fx = 100.0f;
        f.db = 0.0f;
        f.q = 1.0f;
    }
    for (FilterGroup* g : { &bsTrims, &mdTrims })
    {
        for (int i = 0; i < kBankTrims; ++i)
        {
            g->filters[i] = GFilter {};
            g->filters[i].index = i;
        }
        g->delayA = 0.0f;
        g->delayB = 0.0f;
        // 20 trims give 19 here, the index of the last record in use.
        g->integer2 = kBankTrims - 1;
    }
}

// ---- inputs and AES/EBU channel ----

void WooferExtensionGen2::setInput (int code, bool flagA, bool flagB, bool send, bool noStore)
{
    if (! noStore)
        input = code;
    // The code is checked before it indexes the five-entry route tables. A code outside 0..4 sends
    // nothing, though it has been stored above unless noStore is set.
    if (! canSend() || ! send || code < 0 || code > 4)
        return;
    // flagA wins when both flags are set.
    const InputRoute& r = flagA ? kInputFlagA[code] : (flagB ? kInputFlagB[code] : kInputNeither[code]);
    AudioInput::setGen2 (&messageBuffer, rid, 0, r.mode, r.c, r.d);
    sendAndAck();
}

void WooferExtensionGen2::setDefaultAES_EBU_Channel (int c1, int, int, int, bool, bool noStore)
{
    // Just the first channel is kept, and nothing is sent.
    if (! noStore)
        aesEbuChannels[0] = c1;
}

// ---- level, delay, extra gain ----

bool WooferExtensionGen2::setDelay (double ms, bool noStore)
{
    if (! noStore)
        delay = juce::jlimit (0.0, kMaxDelayMs, ms);
    // False means that nothing was sent; the delay has been stored by now unless noStore is set.
    if (! canSend())
        return false;
    // The video delay applies also while bypassed; the total stays within 100 ms.
    const float total = juce::jlimit (0.0f, (float) kMaxDelayMs, (float) (ms + videoDelay));
    // The stored delay leaves the video delay out. With 90 ms asked for and 20 ms of video delay,
    // the model keeps 90 and the unit gets 100.
    return Gen2Messages::sendDelay (*this, total);
}

bool WooferExtensionGen2::getExtraGain (float* dB)
{
    if (dB != nullptr)
        *dB = (float) optionalGain;
    return true;
}

// ---- shelves and notches ----

void WooferExtensionGen2::getLoShelve (int index, float& frequency, float& gain)
{
    canSend();
    // An index outside 0..1 leaves the caller's frequency and gain as they were.
    if (index < 0 || index >= kShelves)
        return;
    frequency = lpShelveFrequency[index];
    gain = lpShelveGain[index];
}

void WooferExtensionGen2::getHiShelve (int index, float& frequency, float& gain)
{
    canSend();
    if (index < 0 || index >= kShelves)
        return;
    frequency = hpShelveFrequency[index];
    gain = hpShelveGain[index];
}

void WooferExtensionGen2::setLoShelve (int index, float& frequency, float& gain, bool noStore)
{
    setShelf (Shelf::low, index, frequency, gain, noStore);
}

void WooferExtensionGen2::setHiShelve (int index, float& frequency, float& gain, bool noStore)
{
    setShelf (Shelf::high, index, frequency, gain, noStore);
}

void WooferExtensionGen2::setShelf (Gen2Messages::ShelfKind kind, int index, float& frequency, float& gain,
                                    bool noStore)
{
    if (index < 0 || index >= kShelves)
        return;
    // One body serves both kinds: this flag picks the arrays, the slot range and the slope, so a
    // change to one kind of shelf has to keep the three choices in step.
    const bool low = kind == Shelf::low;
    // The limit is applied to the caller's variable itself, so the caller sees the gain that is
    // really used, and the stored and the sent gain are the same.
    Gen2Messages::clampShelfGain (index, gain);
    if (! noStore)
    {
        (low ? lpShelveFrequency : hpShelveFrequency)[index] = frequency;
        (low ? lpShelveGain : hpShelveGain)[index] = gain;
    }
    (low ? lpShelveSR : hpShelveSR)[index] = kRate;
    if (! canSend())
        return;
    // The coefficients come from the arguments and not from the arrays, so a noStore call can play
    // a value the model does not hold.
    Gen2Messages::sendBiquad (*this, (low ? Gen2Messages::kLoShelfSlot : Gen2Messages::kHiShelfSlot) + index,
                              Gen2Messages::shelf (kind, frequency, gain, kRate,
                                                   low ? kLoShelfAlphaDivisor : kHiShelfAlphaDivisor,
                                                   kDoubleGainExponent));
}

void WooferExtensionGen2::getNotch (int index, float& frequency, float& gain, float& q)
{
    if (index < 0 || index >= kNotches)
    {
        canSend();
        return;
    }
    GFilter& r = mainBank.filters[index];
    // Reading can change the record: a rate of 0 counts as not set and becomes 48000 once the unit
    // can be reached.
    if (canSend() && r.rate == 0)
        r.rate = kRate;
    frequency = r.fx;
    gain = r.db;
    q = r.q;
}

void WooferExtensionGen2::setNotch (int index, float& frequency, float& gain, float& q, bool noStore)
{
    // The limit is the 12 notches and not the size of the bank, since record 12 of the same bank
    // is already the first room trim.
    if (index < 0 || index >= kNotches)
        return;
    // The gain is not limited on this unit; a Q of 0 or below counts as 1.
    const float usedQ = Gen2Messages::storableQ (q);
    GFilter& r = mainBank.filters[index];
    if (! noStore)
    {
        r.fx = frequency;
        r.db = gain;
        r.q = usedQ;
    }
    r.rate = kRate;
    if (! canSend())
        return;
    // The coefficients are computed for this message and not written into the record; frequency,
    // gain and Q remain what defines a notch.
    Gen2Messages::sendBiquad (*this, Gen2Messages::kNotchSlot + index,
                              Gen2Messages::notch (frequency, gain, usedQ, kRate));
}

// ---- crossover and placement ----

void WooferExtensionGen2::getSubwooferCrossover (int* hz)
{
    if (hz != nullptr)
        *hz = crossoverFrequency;
}

bool WooferExtensionGen2::setSubwooferCrossover (int, bool)
{
    // The woofer extension always runs full band towards its own input.
    crossoverFrequency = 1;
    // The model holds 1 from here on, whatever was asked for and whether or not the unit can be
    // reached.
    if (! canSend())
        return false;
    return Gen2Messages::sendCrossover (*this, 1);
}

void WooferExtensionGen2::getBassExtension (int* mode, int* crossover)
{
    if (mode != nullptr)
        *mode = bassExtensionMode;
    if (crossover != nullptr)
        *crossover = bassExtensionXO;
}

bool WooferExtensionGen2::setBassExtensionXO (int hz, bool noStore)
{
    // Kept for the setup file and the paired monitor; the unit gets it only
    // as the 1 Hz of the sweeps.
    if (! noStore)
        bassExtensionXO = hz;
    // The result is that of the send guard; false does not mean that the value was refused.
    return canSend();
}

bool WooferExtensionGen2::setBassExtensionMode (int mode, bool noStore)
{
    using namespace WooferExtensionTrims;
    // noStore protects just the mode number. The calls below still set the stored notch gains to 0
    // and overwrite the trims in all three banks, so a caller that wants to keep them must save
    // them first, as setTestSignal does.
    if (! noStore)
        bassExtensionMode = mode;
    // The complementary mode passes no tables and so makes every trim an identity. The three
    // reduction modes fill the BS and MD banks but leave the room trims at identity. Modes 1 and
    // -1, like unknown numbers, take the continuous set.
    switch (mode)
    {
        case complementary:     applyPlacement (nullptr, 0, nullptr, nullptr); break;
        case backWallReduction: applyPlacement (nullptr, 0, BWALL_FILTER_BS, BWALL_FILTER_MD); break;
        case sideWallReduction: applyPlacement (nullptr, 0, SWALL_FILTER_BS, SWALL_FILTER_MD); break;
        case floorReduction:    applyPlacement (nullptr, 0, FLOOR_FILTER_BS, FLOOR_FILTER_MD); break;
        default:                setDirectivityFilterContinuous(); break;
    }
    return true;
}

void WooferExtensionGen2::setDirectivityFilterContinuous()
{
    using namespace WooferExtensionTrims;
    // The one placement that has rows for the room trims.
    applyPlacement (CONTINUED_FILTER_EQ, kRoomRows, CONTINUED_FILTER_BS, CONTINUED_FILTER_MD);
}

void WooferExtensionGen2::applyPlacement (const double (*roomRows)[5], int roomRowCount, const double (*bsRows)[5],
                                          const double (*mdRows)[5])
{
    // Every placement starts from flat notches, so notch gains set by the user or by a calibration
    // are lost in the model here.
    zeroNotchGains();
    for (int k = kFirstRoomTrim; k <= kLastRoomTrim; ++k)
    {
        // Records 12 to 17 map to rows 0 to 5, so k = 14 takes row 2. A row the table does not
        // have turns into an identity record that is still stored and sent; skipping it would
        // leave the former placement's trim active.
        const int row = k - kFirstRoomTrim;
        setRoom_Trim (k, placementRecord (k, roomRows != nullptr && row < roomRowCount ? roomRows[row] : nullptr),
                      false);
    }
    // A table given here must have all 20 rows, since no row count comes with it.
    for (int i = 0; i < kBankTrims; ++i)
        setBS_Trim (i, placementRecord (i, bsRows != nullptr ? bsRows[i] : nullptr), false);
    for (int i = 0; i < kBankTrims; ++i)
        setMD_Trim (i, placementRecord (i, mdRows != nullptr ? mdRows[i] : nullptr), false);
}

void WooferExtensionGen2::zeroNotchGains()
{
    for (int n = 0; n < kNotches; ++n)
    {
        // Local copies, because setNotch takes references; frequency and Q are handed back
        // unchanged so that nothing but the gain is lost.
        float f = mainBank.filters[n].fx, gain = 0.0f, q = mainBank.filters[n].q;
        setNotch (n, f, gain, q, false);
    }
}

void WooferExtensionGen2::setRoom_Trim (int k, GFilter filter, bool)
{
    if (! acceptTrim ("room", k, filter))
        return;
    // The whole record is replaced, not just its coefficients. The filter arrives by value, so
    // passing the stored record itself, as setLoadAcousticSettings does, is fine.
    mainBank.filters[k] = filter;
    if (! canSend())
        return;
    // The slot counts from the first notch: record 12 goes to slot 16 and record 17 to slot 21.
    Gen2Messages::sendGFilter (*this, k + Gen2Messages::kNotchSlot, filter, kMainBank);
}

void WooferExtensionGen2::setBS_Trim (int i, GFilter filter, bool)
{
    // The filter's own index is tested first, and a bad one is dropped without a log entry;
    // acceptTrim logs what it refuses.
    if (filter.index < 0 || filter.index >= kBankTrims || ! acceptTrim ("BS", i, filter))
        return;
    bsTrims.filters[i] = filter;
    sendBankTrim (kBsBank, i, filter);
}

void WooferExtensionGen2::setMD_Trim (int i, GFilter filter, bool)
{
    if (filter.index < 0 || filter.index >= kBankTrims || ! acceptTrim ("MD", i, filter))
        return;
    mdTrims.filters[i] = filter;
    sendBankTrim (kMdBank, i, filter);
}

bool WooferExtensionGen2::sendBankTrim (uint8_t bank, int slot, const GFilter& filter)
{
    if (! canSend())
        return false;
    // The slot is used as it is, without the notch offset of the main bank, and of the record just
    // the five coefficients travel. The length has to be set after the build so that it is the one
    // sent.
    Gen2Messages::buildBiquad (messageBuffer, rid, slot, filter.coeffs, bank);
    // The BS and MD banks take no pad byte after the coefficients.
    messageBuffer.tx.length = 27;
    return sendAndAck();
}

// ---- whole settings ----

void WooferExtensionGen2::setLoadAcousticSettings()
{
    bypassed = false;
    if (canSend())
        Gen2Messages::sendDspStart (*this);
    setDelay (delay, false);
    // Blocks the calling thread for 40 ms between the delay and the rest of the settings.
    juce::Thread::sleep (40);
    setExtraGain ((float) optionalGain, false);
    setSubwooferCrossover (crossoverFrequency, false);
    setBassExtensionXO (bassExtensionXO, false);
    for (int i = 0; i < kShelves; ++i)
        setLoShelve (i, lpShelveFrequency[i], lpShelveGain[i], false);
    for (int i = 0; i < kShelves; ++i)
        setHiShelve (i, hpShelveFrequency[i], hpShelveGain[i], false);
    for (int n = 0; n < kNotches; ++n)
    {
        GFilter& r = mainBank.filters[n];
        // The records are sent as they are and setBassExtensionMode is not called, because it
        // would flatten these notches and replace imported trims with table rows.
        setNotch (n, r.fx, r.db, r.q, false);
    }
    for (int k = kFirstRoomTrim; k <= kLastRoomTrim; ++k)
        setRoom_Trim (k, mainBank.filters[k], false);
    for (int i = 0; i < kBankTrims; ++i)
        setBS_Trim (i, bsTrims.filters[i], false);
    for (int i = 0; i < kBankTrims; ++i)
        setMD_Trim (i, mdTrims.filters[i], false);
    if (canSend())
        Gen2Messages::sendBassManagementActive (*this);
    // The level comes last, when the filters and the bass management message have gone out.
    setLevelSensitivity (levelSensitivity, false);
}

void WooferExtensionGen2::sendFlatMeasurementFilters (bool noStore)
{
    for (int i = 0; i < kShelves; ++i)
    {
        // With noStore the 0 lives in this local variable alone, so the user's gain stays in the
        // model; without it, setLoShelve writes the 0 into the model too.
        float f = lpShelveFrequency[i], gain = 0.0f;
        setLoShelve (i, f, gain, noStore);
    }
    float f = hpShelveFrequency[0], gain = 0.0f;
    setHiShelve (0, f, gain, noStore);
    for (int n = 0; n < kFlatMeasurementNotches; ++n)
    {
        float nf = mainBank.filters[n].fx, ngain = 0.0f, q = mainBank.filters[n].q;
        setNotch (n, nf, ngain, q, noStore);
    }
}

void WooferExtensionGen2::setBypassAcousticSettings (bool on)
{
    sendBypassedLevelAndDelay (on);
    // noStore is true, so the model keeps its gains and setLoadAcousticSettings can bring them
    // back to the unit.
    sendFlatMeasurementFilters (true);
}

void WooferExtensionGen2::backupAcousticSettings() { copyBackup (true); }

void WooferExtensionGen2::restoreAcousticSettings() { copyBackup (false); }

void WooferExtensionGen2::copyBackup (bool toBackup)
{
    // One list for both directions: what is backed up is what is restored.
    auto copy = [toBackup] (auto& live, auto& kept) { keepOrRestore (toBackup, live, kept); };
    // A new acoustic setting needs a line here to take part in backup and restore. Quality numbers
    // and the phase partner are not in the list, and nothing is sent from here: after a restore
    // the unit still needs setLoadAcousticSettings.
    copy (levelSensitivity, savedLevelSensitivity);
    copy (delay, savedDelay);
    copy (optionalGain, backupOptionalGain);
    copy (crossoverFrequency, backupCrossoverFrequency);
    copy (bassExtensionXO, savedBassExtensionXO);
    copy (bassExtensionMode, savedBassExtensionMode);
    copy (lpShelveFrequency, backupLpShelveFrequency);
    copy (lpShelveGain, backupLpShelveGain);
    copy (hpShelveFrequency, backupHpShelveFrequency);
    copy (hpShelveGain, backupHpShelveGain);
    copy (mainBank, backupMainBank);
    copy (bsTrims, backupBsTrims);
    copy (mdTrims, backupMdTrims);
}

// ---- sweeps and test signals ----

bool WooferExtensionGen2::Sweep (float level, int, bool bypass, bool crossoverOff)
{
    if (! canSend())
        return false;
    // Bypass and crossovers go out before the volume and the signal, so the sweep does not start
    // through the old filters.
    if (bypass)
        setBypassAcousticSettings (true);
    if (crossoverOff)
        Gen2Messages::sendCrossoversOff (*this);
    engine->sendVolume (level);
    if (canSend())
    {
        TestSignals::setGeneration2 (&messageBuffer, rid, false, false, false, true, false, false, false, false,
                                     false, false, 0, 0);
        sendAndAck();
    }
    // True says that the unit could be reached at the start; the acknowledgement of the test
    // signal is not part of the result.
    return true;
}

void WooferExtensionGen2::keepMeasurementGains()
{
    // A sweep that follows another one before the gains were restored finds
    // them still at the 0 that sweep left: the gains kept then stay the user's.
    if (measurementHold.held)
    {
        // Looks at exactly the seven gains that sendFlatMeasurementFilters sets. If one of them is
        // no longer 0, say notch 2 now at -3 dB, the settings were changed since the last sweep,
        // and the current gains replace the held ones.
        bool stillFlat = lpShelveGain[0] == 0.0f && lpShelveGain[1] == 0.0f && hpShelveGain[0] == 0.0f;
        for (int n = 0; n < kFlatMeasurementNotches; ++n)
            stillFlat = stillFlat && mainBank.filters[n].db == 0.0f;
        if (stillFlat)
            return;
    }
    // Has to run before the flat gains are stored: a notch at -6 dB must be copied while the model
    // still says -6.
    measurementHold.held = true;
    std::copy (std::begin (lpShelveGain), std::end (lpShelveGain), measurementHold.lpShelveGain);
    measurementHold.hpShelveGain0 = hpShelveGain[0];
    for (int n = 0; n < kFlatMeasurementNotches; ++n)
        measurementHold.notchGain[n] = mainBank.filters[n].db;
}

bool WooferExtensionGen2::restoreMeasurementGains()
{
    if (! measurementHold.held)
        return false;
    measurementHold.held = false;
    for (int i = 0; i < kShelves; ++i)
    {
        // A local copy, because setLoShelve may limit the gain through its reference.
        float gain = measurementHold.lpShelveGain[i];
        // The frequencies were never held, as the measurement does not change them; they are read
        // from the model as they are now.
        setLoShelve (i, lpShelveFrequency[i], gain, false);
    }
    float gain = measurementHold.hpShelveGain0;
    setHiShelve (0, hpShelveFrequency[0], gain, false);
    for (int n = 0; n < kFlatMeasurementNotches; ++n)
    {
        GFilter& r = mainBank.filters[n];
        float ngain = measurementHold.notchGain[n];
        setNotch (n, r.fx, ngain, r.q, false);
    }
    return true;
}

void WooferExtensionGen2::keepPlacement()
{
    // The run's later sweeps find the run's own placement: the first one's is the user's.
    if (placementHold.held)
        return;
    // The values follow the order in which PlacementHold declares its members.
    placementHold = { true, bassExtensionMode, bassExtensionXO, mainBank, bsTrims, mdTrims };
}

bool WooferExtensionGen2::restorePlacement()
{
    if (! placementHold.held)
        return false;
    placementHold.held = false;
    // The fields are assigned directly, since setBassExtensionMode would fill the banks from its
    // tables and destroy the trims about to be put back.
    bassExtensionMode = placementHold.mode;
    bassExtensionXO = placementHold.crossover;
    mainBank = placementHold.main;
    bsTrims = placementHold.bs;
    mdTrims = placementHold.md;
    return true;
}

bool WooferExtensionGen2::Sweep2 (float level, int, bool prepare, bool crossoverOff, bool driver1, bool driver2,
                                  bool driver3)
{
    if (! canSend())
        return false;
    if (prepare)
    {
        setBypassAcousticSettings (true);
        // The bypass just sent its own level and delay. Both are set again from the model, with
        // noStore since the values come from there, so that the filters are what remains flat.
        setLevelSensitivity (levelSensitivity, true);
        setDelay (delay, true);
        juce::Thread::sleep (200);
        // The measurement needs these flat in the model too (a reload during
        // it must not bring them back); the user's gains are kept to restore.
        keepMeasurementGains();
        // This call stores the zeros, unlike the one inside the bypass. Without the gains kept
        // just before, the user's values would be gone from the model.
        sendFlatMeasurementFilters (false);
    }
    if (crossoverOff)
        Gen2Messages::sendCrossoversOff (*this);
    // Not stored: optionalGain keeps the user's value, and the next setLoadAcousticSettings sends
    // that one again.
    setExtraGain (6.0f, true);
    engine->sendVolume (level);
    if (canSend())
    {
        TestSignals::setGeneration2 (&messageBuffer, rid, false, false, false, true, false, driver1, driver2,
                                     driver3, false, false, 0, 0);
        sendAndAck();
    }
    return true;
}

bool WooferExtensionGen2::setTestSignal (bool f1, bool f2, bool, bool f4, bool f5, bool f6, bool f7, bool f8,
                                         bool f9, int level, int frequency)
{
    if (! canSend())
        return false;
    // The continuous set and the 6 dB belong to f1 alone; other signals play through whatever
    // filters the unit has at the moment.
    if (f1)
    {
        // The unit plays it through the continuous set; the model keeps its own
        // filters (a calibration's trims, the notch gains) for the next reload.
        const FilterGroup keptMain = mainBank, keptBs = bsTrims, keptMd = mdTrims;
        // Mode -1 with noStore leaves bassExtensionMode alone but rewrites the banks, hence the
        // three copies. They are assigned back without sending, so from here on the unit and the
        // model differ until the settings are loaded again.
        setBassExtensionMode (-1, true);
        mainBank = keptMain;
        bsTrims = keptBs;
        mdTrims = keptMd;
        setExtraGain (6.0f, true);
        if (! canSend())
            return false;
    }
    // The third flag has no name above and is not passed on.
    TestSignals::setGeneration2 (&messageBuffer, rid, f1, f2, f4, f5, f6, f7, f8, f9, false, false, level, frequency);
    return sendAndAck();
}

// ---- unit memory and switches ----

bool WooferExtensionGen2::storedDipON() { return readStoredDip() == 1; }

int WooferExtensionGen2::readStoredDip()
{
    int dips[8] {};
    double level = 0.0;
    // Gives -1 when the switches could not be read, apart from 0 for off; storedDipON counts both
    // as not on.
    if (! ReadDips (dips, &level))
        return -1;
    // Other bits of the byte do not matter: 0x30 gives 1, 0x20 gives 0.
    return (dips[3] & kStoredSettingsDip) != 0 ? 1 : 0;
}

bool WooferExtensionGen2::setStartupVolume (double dB)
{
    // The level only reaches the unit's memory with the store that follows it.
    return Gen2Messages::setStartupVolume (*this, dB) && Gen2Messages::storeGroupSettings (*this);
}

// ---- calibration quality and import ----

bool WooferExtensionGen2::setQualityNumbers (float flatness, float correlation)
{
    qualityFlatness = flatness;
    qualityCorrelation = correlation;
    return true;
}

bool WooferExtensionGen2::getQualityNumbers (float* flatness, float* correlation)
{
    if (flatness != nullptr)
        *flatness = qualityFlatness;
    if (correlation != nullptr)
        *correlation = qualityCorrelation;
    return true;
}

bool WooferExtensionGen2::SetWooferExtensionCalValues (juce::InputStream* in)
{
    if (in == nullptr)
        return false;
    WooferSystemResult result;
    // Parsed into a local result first, so a failed read leaves the model untouched.
    if (! WooferSystemResult::read (*in, result))
        return false;

    bassExtensionXO = result.crossover;
    qualityFlatness = result.flatness;
    qualityCorrelation = result.correlation;
    // The mode number is not changed and nothing is sent. The imported trims reach the unit with
    // the next setLoadAcousticSettings, and a later setBassExtensionMode would overwrite them.
    for (const auto& e : result.filters)
    {
        FilterGroup& group = e.bank == WooferSystemResult::Bank::bs   ? bsTrims
                             : e.bank == WooferSystemResult::Bank::md ? mdTrims
                                                                      : mainBank;
        GFilter& r = group.filters[e.position];
        // Setting the index to the position lets BS and MD trims pass the own-index check when
        // they are sent. The rate is left as it was.
        r.index = e.position;
        r.fx = e.fx;
        r.db = e.db;
        r.q = e.q;
        r.type = {};
        // For a notch these coefficients are not what is sent: setNotch computes new ones from
        // frequency, gain and Q.
        std::copy (std::begin (e.coeffs), std::end (e.coeffs), r.coeffs);
    }
    return true;
}

// ---- display ----

std::vector<Filter> WooferExtensionGen2::getFilterVector()
{
    std::vector<Filter> list;
    auto add = [&list] (const char* type, double hz, double dB, double q, int rate) {
        // The id is the list size before the entry is added, which numbers the LF shelves 0 and 1,
        // the HF shelves 2 and 3 and the notches 4 to 7.
        list.push_back (displayFilter ((int) list.size(), type, hz, dB, q, rate, kRate));
    };
    for (int i = 0; i < kShelves; ++i)
        add ("LOWSHELF", lpShelveFrequency[i], lpShelveGain[i], 0.5, lpShelveSR[i]);
    for (int i = 0; i < kShelves; ++i)
        add ("HISHELF", hpShelveFrequency[i], hpShelveGain[i], 0.5, hpShelveSR[i]);
    // Four of the twelve notches are listed; the rest and all trims stay out of the display.
    for (int n = 0; n < 4; ++n)
    {
        const GFilter& r = mainBank.filters[n];
        add ("NOTCH", r.fx, r.db, r.q, r.rate);
    }
    return list;
}

// ---- setup file ----

bool WooferExtensionGen2::write (juce::OutputStream* out)
{
    // No outcome of the section's writing is passed on, so true does not confirm that the stream
    // took the data.
    WooferExtensionSection::write (*this, out);
    return true;
}

bool WooferExtensionGen2::read (juce::InputStream* in)
{
    return WooferExtensionSection::read (*this, in);
}
