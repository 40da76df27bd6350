/*
 * Turns device settings into request frames and decodes the reply to a notch read. A builder calls
 * begin, appends its payload through the transmit cursor and closes with finish, which takes the
 * length from that cursor, so nothing may be put after it. Single-value settings go through
 * parameter or settingGen2, which run the whole sequence; the two notch builders share
 * putNotchHead and close the frame themselves. Computed values pass through truncate before put24
 * cuts them to three bytes. No state is kept here beyond the caller's buffer.
 */
#include "vkMessageFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace
{
// pi rounded to single precision, as the section formats have always used it;
// the decoder takes the same value so that a section reads back as written.
constexpr double kPiF = 3.1415927410125732;
// The double above is exactly a single-precision value, so this cast loses nothing.
constexpr float kPiFloat = (float) kPiF;
constexpr double kHalfPi = 1.5707963267948966;
// Full scale is 2^23 - 1 because 2^23 itself would set the sign bit of a 24-bit field.
constexpr double kQ23 = 8388607.0;   // 0x7FFFFF

// 2*pi (single precision) / 192000: one Hz as a phase step of the test generators.
constexpr double kSinePhaseStep = 0.00003272492438554764;

// Truncation toward zero that stays defined for every input: NaN gives 0 and
// values beyond the 64-bit range saturate. Fields then keep their low bits.
int64_t truncate (double v)
{
    // NaN fails both comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan (v))
        return 0;
    // The bound lies just under 2^63 (about 9.223e18), so whatever passes both tests fits the
    // cast.
    if (v >= 9.2e18)
        return std::numeric_limits<int64_t>::max();
    if (v <= -9.2e18)
        return std::numeric_limits<int64_t>::min();
    return (int64_t) v;
}

void begin (vrkMessageBuffer* b, int address, uint8_t command)
{
    b->tx.clear();
    // The reply is emptied too, so an earlier answer cannot be taken for the answer to this
    // request.
    b->rx.clear();
    b->tx.put ((uint8_t) (address & 0xFF));
    b->tx.put (command);
}

// Room for the two CRC bytes and the end flag that Send adds.
void finish (vrkMessageBuffer* b)
{
    // A parameter write puts 7 bytes, so its length becomes 10.
    b->tx.length = b->tx.position + 3;
}

// Low 24 bits, big-endian: negative values come out as 24-bit two's complement.
void put24 (vrkMessageBuffer* b, int64_t v)
{
    // Unsigned shifts give the two's complement bytes directly: -22 goes out as FF FF EA.
    const auto u = (uint64_t) v;
    b->tx.put ((uint8_t) (u >> 16));
    b->tx.put ((uint8_t) (u >> 8));
    b->tx.put ((uint8_t) u);
}

void put32 (vrkMessageBuffer* b, int32_t v)
{
    const auto u = (uint32_t) v;
    b->tx.put ((uint8_t) (u >> 24));
    b->tx.put ((uint8_t) (u >> 16));
    b->tx.put ((uint8_t) (u >> 8));
    b->tx.put ((uint8_t) u);
}

// Parameter write [a][10][group][index][value, 24-bit]: most settings go this way.
void parameter (vrkMessageBuffer* b, int address, uint8_t group, uint8_t index, int64_t value)
{
    begin (b, address, 0x10);
    b->tx.put (group);
    b->tx.put (index);
    put24 (b, value);
    finish (b);
}

// Second-generation settings [a][3A][which][value, 32-bit].
void settingGen2 (vrkMessageBuffer* b, int address, uint8_t which, int32_t value)
{
    begin (b, address, 0x3A);
    b->tx.put (which);
    put32 (b, value);
    finish (b);
}

// Q23 linear gain of a level in dB.
int64_t q23Gain (double dB)
{
    // -20 dB gives 0.1 * 8388607, cut to 838860.
    return truncate (std::pow (10.0, dB / 20.0) * kQ23);
}

// Shared by both notch forms: the lattice coefficient -cos(2*pi*f/fs), the
// halved gain factor, both in Q23, and the bandwidth coefficient before scaling.
double latticeCos (float hz, int half)
{
    return std::cos ((1.0 - (double) hz / half) * kPiF);
}

int64_t notchGain (float dB)
{
    // The halving leaves room for boost: 0 dB gives 4194303, and +6 dB still stays below full
    // scale.
    return truncate (std::pow (10.0, dB / 20.0) * 0.5 * kQ23);
}

// w is the centre frequency as an angle per sample. A quarter of the sample rate with q = 1 makes
// the tangent 1 and the result 0; a larger q (narrower band) moves the result towards 1.
double bandwidthCoeff (double w, float q)
{
    const double t = std::tan (w / q * 0.5);
    return (1.0 - t) / (1.0 + t);
}

// Leaves the frame open: the caller may append more fields and must then call finish.
void putNotchHead (vrkMessageBuffer* b, int address, uint8_t form, int index, double k1, int fs, float dB,
                   double k2)
{
    begin (b, address, 0x10);
    b->tx.put (form);
    b->tx.put ((uint8_t) index);
    put24 (b, truncate (k1 * kQ23));
    put24 (b, fs);
    put24 (b, notchGain (dB));
    put24 (b, truncate (k2 * kQ23));
}
} // namespace

// ---------------------------------------------------------------------------

void AudioInput::setGen2 (vrkMessageBuffer* b, int address, int path, int mode, int c, int d)
{
    // A value the mode does not use goes out as 0 instead of being dropped, so the frame length is
    // the same for every mode.
    const bool sendsC = mode == 1 || mode == 3 || mode == 4;
    const bool sendsD = mode == 2 || mode == 3 || mode == 4;
    begin (b, address, 0x40);
    b->tx.put ((uint8_t) path);
    b->tx.put ((uint8_t) mode);
    b->tx.put ((uint8_t) (sendsC ? c : 0));
    b->tx.put ((uint8_t) (sendsD ? d : 0));
    finish (b);
}

void AudioInput::setGen2_24bit (vrkMessageBuffer* b, int address, int path, int mode, int channels)
{
    const bool sendsChannels = mode == 2 || mode == 3 || mode == 4;
    begin (b, address, 0x44);
    b->tx.put ((uint8_t) path);
    b->tx.put ((uint8_t) mode);
    put32 (b, 0);
    put32 (b, sendsChannels ? channels : 0);
    finish (b);
}

void Sensitivity::set24bit (vrkMessageBuffer* b, int address, float dB, bool)
{
    // Never above unity gain. NaN is not above 0 either and encodes as silence.
    const double level = dB > 0.0f ? 0.0 : (double) dB;
    parameter (b, address, 0x01, 0x00, q23Gain (level));
}

void ExtraGain::set24bit (vrkMessageBuffer* b, int address, float dB)
{
    // The comparison is exact, so 5.9 or 12.5 dB gives code 0, not the nearest step.
    const int code = dB == 6.0f ? 1 : dB == 12.0f ? 2 : dB == 18.0f ? 3 : 0;
    parameter (b, address, 0x01, 0xFF, code);
}

void ExtraGain::setGen2 (vrkMessageBuffer* b, int address, float dB)
{
    // Clamping comes after the 64-bit truncation, so huge inputs are still ordered correctly: 6.5
    // dB gives 65, 20 dB gives 180, and negative levels give 0.
    parameter (b, address, 0x01, 0x09, std::clamp<int64_t> (truncate (dB * 10.0f), 0, 180));
}

void gDelay::set24bit (vrkMessageBuffer* b, int address, float ms, int)
{
    // 2.51 ms is 120.48 samples and goes out as 120; exact halves round up.
    const float samples = ms * 48.0f;
    parameter (b, address, 0x02, 0x00, truncate (std::floor ((double) samples + 0.5)));
}

void NetSettings::setLocationGen1 (vrkMessageBuffer* b, int address)
{
    parameter (b, address, 0x02, 0x81, 3);
}

void RSM::setRSMDelayGen1 (vrkMessageBuffer* b, int address, int p, int q)
{
    // Each value keeps its low byte and the middle byte stays zero: p = 5, q = 2 gives 02 00 05.
    parameter (b, address, 0x02, 0x85, ((q & 0xFF) << 16) | (p & 0xFF));
}

void RSM::setRSMDelayGen2 (vrkMessageBuffer* b, int address, int v)
{
    settingGen2 (b, address, 0x01, v);
}

void RSM::setRSMSensitivityGen2 (vrkMessageBuffer* b, int address, int v)
{
    settingGen2 (b, address, 0x02, v);
}

void CrossOver::setSubGen1 (vrkMessageBuffer* b, int address, int hz)
{
    parameter (b, address, 0x03, 0x00, hz);
}

void LFECrossOver::setSubGen1 (vrkMessageBuffer* b, int address, int)
{
    parameter (b, address, 0x03, 0x04, 120);
}

void BassRollOff::setSubGen1 (vrkMessageBuffer* b, int address, int r)
{
    // The division drops the remainder and the unsigned subtraction wraps: r = 7 gives 3, sent as
    // FD.
    parameter (b, address, 0x08, 0x00, (uint8_t) (0u - (unsigned) (r / 2)));
}

void BassManagement::setSubGen1 (vrkMessageBuffer* b, int address, int p, int q, int r, int s)
{
    // s needs no mask, since the cast to a byte drops all but its low two bits. p = 1, q = 2, r =
    // 3, s = 1 gives 1 + 8 + 48 + 64 = 121.
    const unsigned bits = ((unsigned) p & 3u) + (((unsigned) q & 3u) * 4u) + (((unsigned) r * 16u) & 0x30u)
                          + (unsigned) s * 64u;
    begin (b, address, 0x18);
    b->tx.put (0x40);
    b->tx.put (0x00);
    b->tx.put ((uint8_t) bits);
    finish (b);
}

void BassExtensionXO::setGen2 (vrkMessageBuffer* b, int address, int hz)
{
    begin (b, address, 0x4B);
    b->tx.put (0x00);
    put24 (b, hz);
    finish (b);
}

// ---------------------------------------------------------------------------

bool Flash::writeFlashGen1 (vrkMessageBuffer* b, int address, uint8_t p, uint8_t q, uint8_t r, const uint8_t* data,
                            uint8_t n)
{
    // Six bytes precede the data and three follow it, which is where the limit comes from. A count
    // of 0 is accepted even without a data pointer.
    if (n > kMaxWriteBytes || (data == nullptr && n > 0))
    {
        // Refused rather than cut short: a shortened write would be acknowledged
        // and leave the rest of the flash block unwritten.
        b->tx.clear();
        b->rx.clear();
        return false;
    }

    begin (b, address, 0x15);
    b->tx.put (0x06);
    b->tx.put (p);
    b->tx.put (q);
    b->tx.put (r);
    for (int i = 0; i < n; ++i)
        b->tx.put (data[i]);
    finish (b);
    return true;
}

void Flash::readFlashGen1 (vrkMessageBuffer* b, int address, uint8_t p, uint8_t q, uint8_t r, uint8_t s)
{
    begin (b, address, 0x07);
    for (uint8_t x : { p, q, r, s })
        b->tx.put (x);
    finish (b);
}

void Flash::eraseFlashGen1 (vrkMessageBuffer* b, int address, uint8_t p, uint8_t q)
{
    begin (b, address, 0x15);
    // The casts give the braced list a single element type, without which the loop would not
    // compile.
    for (uint8_t x : { (uint8_t) 0x30, p, q, (uint8_t) 0x00 })
        b->tx.put (x);
    finish (b);
}

// ---------------------------------------------------------------------------

void Notch::set24bit (vrkMessageBuffer* b, int address, int index, float hz, float dB, float q, int fs)
{
    const int half = fs / 2;
    // The bandwidth angle is formed in single precision, as the units do.
    const float w = (hz * kPiFloat) / (float) half;
    putNotchHead (b, address, 0x05, index, latticeCos (hz, half), fs, dB, bandwidthCoeff (w, q));
    finish (b);
}

bool Notch::get24bit (vrkMessageBuffer* b, int, double& hz, double& dB, double& third, int& fs)
{
    const vrkMessage& rx = b->rx;
    // The section's nine bytes must be there, and a sample rate to divide by.
    if (! b->acknowledged() || rx.length < 11)
        return false;

    // Fields start after two leading bytes, at offsets 2, 5 and 8, the last ending at byte 10;
    // hence the minimum length of 11.
    auto field = [&rx] (int at) {
        return ((uint32_t) rx.data[at] << 16) | ((uint32_t) rx.data[at + 1] << 8) | (uint32_t) rx.data[at + 2];
    };
    const uint32_t k1 = field (2);
    const int rate = (int) field (5);
    const uint32_t gain = field (8);
    const int half = rate / 2;
    // Rates 0 and 1 both halve to 0. The outputs are assigned only after this test.
    if (half == 0)
        return false;

    // Sign extension by hand: 800000 gives -1, FFFFFF gives 0 and 7FFFFF just under 1, so x stays
    // within the domain of acos.
    const double x = (k1 & 0x800000u) == 0 ? k1 / 8388608.0 : (k1 & 0x7FFFFFu) / kQ23 - 1.0;
    fs = rate;
    // Inverts latticeCos: x = 0 at 48000 Hz gives about 12000 Hz.
    hz = rate * 0.5 * (1.0 - std::acos (x) / kPiF);
    // The factor 2 undoes the halving in notchGain, so 4194303 reads as about 0 dB; a gain field
    // of 0 gives minus infinity.
    dB = 20.0 * std::log10 (gain / kQ23 * 2.0);
    third = (kPiF * hz / half) / kHalfPi;
    return true;
}

void SqrNotch::set24bit (vrkMessageBuffer* b, int address, int index, float hz, float dB, float q, int fs)
{
    const int half = fs / 2;
    const double c = latticeCos (hz, half);
    // Unlike in Notch, the angle is formed in double precision, so the low bits of k2 can differ
    // between the two forms.
    const double k2 = bandwidthCoeff ((double) hz * kPiF / half, q);
    putNotchHead (b, address, 0x07, index, c, fs, dB, k2);
    // The sine partners of k1 and k2: each pair has squares summing to 1, so c = 0 gives full
    // scale here.
    put24 (b, truncate (std::sqrt (1.0 - c * c) * kQ23));
    // Should k2 fall outside -1..1, the root is NaN and truncate sends 0.
    put24 (b, truncate (std::sqrt (1.0 - k2 * k2) * kQ23));
    finish (b);
}

// ---------------------------------------------------------------------------

void TestSignals::setGeneration1 (vrkMessageBuffer* b, int address, bool f1, bool f2, bool f3, bool f4, bool f5,
                                  bool f6, bool f7, bool f8, int n)
{
    // When several flags are set, f1 or f2 wins over f4, and f4 over f3.
    const uint8_t code = (f1 || f2) ? 4 : f4 ? 5 : f3 ? 0 : 6;

    uint8_t mask = 0;
    if (f1 || f2 || f3 || f4 || f5)
        mask |= 0x03;
    // The high bits accumulate over shared low ones: f6 with f7 gives C3.
    if (f6)
        mask |= 0x83;
    if (f7)
        mask |= 0x43;
    if (f8)
        mask |= 0x23;

    begin (b, address, 0x05);
    for (uint8_t x : { code, (uint8_t) 0x80, (uint8_t) 0x00, mask })
        b->tx.put (x);
    // Only code 0 carries a frequency; the other requests end after the mask.
    if (code == 0)
    {
        b->tx.put (0x04);
        b->tx.put (0x00);
        b->tx.put (0x00);
        // The product is formed in double because 1000 * 8388607 already exceeds 32 bits; 1000 Hz
        // gives 274516.
        put24 (b, truncate ((double) n * kQ23 * kSinePhaseStep));
    }
    finish (b);
}

void TestSignals::setGeneration2 (vrkMessageBuffer* b, int address, bool f1, bool f2, bool f3, bool f4, bool f5,
                                  bool f6, bool f7, bool f8, bool f9, bool f10, int level, int n)
{
    // These defaults serve f1 and f2. Only they use level, where 0 means 22, positive values keep
    // their low byte and negative ones go out as two's complement.
    uint8_t mode = 4;
    uint8_t w = 0x80;
    int levelField = 22;
    if (f1 || f2)
        levelField = level > 0 ? (level & 0xFF) : level < 0 ? level : 22;
    else if (f3)
        mode = 8;
    else if (f4)
        mode = 5;   // the measurement sweep: the adapter answers with a capture
    else
    {
        w = 0x00;   // generator off
        levelField = -22;
    }

    if (f8)
        w |= 0x04;
    if (f7)
        w |= 0x08;
    if (f6)
        w |= 0x10;
    // 1C is the bits of f6, f7 and f8 together, so f5 alone equals all three.
    if (f5)
        w |= 0x1C;
    // One bit covers both flags; g tells them apart, 3 meaning both.
    if (f9 || f10)
        w |= 0x20;
    const uint8_t g = (uint8_t) ((f9 ? 1 : 0) | (f10 ? 2 : 0));

    begin (b, address, 0x05);
    for (uint8_t x : { mode, w, (uint8_t) 0x00, g })
        b->tx.put (x);
    put24 (b, levelField);
    // Without f3 the caller's n is ignored and 400 fills the field.
    put24 (b, f3 ? n : 400);
    for (uint8_t x : { (uint8_t) 0x00, (uint8_t) 0x02, (uint8_t) 0xDA })
        b->tx.put (x);
    finish (b);
}

void TestSignals::setGeneration1Sub (vrkMessageBuffer* b, int address, bool f1, bool f2, bool f3, bool f4, bool f5,
                                     bool f6, bool f7, bool f8, int level, int n)
{
    uint8_t code;
    uint8_t mask;
    if (f1 || f2 || f3)
    {
        // f1 takes precedence: with f2 also set, the code is 0 and the mask 03.
        code = (f1 || f3) ? 0 : 1;
        mask = f1 ? 0x03 : 0xFF;
    }
    else
    {
        code = f4 ? 5 : 0;
        mask = f4 ? 0xFF : 0x00;
    }
    // f5 counts here only while f7 and f8 are both clear; f6 counts regardless.
    if (f6 || (f5 && ! f7 && ! f8))
        mask |= 0x83;

    begin (b, address, 0x05);
    for (uint8_t x : { code, (uint8_t) 0x40, (uint8_t) 0x00, mask })
        b->tx.put (x);
    // Code 0 also covers the case with no signal flag set, which then goes out with mask 00 unless
    // the test above added bits.
    if (code != 0)
    {
        // Positive levels are limited to 0 dB, so the gain never exceeds full scale.
        put24 (b, q23Gain (std::min (level, 0)));
    }
    else
    {
        // With code 0 only the sign of level matters: it picks one of two fixed values.
        put24 (b, level >= 0 ? 297639 : 6);
        put24 (b, truncate ((double) n * 8388608.0 * kSinePhaseStep));
    }
    finish (b);
}
