/*
 * Extends Gen2Monitor with a bass-extension crossover, group-delay compensation, two quality
 * figures, a phase partner and filter groups. Loading sends the stored values as a series of
 * frames, bypassing sends flat ones, and Sweep starts from one of the two before it plays the test
 * signal. The setters with a noStore flag can send a value without touching the stored one, which
 * bypass and Sweep rely on. Three small hooks write and read the extra setup-file keys.
 */
#include "ThreewayGen2.h"
#include "network/SetupText.h"

#include "Gen2Calibration.h"
#include "Gen2Section.h"
#include "network/vkMessageFormat.h"
#include "network/vrkVNetEngine.h"

#include <algorithm>

ThreewayGen2::ThreewayGen2() : Gen2Monitor ("ThreewayGen2", Gen2Messages::kThreewayRate, kMaxDelayMs, 0.6, false)
{
    setConstructedGroups();
}

ThreewayGen2::ThreewayGen2 (const ThreewayGen2& other, bool full) : Gen2Monitor (other, full)
{
    bassExtensionXO = other.bassExtensionXO;
    phaseCalibratedWith = other.phaseCalibratedWith;
    // The bass-extension crossover and the phase partner go into every copy. The quality figures
    // and the filter groups belong together: a copy without full starts both afresh.
    if (! full)
    {
        setConstructedGroups();
        qualityFlatness = 0.0f;
        qualityCorrelation = 0.0f;
        return;
    }
    qualityFlatness = other.qualityFlatness;
    qualityCorrelation = other.qualityCorrelation;
    std::copy (std::begin (other.filterGroups), std::end (other.filterGroups), std::begin (filterGroups));
}

void ThreewayGen2::setConstructedGroups()
{
    // Only filters 16 to 19 of the third group get these values; the other filters stay as they
    // were constructed.
    for (int i = 16; i < 20; ++i)
    {
        GFilter& f = filterGroups[2].filters[i];
        f.rate = 96000;
        f.fx = 40.0f;
        f.db = 0.0f;
        f.q = 1.0f;
    }
}

void ThreewayGen2::backupAcousticSettings()
{
    // This list and the one in restoreAcousticSettings have to match: a field added to only one of
    // them would be lost, or overwritten with an old value, on restore.
    Gen2Monitor::backupAcousticSettings();
    savedBassExtensionXO = bassExtensionXO;
    savedBassExtensionMode = bassExtensionMode;
    savedGroupDelayCompensation = groupDelayCompensation;
    for (int i = 0; i < kFilterGroups; ++i)
        backupFilterGroups[i].keep (filterGroups[i]);
}

void ThreewayGen2::restoreAcousticSettings()
{
    Gen2Monitor::restoreAcousticSettings();
    bassExtensionXO = savedBassExtensionXO;
    bassExtensionMode = savedBassExtensionMode;
    groupDelayCompensation = savedGroupDelayCompensation;
    for (int i = 0; i < kFilterGroups; ++i)
        backupFilterGroups[i].restoreInto (filterGroups[i]);
}

void ThreewayGen2::setLoadAcousticSettings()
{
    // Ends the state that setBypassAcousticSettings (true) leaves, before the stored values go out
    // again.
    bypassed = false;
    Gen2Messages::sendDspStart (*this);
    setDelay (delay, false);
    setLevelSensitivity (levelSensitivity, false);
    setExtraGain ((float) settings.extraGain, false);
    // The stored code is handed back to its own setter, so storing changes nothing and only the
    // frame matters. The same holds for bassExtensionXO below.
    setGroupDelayCompensation (groupDelayCompensation, false);
    sendStoredFilters();
    setSubwooferCrossover (settings.crossover, false);
    setBassExtensionXO (bassExtensionXO, false);
    Gen2Messages::sendBassManagementActive (*this);
}

void ThreewayGen2::setBypassAcousticSettings (bool withLevel)
{
    // With withLevel false the flag is cleared, yet the delay and the filters still go out flat;
    // only the level and the extra gain are left as the unit has them.
    bypassed = withLevel;
    setDelay (0.0, true);
    // Sent with the stored code, so a bypass does not change the compensation.
    setGroupDelayCompensation (groupDelayCompensation, true);
    if (canSend())
        juce::Thread::sleep (50);   // the pause after the group-delay frame, before the level and filters
    if (withLevel)
    {
        setLevelSensitivity (0.0, true);
        setExtraGain (0.0f, true);
    }
    sendFlatFilters();
}

bool ThreewayGen2::Sweep (float level, int, bool bypass, bool crossoverOff)
{
    if (! canSend())
        return false;
    if (bypass)
    {
        setBypassAcousticSettings (true);
    }
    else
    {
        // The stored settings go out first, then some gains are overridden: the extra gain, the
        // low shelves, the first high shelf and the notches from index 12 up. Notches 0 to 11
        // therefore still shape the sweep.
        setLoadAcousticSettings();
        setExtraGain (0.0f, true);
        // The measurement runs with these gains at 0 dB. They are sent, not
        // stored, so the user's settings come back with the next re-send.
        float zero = 0.0f;
        for (int i = 0; i < kShelves; ++i)
        {
            // A copy and a fresh zero are passed, so a setter that writes to its arguments can
            // neither alter the stored frequency nor carry a changed gain into the next call.
            float hz = settings.loShelfFreq[i];
            zero = 0.0f;
            setLoShelve (i, hz, zero, true);
        }
        float hz = settings.hiShelfFreq[0];
        zero = 0.0f;
        setHiShelve (0, hz, zero, true);
        for (int i = 12; i < kNotches; ++i)
        {
            float f = settings.notchFreq[i], q = settings.notchQ[i];
            zero = 0.0f;
            setNotch (i, f, zero, q, true);
        }
    }
    // Has to come after the branch above, because loading the settings sends the stored crossover
    // again.
    if (crossoverOff)
        Gen2Messages::sendCrossoversOff (*this);
    engine->sendVolume (level);
    setTestSignal (false, false, false, false, true, false, false, false, false, 0, 0);
    return true;
}

void ThreewayGen2::getBassExtension (int* mode, int* crossover)
{
    // The mode is reported as 0 and not taken from bassExtensionMode.
    if (mode != nullptr)
        *mode = 0;
    if (crossover != nullptr)
        *crossover = bassExtensionXO;
}

bool ThreewayGen2::setBassExtensionXO (int hz, bool noStore)
{
    if (! noStore)
        bassExtensionXO = hz;
    return Gen2Messages::sendBassExtensionXO (*this, hz);
}

void ThreewayGen2::setSubwooferPhaseWith (juce::String serial, bool)
{
    phaseCalibratedWith = serial;
}

bool ThreewayGen2::setGroupDelayCompensation (int code, bool noStore)
{
    if (! noStore)
        groupDelayCompensation = code;
    // Code 2 goes out as 2 and any other code, 0 included, as 1. The stored field and the setup
    // file keep the code as it was given.
    return Gen2Messages::sendFrame (*this, 0x43, { 0x00, (uint8_t) (code == 2 ? 2 : 1) });
}

bool ThreewayGen2::getGroupDelayCompensation (int* code)
{
    if (code != nullptr)
        *code = groupDelayCompensation;
    return true;
}

bool ThreewayGen2::SetWooferExtensionCalValues (juce::InputStream* in)
{
    Gen2Calibration::applyWooferSystem (*this, in);
    return false;
}

void ThreewayGen2::writeAfterGroupSensitivity (juce::OutputStream* out)
{
    writeInteger (out, "GroupDelayCompensation:", groupDelayCompensation);
}

void ThreewayGen2::writeAfterCrossover (juce::OutputStream* out)
{
    writeInteger (out, "BassExtensionXO(Hz):", bassExtensionXO);
    // readOwnKey looks for the same names without the colon, so a key renamed here has to be
    // renamed there too.
    writeTo (out, "RateFlatness:", formatNumber (qualityFlatness));
    writeTo (out, "RateCorrelated:", formatNumber (qualityCorrelation));
    writeTo (out, "PhaseCalibratedWith:", phaseCalibratedWith);
}

// False means the key is none of these. True means only that the key was recognised: a quality
// figure whose number is not finite keeps its old value.
bool ThreewayGen2::readOwnKey (const SetupField& key, const SetupField& value)
{
    if (SetupText::isKey (key, "GroupDelayCompensation"))
        groupDelayCompensation = value.getIntValue();
    else if (SetupText::isKey (key, "BassExtensionXO(Hz)"))
        bassExtensionXO = value.getIntValue();
    else if (SetupText::isKey (key, "RateFlatness"))
        Gen2Section::takeNumber (value, qualityFlatness);
    else if (SetupText::isKey (key, "RateCorrelated"))
        Gen2Section::takeNumber (value, qualityCorrelation);
    else if (SetupText::isKey (key, "PhaseCalibratedWith"))
        phaseCalibratedWith = value;
    else
        return false;
    return true;
}
