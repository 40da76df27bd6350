/*
 * Builds and reads the fixed-point frames that the models exchange with their units, and turns
 * setup-file and calibration text into numbers. A request is built in a set order: beginFrame
 * clears the buffer and writes the address, put24 appends values, endFrame fixes the length. After
 * a send, reply24 reads that same buffer, so a reply must be read before the next frame is begun.
 * Shelf and notch frames also need the slot's sample rate, which querySlotRate asks the unit for.
 */
#include "Gen1Common.h"
#include "outside/OutsideNumber.h"

#include "network/SetupText.h"
#include "network/vkMessageFormat.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace
{
constexpr int kCrcAndFlag = 3;

bool isBlankOrControl (juce::juce_wchar c) { return c == ' ' || (c >= 9 && c <= 13); }
bool isDigit (juce::juce_wchar c) { return c >= '0' && c <= '9'; }

// "[<prefix><n><suffix>]" with n written without sign or leading zero.
bool numberedKey (const juce::String& key, const char* prefix, const juce::String& suffix, int& number)
{
    // "[Notch_12_Q]" with prefix "[Notch_" and suffix "_Q]" gives from 7 and to 9, so the digits
    // are "12". When prefix and suffix meet or overlap there is no number between them.
    if (! key.startsWith (prefix) || ! key.endsWith (suffix))
        return false;
    const int from = (int) std::strlen (prefix);
    const int to = key.length() - suffix.length();
    // At most four digits, so getIntValue cannot overflow.
    if (to <= from || to - from > 4)
        return false;
    const juce::String digits = key.substring (from, to);
    if (! digits.containsOnly ("0123456789") || digits[0] == '0')
        return false;
    number = digits.getIntValue();
    return true;
}
} // namespace

// ---- frames ----

void Gen1Common::beginFrame (vrkMessageBuffer& b, int address, std::initializer_list<uint8_t> head)
{
    b.tx.clear();
    b.rx.clear();
    b.tx.put ((uint8_t) address);
    for (auto x : head)
        b.tx.put (x);
}

void Gen1Common::put24 (vrkMessageBuffer& b, int64_t value)
{
    // The masks keep the low 24 bits: 48000 goes out as 00 BB 80 and -1 as FF FF FF. A value
    // outside 24 bits loses its upper part silently, so callers limit it first.
    b.tx.put ((uint8_t) ((value >> 16) & 0xFF));
    b.tx.put ((uint8_t) ((value >> 8) & 0xFF));
    b.tx.put ((uint8_t) (value & 0xFF));
}

void Gen1Common::endFrame (vrkMessageBuffer& b)
{
    // The three closing bytes are only counted here, not written. A slot query of four bytes gets
    // length 7.
    b.tx.length = b.tx.position + kCrcAndFlag;
}

// Bytes 5..7 need a reply length of at least 11. A 0 can mean a short reply or a real zero;
// callers treat both as no value.
int Gen1Common::reply24 (const vrkMessageBuffer& b, int first)
{
    // The reply's length counts its CRC and end flag; bytes beyond the data are not values.
    if (first < 0 || first + 3 > b.rx.length - kCrcAndFlag)
        return 0;
    return (b.rx.data[first] << 16) | (b.rx.data[first + 1] << 8) | b.rx.data[first + 2];
}

bool Gen1Common::sendFrame (DeviceModel& model, std::initializer_list<uint8_t> bytes)
{
    // Checked before the buffer is touched. The reply stays in the model's messageBuffer for the
    // caller to read.
    if (! model.canSend())
        return false;
    beginFrame (model.messageBuffer, model.rid, bytes);
    endFrame (model.messageBuffer);
    return model.sendAndAck();
}

int32_t Gen1Common::fraction24 (double x)
{
    // Truncates toward zero, so 0.5 gives 4194303 and -0.5 gives -4194303. Nothing is limited
    // here: above 1.0 the result no longer fits a signed 24-bit value.
    return (int32_t) std::trunc (x * kFullScale);
}

int32_t Gen1Common::gain24 (double dB)
{
    return fraction24 (std::pow (10.0, dB / 20.0));
}

int32_t Gen1Common::samplesAt48k (double ms)
{
    // Adding a half before the floor rounds to the nearest sample: 0.01 ms (0.48) gives 0, 0.02 ms
    // (0.96) gives 1.
    return (int32_t) std::floor (ms * 48.0 + 0.5);
}

// ---- filter slots ----

bool Gen1Common::querySlotRate (DeviceModel& model, uint8_t subCommand, uint8_t slot, int& rate)
{
    if (! model.canSend())
        return false;
    vrkMessageBuffer& b = model.messageBuffer;
    beginFrame (b, model.rid, { 0x10, subCommand, slot });
    endFrame (b);
    if (! model.sendAndAck())
        return false;
    const int reported = reply24 (b, 5);
    // A zero rate is not stored, since the models read a cached 0 as "not known yet" and ask
    // again.
    if (reported <= 0)
        return false;
    rate = reported;
    return true;
}

bool Gen1Common::notchAcceptable (float hz, float q, int fs)
{
    if (! std::isfinite (hz) || ! std::isfinite (q) || ! (q > 0.0f) || fs / 2 <= 0)
        return false;
    const double half = fs / 2;
    // The last test is the bandwidth limit multiplied out, which avoids a division by Q. At 48000
    // Hz with Q 0.5 the frequency must stay below 12000 Hz; with Q above 1 the half-rate limit is
    // the tighter one.
    return hz >= 0.0f && hz <= half && (double) hz < half * (double) q;
}

bool Gen1Common::buildLatticeNotch (vrkMessageBuffer& b, int address, uint8_t subCommand, uint8_t slot,
                                    float hz, float dB, float q, int fs)
{
    if (! notchAcceptable (hz, q, fs))
    {
        juce::Logger::writeToLog (juce::String::formatted ("A notch at %g Hz with Q %g cannot be held at a rate of %d Hz: not sent.",
                                                           (double) hz, (double) q, fs));
        // Clearing both messages keeps an earlier frame from staying behind as if it were this
        // notch.
        b.tx.clear();
        b.rx.clear();
        return false;
    }
    // The monitors' lattice frame; other users differ only in the sub-command.
    SqrNotch::set24bit (&b, address, slot, hz, dB, q, fs);
    b.tx.data[2] = subCommand;
    return true;
}

Gen1Common::ShelfCoefficients Gen1Common::shelfCoefficients (float hz, float dB, int fs)
{
    // pi / fs and its doubling in single precision, as the unit computes them.
    const float twoPiOverFs = 2.0f * ((float) kPi / (float) fs);
    double w = (double) hz * (double) twoPiOverFs;
    // Outside this range the first-order formula no longer holds; holding the
    // angle at the limit keeps the coefficient continuous instead of flipping
    // to a filter of the opposite sign near the top of the band.
    if (! (w >= kShelfMinAngle))
        w = kShelfMinAngle;
    // At 48 kHz the upper limit is reached at about 15542 Hz; higher corners get the same
    // coefficient.
    w = std::min (w, kShelfMaxAngle);

    const double t = std::tan (w / 2.0);
    // The angle limits keep t above 0, so k stays between -1 and 1 and the square root below is
    // real. At a quarter of the rate t is 1 and k is about 0.
    const double k = (t - 1.0) / (t + 1.0);

    ShelfCoefficients c;
    c.k = fraction24 (k);
    c.s = fraction24 (std::sqrt (1.0 - k * k));
    // Sent at half scale: +3 dB is a factor of about 1.41, which would not fit the format, but its
    // half, 0.71, does.
    c.g = (int32_t) std::trunc (std::pow (10.0, dB / 20.0) * kFullScale * 0.5);
    return c;
}

bool Gen1Common::buildShelf (vrkMessageBuffer& b, int address, uint8_t slot, float hz, float dB, int fs)
{
    // A rate of 0 would divide by zero in the coefficients. The buffer is left untouched, unlike
    // after a refused notch.
    if (fs <= 0)
        return false;
    const auto c = shelfCoefficients (hz, dB, fs);
    beginFrame (b, address, { 0x10, 0x06, slot });
    put24 (b, c.k);
    put24 (b, fs);
    put24 (b, c.g);
    put24 (b, c.s);
    endFrame (b);
    return true;
}

double Gen1Common::displayRate (int unitRate)
{
    return unitRate > 0 ? (double) unitRate : (double) kDisplayRateFallback;
}

// ---- setup-file sections ----

float Gen1Common::setupReal (const SetupField& value)
{
    return (float) SetupText::decimalValue (value, true);
}

bool Gen1Common::readBlockValues (LoudspeakerModel::SectionLines& lines, SetupField* values, int count)
{
    return lines.values (count, values);
}

int Gen1Common::blockIndex (const SetupField& number)
{
    // The file's whole-number reading (blanks, then digits); a number of
    // any length never overflows, and anything above the cap is no block.
    constexpr int kCap = 1 << 20;
    const char* p = number.bytes();
    const char* const end = p + number.size();
    // Blanks are the ASCII ones alone, as for every number of the file.
    while (p < end && (*p == ' ' || (*p >= 9 && *p <= 13)))
        ++p;
    int n = 0;
    bool any = false;
    for (; p < end && isDigit (*p); ++p)
    {
        any = true;
        // Once n reaches the cap it stays there through further digits, and the return below turns
        // it into -1. Before capping, the largest product is about ten million, well inside an
        // int.
        n = std::min (n * 10 + (int) (*p - '0'), kCap);
    }
    return any && n >= 1 && n < kCap ? n - 1 : -1;
}

void Gen1Common::readNotchBlock (LoudspeakerModel::SectionLines& lines, const SetupField& number,
                                 const LoudspeakerModel::Notches& n, bool keepRate)
{
    SetupField values[4];
    // The lines are taken before the number is checked; otherwise the values of an unknown notch
    // would be read as keys of the section.
    if (! readBlockValues (lines, values, 4))
        return;
    const int index = blockIndex (number);
    if (! n.valid (index))
        return;
    n.frequency[index] = setupReal (values[0]);
    n.gain[index] = setupReal (values[1]);
    n.q[index] = setupReal (values[2]);
    n.rate[index] = keepRate ? values[3].getIntValue() : 0;
}

// ---- calibration results ----

Gen1Common::Number Gen1Common::resultNumber (const juce::String& text)
{
    const juce::String s = text.replaceCharacter (',', '.');
    const int n = s.length();
    int i = 0;
    while (i < n && isBlankOrControl (s[i]))
        ++i;
    const int start = i;
    if (i < n && (s[i] == '+' || s[i] == '-'))
        ++i;

    Number result;
    const juce::String rest = s.substring (i, i + 3).toLowerCase();
    // Only three characters are compared, so "infinity" is caught too, with or without a sign.
    if (rest == "nan" || rest == "inf")
    {
        result.valid = false;
        return result;
    }

    int digits = 0;
    while (i < n && isDigit (s[i]))
        ++i, ++digits;
    if (i < n && s[i] == '.')
    {
        ++i;
        while (i < n && isDigit (s[i]))
            ++i, ++digits;
    }
    // Digits on either side of the point count, so ".5" and "5." are numbers and a lone "." is
    // not.
    if (digits == 0)
        return result;   // no number at the start: 0

    // An exponent counts only when digits follow it.
    if (i < n && (s[i] == 'e' || s[i] == 'E'))
    {
        int j = i + 1;
        if (j < n && (s[j] == '+' || s[j] == '-'))
            ++j;
        if (j < n && isDigit (s[j]))
        {
            while (j < n && isDigit (s[j]))
                ++j;
            // Moves past the exponent only now that it is complete: "3.2e" is read as 3.2, "3.2e1"
            // as 32.
            i = j;
        }
    }

    const double value = OutsideNumber::readDouble (s.substring (start, i));
    // Tested before the cast, because converting a double beyond the float range is undefined;
    // "1e39" ends here.
    if (! std::isfinite (value) || std::abs (value) > (double) FLT_MAX)
    {
        result.valid = false;
        return result;
    }
    result.value = (float) value;
    return result;
}

Gen1Common::Number Gen1Common::resultNumber (const juce::var& value)
{
    // These have no number in their text form, so they count as a valid 0, not as invalid.
    if (value.isVoid() || value.isUndefined() || value.isObject() || value.isArray())
        return {};
    return resultNumber (value.toString());
}

bool Gen1Common::notchKey (const juce::String& key, int& number, Field& field)
{
    // The suffix decides the field. The number is not checked against the model's notch count; the
    // caller does that.
    if (numberedKey (key, "[Notch_", "_Frequency_Hz]", number))
        field = Field::frequency;
    else if (numberedKey (key, "[Notch_", "_Gain_dB]", number))
        field = Field::gain;
    else if (numberedKey (key, "[Notch_", "_Q]", number))
        field = Field::q;
    else
        return false;
    return true;
}

bool Gen1Common::shelfKey (const juce::String& key, int& number, Field& field)
{
    if (numberedKey (key, "[Shelf_", "_Frequency_Hz]", number))
        field = Field::frequency;
    else if (numberedKey (key, "[Shelf_", "_Gain_dB]", number))
        field = Field::gain;
    else
        return false;
    return true;
}
