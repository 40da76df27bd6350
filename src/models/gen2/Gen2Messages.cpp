/*
 * Computes filter coefficients and builds, sends and reads second-generation message frames. A
 * filter goes from notch or shelf, which refuse values they cannot compute, through a formula into
 * a Biquad, then by sendBiquad into the model's message buffer. Requests and replies share that
 * one buffer, so a reply has to be decoded before the next send. setLevel, setMonitorDelay and
 * setExtraGain update the stored value before asking canSend, so settings can change while nothing
 * is sent.
 */
#include "Gen2Messages.h"

#include "network/DeviceModel.h"
#include "network/vkMessageFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr float kTwoPi = 6.2831855f;

// Reply bytes up to lastIndex present, with the CRC and flag that stay behind them.
bool replyHolds (const vrkMessageBuffer& b, int lastIndex)
{
    return b.acknowledged() && b.rx.length >= lastIndex + 1 + 3;
}

void logRefused (const char* what, float hz, float dB, float q, int fs)
{
    juce::Logger::writeToLog (juce::String ("Gen2 ") + what + " at " + juce::String (hz) + " Hz, "
                              + juce::String (dB) + " dB, Q " + juce::String (q) + " cannot be computed at "
                              + juce::String (fs) + " Hz; sent flat");
}
} // namespace

bool Gen2Messages::Biquad::isFlat() const
{
    return c[0] == 1.0f && c[1] == 0.0f && c[2] == 0.0f && c[3] == 0.0f && c[4] == 0.0f;
}

bool Gen2Messages::Biquad::isFinite() const
{
    return std::all_of (std::begin (c), std::end (c), [] (float x) { return std::isfinite (x); });
}

// ---- coefficients ----

Gen2Messages::Biquad Gen2Messages::peakingFormula (float hz, float dB, float q, int fs)
{
    const double w0 = (double) ((hz * kTwoPi) / (float) fs);
    const float exponent = dB / 20.0f;
    // A is 10^(dB/40), the square root of the linear gain: 12 dB gives about 1.995, and the
    // response at the centre is A squared, about 3.98.
    const double A = std::sqrt (std::pow (10.0, (double) exponent));
    const float twoQ = 2.0f * q;
    const double alpha = std::sin (w0) / (double) twoQ;

    const float b0 = (float) (1.0 + A * alpha);
    const float b1 = (float) (-2.0 * std::cos (w0));
    const float b2 = (float) (1.0 - A * alpha);
    const float a0 = (float) (1.0 + alpha / A);
    const float a2 = (float) (1.0 - alpha / A);

    Biquad r;
    r.c[0] = b0 / a0;
    r.c[1] = b1 / a0;
    r.c[2] = b2 / a0;
    r.c[3] = -(b1 / a0);   // a1 equals b1 in the peaking form
    r.c[4] = -(a2 / a0);
    return r;
}

Gen2Messages::Biquad Gen2Messages::shelfFormula (ShelfKind kind, float hz, float dB, int fs, double alphaDivisor,
                                                 bool doubleExponent)
{
    const double w0 = (double) ((hz * kTwoPi) / (float) fs);
    // The two forms differ only in whether dB / 20 is rounded to float before widening.
    const double exponent = doubleExponent ? (double) dB / 20.0 : (double) (dB / 20.0f);
    const double A = std::sqrt (std::pow (10.0, exponent));
    // alphaDivisor stands where the peaking form has 2 * Q, so it must not be zero.
    const double alpha = std::sin (w0) / alphaDivisor;
    const double c = std::cos (w0);
    const double s = 2.0 * std::sqrt (A) * alpha;

    double b0, b1, b2, a0, a1, a2;
    // At 0 Hz the low-shelf numerator sums to 4 * A * A * (1 - c) and the denominator to 4 * (1 -
    // c), a gain of A squared, the full dB value. The high shelf gives 1 there and reaches A
    // squared at half the sample rate.
    if (kind == ShelfKind::low)
    {
        b0 = A * ((A + 1) - (A - 1) * c + s);
        b1 = 2 * A * ((A - 1) - (A + 1) * c);
        b2 = A * ((A + 1) - (A - 1) * c - s);
        a0 = (A + 1) + (A - 1) * c + s;
        a1 = -2 * ((A - 1) + (A + 1) * c);
        a2 = (A + 1) + (A - 1) * c - s;
    }
    else
    {
        b0 = A * ((A + 1) + (A - 1) * c + s);
        b1 = -2 * A * ((A - 1) + (A + 1) * c);
        b2 = A * ((A + 1) + (A - 1) * c - s);
        a0 = (A + 1) - (A - 1) * c + s;
        a1 = 2 * ((A - 1) - (A + 1) * c);
        a2 = (A + 1) - (A - 1) * c - s;
    }

    const float fa0 = (float) a0;
    Biquad r;
    r.c[0] = (float) b0 / fa0;
    r.c[1] = (float) b1 / fa0;
    r.c[2] = (float) b2 / fa0;
    r.c[3] = -((float) a1 / fa0);
    r.c[4] = -((float) a2 / fa0);
    return r;
}

Gen2Messages::Biquad Gen2Messages::notch (float hz, float dB, float q, int fs)
{
    // Zero gain is flat whatever the other values are, so an unused notch is neither checked nor
    // logged.
    if (dB == 0.0f)
        return {};
    // The rate must be known: replyRate's -1 and a rate of 0 fail here. At 48000 Hz a notch at
    // 24000 Hz is refused too, as the limit is exclusive.
    const bool computable = std::isfinite (hz) && std::isfinite (dB) && std::isfinite (q) && fs > 0 && hz > 0.0f
                            && hz < (float) fs / 2.0f && q > 0.0f;
    if (computable)
    {
        const Biquad r = peakingFormula (hz, dB, q, fs);
        if (r.isFinite())
            return r;
    }
    logRefused ("notch", hz, dB, q, fs);
    return {};
}

Gen2Messages::Biquad Gen2Messages::shelf (ShelfKind kind, float hz, float dB, int fs, double alphaDivisor,
                                          bool doubleExponent)
{
    // Frequencies up to kMinShelfHz switch the shelf off without a log line. A NaN fails both
    // comparisons and goes on to the isfinite checks.
    if (dB == 0.0f || hz <= kMinShelfHz)
        return {};
    const bool computable = std::isfinite (hz) && std::isfinite (dB) && fs > 0 && hz < (float) fs / 2.0f;
    if (computable)
    {
        const Biquad r = shelfFormula (kind, hz, dB, fs, alphaDivisor, doubleExponent);
        if (r.isFinite())
            return r;
    }
    logRefused (kind == ShelfKind::low ? "LF shelf" : "HF shelf", hz, dB, 0.0f, fs);
    return {};
}

// ---- clamps ----

void Gen2Messages::clampShelfGain (int index, float& dB)
{
    // Only index 0 may boost, up to 3 dB; cuts are not limited.
    const float limit = index == 0 ? 3.0f : 0.0f;
    if (dB > limit)
        dB = limit;
}

void Gen2Messages::clampMonitorNotch (float& dB, float& q)
{
    if (dB > kMaxNotchGainMonitor)
        dB = kMaxNotchGainMonitor;
    if (q > kMaxNotchQ)
        q = kMaxNotchQ;
    // The negated test also catches NaN, which q <= 0 would let through.
    if (! (q > 0.0f))
        q = kMinNotchQ;
}

// ---- frames ----

void Gen2Messages::buildFrame (vrkMessageBuffer& b, int address, uint8_t command,
                               std::initializer_list<uint8_t> payload)
{
    // Clearing rx as well keeps an earlier reply from being read as the answer to this frame.
    b.tx.clear();
    b.rx.clear();
    b.tx.put ((uint8_t) address);
    b.tx.put (command);
    for (auto x : payload)
        b.tx.put (x);
    // Counts address and command, the payload, and three trailing bytes not written here: two
    // payload bytes give 7.
    b.tx.length = (int) payload.size() + 2 + 3;
}

void Gen2Messages::buildBiquad (vrkMessageBuffer& b, int address, int slot, const float coeffs[5], uint8_t group)
{
    b.tx.clear();
    b.rx.clear();
    b.tx.put ((uint8_t) address);
    b.tx.put (0x10);
    b.tx.put (group);
    b.tx.put ((uint8_t) slot);
    for (int i = 0; i < 5; ++i)
    {
        uint32_t bits = 0;
        // Copying the bits avoids an aliasing cast, and the shifts send the low byte first on any
        // host: 1.0f goes out as 00 00 80 3F.
        std::memcpy (&bits, &coeffs[i], sizeof (bits));
        for (int k = 0; k < 4; ++k)
            b.tx.put ((uint8_t) (bits >> (8 * k)));
    }
    // 24 bytes written; the length covers one more, the zero pad byte the units expect.
    b.tx.length = 28;
}

int Gen2Messages::replyRate (const vrkMessageBuffer& b)
{
    if (! replyHolds (b, 7))
        return -1;
    // High byte first: 00 BB 80 is 48000.
    return ((int) b.rx.data[5] << 16) | ((int) b.rx.data[6] << 8) | (int) b.rx.data[7];
}

// ---- guarded sends ----

bool Gen2Messages::sendFrame (DeviceModel& m, uint8_t command, std::initializer_list<uint8_t> payload)
{
    if (! m.canSend())
        return false;
    buildFrame (m.messageBuffer, m.rid, command, payload);
    return m.sendAndAck();
}

bool Gen2Messages::sendBiquad (DeviceModel& m, int slot, const Biquad& coeffs, uint8_t group)
{
    if (! m.canSend())
        return false;
    // Nothing that is not a number reaches a unit's filter.
    const Biquad safe = coeffs.isFinite() ? coeffs : Biquad {};
    if (! coeffs.isFinite())
        juce::Logger::writeToLog ("Gen2 biquad for slot " + juce::String (slot) + " not finite; sent flat");
    buildBiquad (m.messageBuffer, m.rid, slot, safe.c, group);
    return m.sendAndAck();
}

bool Gen2Messages::sendGFilter (DeviceModel& m, int slot, const GFilter& f, uint8_t group)
{
    Biquad c;
    std::copy (std::begin (f.coeffs), std::end (f.coeffs), std::begin (c.c));
    return sendBiquad (m, slot, c, group);
}

int Gen2Messages::queryRate (DeviceModel& m, int slot)
{
    if (! sendFrame (m, 0x10, { kRateQueryGroup, (uint8_t) slot }))
        return -1;
    return replyRate (m.messageBuffer);
}

bool Gen2Messages::sendDspStart (DeviceModel& m) { return sendFrame (m, 0x17, { 0x01 }); }

bool Gen2Messages::sendBassManagementActive (DeviceModel& m) { return sendFrame (m, 0x3D, { 0x00, 0x00 }); }

// One byte of hertz: never wrapped to a low crossover.
bool Gen2Messages::sendCrossover (DeviceModel& m, int hz)
{
    return sendFrame (m, 0x3B, { 0x00, (uint8_t) juce::jlimit (0, 255, hz) });
}

bool Gen2Messages::sendBassExtensionXO (DeviceModel& m, int hz)
{
    if (! m.canSend())
        return false;
    BassExtensionXO::setGen2 (&m.messageBuffer, m.rid, hz);
    return m.sendAndAck();
}

void Gen2Messages::sendCrossoversOff (DeviceModel& m)
{
    // Both get 1 as the off value, and the second frame goes out even if the first is not
    // acknowledged.
    sendCrossover (m, 1);
    sendBassExtensionXO (m, 1);
}

void Gen2Messages::setLevel (DeviceModel& m, double dB, bool noStore)
{
    if (! noStore)
        m.levelSensitivity = dB;
    if (! m.canSend())
        return;
    // The group offset is added only on the wire: -10 dB in a group at -3 dB sends -13, yet -10 is
    // what was stored. Bypass sends the plain value.
    const double sent = m.bypassed ? dB : dB + m.groupSensitivity;
    Sensitivity::set24bit (&m.messageBuffer, m.rid, (float) sent, false);
    m.sendAndAck();
}

bool Gen2Messages::setMonitorDelay (DeviceModel& m, double ms, bool noStore, double maxMs)
{
    if (! noStore)
        m.delay = juce::jlimit (0.0, maxMs, ms);
    if (! m.canSend())
        return false;
    // The limit covers the sum: with a maximum of 200, 180 ms plus 40 ms video delay sends 200.
    // Bypass sends no delay, though the stored value remains.
    const double sent = m.bypassed ? 0.0 : juce::jlimit (0.0, maxMs, ms + m.videoDelay);
    return sendDelay (m, (float) sent);
}

bool Gen2Messages::sendDelay (DeviceModel& m, float ms)
{
    if (! m.canSend())
        return false;
    gDelay::set24bit (&m.messageBuffer, m.rid, ms, 0);
    return m.sendAndAck();
}

bool Gen2Messages::setExtraGain (DeviceModel& m, int& stored, float dB, bool noStore)
{
    if (! noStore)
        stored = (int) dB;
    if (! m.canSend())
        return false;
    ExtraGain::setGen2 (&m.messageBuffer, m.rid, dB);
    return m.sendAndAck();
}

bool Gen2Messages::storeAcousticSettings (DeviceModel& m, float offset)
{
    if (! m.canSend())
        return false;
    // The offset level goes out with noStore set and before the store frame, so the unit stores
    // the shifted level while the model is told to keep its own.
    m.setLevelSensitivity (m.levelSensitivity + offset, true);
    return storeGroupSettings (m);
}

bool Gen2Messages::storeGroupSettings (DeviceModel& m) { return sendFrame (m, 0x15, { 0x33, 0x00 }); }

bool Gen2Messages::factoryReset (DeviceModel& m) { return sendFrame (m, 0x15, { 0x34, 0xFF }); }

bool Gen2Messages::setLedDisable (DeviceModel& m, int v) { return sendFrame (m, 0x3A, { 0x06, (uint8_t) v }); }

bool Gen2Messages::setRsm (DeviceModel& m, int delay, int sensitivity)
{
    if (! m.canSend())
        return false;
    RSM::setRSMDelayGen2 (&m.messageBuffer, m.rid, delay);
    if (! m.sendAndAck())
        return false;
    // Reached only once the delay is acknowledged; values other than 0 and 1 give -61.
    const int dB = sensitivity == 0 ? -75 : (sensitivity == 1 ? -68 : -61);
    RSM::setRSMSensitivityGen2 (&m.messageBuffer, m.rid, dB);
    return m.sendAndAck();
}

bool Gen2Messages::setStartupVolume (DeviceModel& m, double dB)
{
    // Boosts are cut to 0 dB, so the gain cannot exceed the 24-bit full scale: -20 dB gives
    // 838860, sent as 0C CC CC.
    const float level = std::min ((float) dB, 0.0f);
    const auto g = (uint32_t) (int) (std::pow (10.0, (double) level / 20.0) * (double) 0x7FFFFF);
    return sendFrame (m, 0x10, { 0x01, 0x05, (uint8_t) (g >> 16), (uint8_t) (g >> 8), (uint8_t) g });
}

bool Gen2Messages::readDips (DeviceModel& m, int* dips, double* level)
{
    // Byte 13 is the last one read, so the reply must be at least 17 long; otherwise dips and
    // level stay untouched.
    if (! sendFrame (m, 0x55, { 0x84 }) || ! replyHolds (m.messageBuffer, 13))
        return false;
    const auto& rx = m.messageBuffer.rx;
    if (dips != nullptr)
        for (int i = 0; i < 8; ++i)
            dips[i] = rx.data[2 + i];
    // A byte of 125 means -12.5 dB. For 0 the negation gives -0.0, and std::min returns its first
    // argument, plain 0.0.
    if (level != nullptr)
        *level = std::min (0.0, -(double) rx.data[13] / 10.0);
    return true;
}
