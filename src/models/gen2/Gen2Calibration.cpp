/*
 * Parses optimiser output and writes it into a model's delay, level and filter fields. Local
 * results arrive as key/value lines that are applied one by one in file order; cloud results
 * arrive as a parsed object whose filter list is walked element by element. The four local and
 * cloud imports end in finish, which clears leftover gains and marks the calibration kind, while
 * the woofer-system import sets only its own three fields. Values are stored here without range
 * limits.
 */
#include "Gen2Calibration.h"
#include "network/SetupText.h"

#include "Gen2Section.h"
#include "SubwooferGen2.h"
#include "ThreewayGen2.h"
#include "WooferSystemResult.h"
#include "outside/OutsideJson.h"

namespace
{
constexpr int kMonitorLocalNotches = 6;
constexpr int kSubwooferLocalNotches = 12;

// A member of a cloud result, taken as text and read as a decimal number.
bool member (const juce::var& object, const char* name, float& out)
{
    return Gen2Section::readDecimal (object.getProperty (name, juce::var()).toString(), out);
}

juce::Array<juce::var> sosList (const juce::var& result)
{
    // A missing "filter" or "sos" member yields an empty list, so the caller fills no notch and
    // finish then zeroes the gains.
    const juce::var sos = result.getProperty ("filter", juce::var()).getProperty ("sos", juce::var());
    if (const auto* list = sos.getArray())
        return *list;
    return {};
}

// The notch values of a "sos" element; false when one is not a finite number.
bool sosNotch (const juce::var& element, float& hz, float& dB, float& q)
{
    // Read into locals first, so a failure leaves the caller's values untouched instead of half
    // replaced.
    float f = 0, g = 0, qq = 0;
    if (! member (element, "fc", f) || ! member (element, "g", g) || ! member (element, "q", qq))
        return false;
    hz = f;
    dB = g;
    q = qq;
    return true;
}

// Applies one "[Notch_n_...]" line to notch n - 1 of arrays holding `limit`
// notches; false when the key is not a notch key.
bool applyNotchLine (const juce::String& key, const juce::String& value, int limit, float* freq, float* gain, float* q,
                     const juce::String& who)
{
    juce::String suffix;
    const int n = Gen2Calibration::keyNumber (key, "[Notch_", suffix);
    // Zero also comes back for a key numbered 0, so target[n - 1] below cannot index before the
    // array.
    if (n == 0)
        return false;
    float* target = suffix == "Frequency_Hz]" ? freq : suffix == "Gain_dB]" ? gain : suffix == "Q]" ? q : nullptr;
    if (target == nullptr)
        return true;
    if (n > limit)
    {
        juce::Logger::writeToLog (who + ": result line " + key + " beyond notch " + juce::String (limit) + ", ignored");
        return true;
    }
    Gen2Section::readDecimal (value, target[n - 1]);
    return true;
}

// The start of every cloud result: delay from "delayrel" (seconds) and level
// levelBase - "levelcorrdb". False, nothing applied, when it is not an object.
bool takeCloudDelayAndLevel (DeviceModel& m, const juce::var& result, double levelBase)
{
    if (! result.isObject())
    {
        juce::Logger::writeToLog (m.className + ": cloud calibration result is not an object, nothing applied");
        return false;
    }
    // Seconds become milliseconds, 0.0025 giving 2.5; below, a base of -3 and a correction of 4
    // give level -7.
    float v = 0.0f;
    if (member (result, "delayrel", v))
        m.delay = (double) v * 1000.0;
    if (member (result, "levelcorrdb", v))
        m.levelSensitivity = levelBase - (double) v;
    return true;
}

// The end of every import: the gains of the notches the result did not fill
// are zeroed (frequencies and Qs stay) and the calibration kind is set.
template <size_t N>
void finish (DeviceModel& m, float (&notchGain)[N], int filled, int kind)
{
    // N comes from the array itself. Without jmax a negative count would turn into a huge size_t
    // and the loop would clear nothing.
    for (size_t i = (size_t) juce::jmax (0, filled); i < N; ++i)
        notchGain[i] = 0.0f;
    m.calibrationStatusFlag = kind;
}
} // namespace

int Gen2Calibration::keyNumber (const juce::String& key, const juce::String& prefix, juce::String& suffix)
{
    if (! key.startsWith (prefix))
        return 0;
    const juce::String rest = key.substring (prefix.length());
    const juce::String digits = rest.initialSectionContainingOnly ("0123456789");
    // For "[Notch_12_Q]" the rest is "12_Q]": the digits are "12", the underscore follows at index
    // 2 and the suffix becomes "Q]". At most three digits keep the number well within int. A
    // malformed key leaves suffix as it was passed in.
    if (digits.isEmpty() || digits.length() > 3 || rest[digits.length()] != '_')
        return 0;
    suffix = rest.substring (digits.length() + 1);
    return digits.getIntValue();
}

// ---- monitors ----

void Gen2Calibration::applyMonitorLocal (Gen2Monitor& m, juce::InputStream* in)
{
    if (in == nullptr)
        return;
    auto& s = m.settings;
    DeviceModel::forEachTunefitLine (in, [&m, &s] (const juce::String& key, const juce::String& value) {
        float v = 0.0f;
        if (SetupText::isKey (key, "[Time_of_Flight_s]"))
        {
            if (Gen2Section::readDecimal (value, v))
                m.delay = (double) v * 1000.0;
        }
        else if (SetupText::isKey (key, "[Level_dB]"))
        {
            if (Gen2Section::readDecimal (value, v))
                m.levelSensitivity = v;
        }
        else if (juce::String suffix; const int n = Gen2Calibration::keyNumber (key, "[Shelf_", suffix))
        {
            // Shelves 1 and 2 are the HF shelves 0 and 1, shelves 3 and 4 the LF ones.
            if (n > 4)
                return;
            // Only 1 to 4 get here, since 0 fails the condition and larger numbers have returned,
            // so the indices stay 0 or 1; shelf 4 writes index 1 of the LF arrays.
            float* freq = n <= 2 ? &s.hiShelfFreq[n - 1] : &s.loShelfFreq[n - 3];
            float* gain = n <= 2 ? &s.hiShelfGain[n - 1] : &s.loShelfGain[n - 3];
            if (suffix == "Frequency_Hz]")
                Gen2Section::readDecimal (value, *freq);
            else if (suffix == "Gain_dB]")
                Gen2Section::readDecimal (value, *gain);
        }
        else
        {
            applyNotchLine (key, value, kMonitorLocalNotches, s.notchFreq, s.notchGain, s.notchQ, m.className);
        }
    });
    // The fixed limit is passed, not the number of lines seen, so finish leaves the gains of
    // notches 1 to 6 alone whether or not the text named them.
    finish (m, s.notchGain, kMonitorLocalNotches, 1);
}

void Gen2Calibration::applyMonitorCloud (Gen2Monitor& m, const juce::var& result)
{
    if (! takeCloudDelayAndLevel (m, result, 0.0))
        return;
    auto& s = m.settings;
    // Cleared first, so a result without shelf elements leaves the shelves flat.
    for (int i = 0; i < Gen2Monitor::kShelves; ++i)
        s.loShelfGain[i] = s.hiShelfGain[i] = 0.0f;

    int n = 0;
    bool tookHps = false, tookLps = false;
    for (const auto& element : sosList (result))
    {
        const juce::String type = element.getProperty ("type", juce::var()).toString();
        float hz = 0, dB = 0, q = 0;
        if (type == "NOTCH")
        {
            if (n >= Gen2Monitor::kNotches)
            {
                juce::Logger::writeToLog (m.className + ": cloud result notch beyond "
                                          + juce::String (Gen2Monitor::kNotches) + ", ignored");
                // The loop goes on, because shelf elements may still follow.
                continue;
            }
            // An unreadable notch does not advance n, so the filled ones stay contiguous, as
            // finish expects.
            if (! sosNotch (element, hz, dB, q))
                continue;
            // Gains arriving as -3, +2, -4, +1 are held as +1, -3, -4, +2: a later boost sends the
            // notch at index 0 to slot n. A boost at n = 0 is already in place.
            if (n > 0 && dB > 0.0f)
            {
                // The last boosting notch takes index 0; the notch there moves to its place.
                s.notchFreq[n] = s.notchFreq[0];
                s.notchGain[n] = s.notchGain[0];
                s.notchQ[n] = s.notchQ[0];
                s.notchFreq[0] = hz;
                s.notchGain[0] = dB;
                s.notchQ[0] = q;
            }
            else
            {
                s.notchFreq[n] = hz;
                s.notchGain[n] = dB;
                s.notchQ[n] = q;
            }
            ++n;
        }
        else if (type == "HPS" || type == "LPS")
        {
            bool& taken = type == "HPS" ? tookHps : tookLps;
            if (taken)
                continue;
            // Marked before the values are read, so the first element of a type counts even when
            // unreadable and a later one is ignored.
            taken = true;
            float f = 0, g = 0;
            if (! member (element, "fc", f) || ! member (element, "g", g))
                continue;
            (type == "HPS" ? s.hiShelfFreq : s.loShelfFreq)[1] = f;
            (type == "HPS" ? s.hiShelfGain : s.loShelfGain)[1] = g;
        }
    }
    finish (m, s.notchGain, n, 3);
}

void Gen2Calibration::applyWooferSystem (ThreewayGen2& m, juce::InputStream* in)
{
    if (in == nullptr)
        return;
    juce::var json;
    if (const auto parsed = OutsideJson::parseStream (*in, json); parsed.failed() || ! WooferSystemResult::isResult (json))
    {
        juce::Logger::writeToLog (m.className + ": woofer-system result is not a JSON object, nothing applied"
                                  + (parsed.failed() ? " (" + parsed.getErrorMessage() + ")" : juce::String()));
        return;
    }
    // The crossover is replaced for any accepted object, while a quality number that cannot be
    // read keeps its old value.
    m.bassExtensionXO = WooferSystemResult::crossoverOf (json);
    float v = 0.0f;
    if (member (json, "RateFlatness", v))
        m.qualityFlatness = v;
    if (member (json, "RateCorrelated", v))
        m.qualityCorrelation = v;
}

// ---- subwoofers ----

void Gen2Calibration::applySubwooferLocal (SubwooferGen2& m, juce::InputStream* in)
{
    if (in == nullptr)
        return;
    auto& s = m.settings;
    DeviceModel::forEachTunefitLine (in, [&m, &s] (const juce::String& key, const juce::String& value) {
        float v = 0.0f;
        // Only the key matters: the flight time is not read, and text without this line leaves the
        // delay as it was.
        if (SetupText::isKey (key, "[Time_of_Flight_s]"))
            m.delay = 0.0;
        else if (SetupText::isKey (key, "[Level_dB]"))
        {
            if (Gen2Section::readDecimal (value, v))
                m.levelSensitivity = v;
        }
        else if (SetupText::isKey (key, "[Shelf_Offset_dB]"))
        {
            // Works on the level already stored, so this line must follow "[Level_dB]": -6 with an
            // offset of 2 gives -8, whereas a later level line would overwrite the subtraction.
            if (Gen2Section::readDecimal (value, v))
                m.levelSensitivity -= v;
        }
        else
        {
            applyNotchLine (key, value, kSubwooferLocalNotches, s.notchFreq, s.notchGain, s.notchQ, m.className);
        }
    });
    finish (m, s.notchGain, kSubwooferLocalNotches, 1);
}

void Gen2Calibration::applySubwooferCloud (SubwooferGen2& m, const juce::var& result)
{
    if (! takeCloudDelayAndLevel (m, result, -3.0))
        return;
    auto& s = m.settings;

    const auto list = sosList (result);
    if (list.size() > SubwooferGen2::kNotches)
        juce::Logger::writeToLog (m.className + ": cloud result has " + juce::String (list.size())
                                  + " filters, only the first " + juce::String (SubwooferGen2::kNotches) + " used");
    const int taken = juce::jmin (list.size(), SubwooferGen2::kNotches);
    // Element i belongs to slot i; one that is skipped does not shift the later ones, unlike in
    // the monitor import.
    for (int i = 0; i < taken; ++i)
    {
        const auto& element = list.getReference (i);
        float hz = 0, dB = 0, q = 0;
        if (element.getProperty ("type", juce::var()).toString() == "NOTCH" && sosNotch (element, hz, dB, q))
        {
            s.notchFreq[i] = hz;
            s.notchGain[i] = dB;
            s.notchQ[i] = q;
        }
    }
    finish (m, s.notchGain, taken, 3);
}
