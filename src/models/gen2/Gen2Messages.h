#pragma once

#include "GFilter.h"
#include "network/vrkMessageBuffer.h"

#include <cstdint>
#include <initializer_list>

class DeviceModel;

// The conventions every second-generation model shares: the float biquad
// frame with its slots, the coefficient formulas computed on the host, the
// clamps of the filter setters, the sample-rate query, and the level, delay,
// extra-gain, store, factory-reset, LED, RSM, start-up-volume and DSP-start
// messages. Stateless; the models keep their settings and call these.
//
// Frames are built in the model's own messageBuffer: both messages cleared,
// [address][command][payload] written, length = bytes written + 3. Every
// "send" below applies the model's send guard first (nothing is sent and the
// result is false when it fails) and returns whether the unit acknowledged.
class Gen2Messages
{
public:
    // DSP sample rates of the families.
    static constexpr int kTwowayRate = 48000;
    static constexpr int kThreewayRate = 96000;
    static constexpr int kSubwooferRate = 12000;

    // Float biquad bank of the monitors (command 0x10, group 0x0E): slots 0, 1
    // the LF shelves, 2, 3 the HF shelves, 4 + n notch n.
    static constexpr uint8_t kBiquadGroup = 0x0E;
    static constexpr uint8_t kRateQueryGroup = 0x8E;
    static constexpr int kLoShelfSlot = 0;
    static constexpr int kHiShelfSlot = 2;
    static constexpr int kNotchSlot = 4;

    // Clamps of the filter setters.
    static constexpr float kMaxNotchGainMonitor = 6.0f;
    static constexpr float kMaxNotchGainSubwoofer = 3.0f;
    static constexpr float kMaxNotchQ = 30.0f;
    static constexpr float kMinNotchQ = 0.1f;
    static constexpr float kMinShelfHz = 10.0f;   // a shelf at or below is sent flat

    // Generator latency reported by getGeneratorDelay.
    static constexpr double kGeneratorDelaySeconds = 0.01521;

    // The five numbers of the float biquad frame, in its order:
    // b0/a0, b1/a0, b2/a0, -a1/a0, -a2/a0.
    struct Biquad
    {
        float c[5] { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f };
        bool isFlat() const;
        bool isFinite() const;
    };

    enum class ShelfKind { low, high };

    // ---- coefficients ----
    // The formulas alone, in the precisions the units expect (single-precision
    // w0 and gain exponent, double trigonometry, single-precision division).
    static Biquad peakingFormula (float hz, float dB, float q, int fs);
    // alphaDivisor: 0.6 for a shelf slope of Q 0.3, 1 for the two-way's HF shelf.
    // The monitors form the gain exponent dB/20 in single precision; the
    // woofer extension's units form it in double (doubleExponent).
    static Biquad shelfFormula (ShelfKind kind, float hz, float dB, int fs, double alphaDivisor,
                                bool doubleExponent = false);

    // What a notch or shelf slot is sent: flat for a gain of exactly 0 (and a
    // shelf at or below 10 Hz). A filter that cannot be computed - a frequency
    // outside 0..fs/2, a Q not above 0, a value that is not finite, or a
    // result that is not finite - is sent flat too, with a log line, never as
    // a division by zero.
    static Biquad notch (float hz, float dB, float q, int fs);
    static Biquad shelf (ShelfKind kind, float hz, float dB, int fs, double alphaDivisor,
                         bool doubleExponent = false);

    // ---- clamps, applied in place (the setters write them back to the caller) ----
    // LF/HF shelf index 0 at most +3 dB, index 1 at most 0 dB; no lower limit.
    static void clampShelfGain (int index, float& dB);
    // Monitors: gain at most +6 dB; Q at most 30, a Q of 0 or below becomes 0.1.
    static void clampMonitorNotch (float& dB, float& q);
    // A notch Q that is not above 0 is stored as 1.
    static float storableQ (float q) { return q > 0.0f ? q : 1.0f; }

    // ---- frames ----
    // [a][0x10][group][slot][five floats, LSB first][0x00], length 28.
    static void buildBiquad (vrkMessageBuffer& b, int address, int slot, const float coeffs[5],
                             uint8_t group = kBiquadGroup);
    // [a][command][payload...], length = payload + 5.
    static void buildFrame (vrkMessageBuffer& b, int address, uint8_t command, std::initializer_list<uint8_t> payload);
    // 24-bit big-endian sample rate in reply bytes 5..7 of a rate query; -1
    // when the reply is not an acknowledgement or too short to hold it.
    static int replyRate (const vrkMessageBuffer& b);

    // ---- guarded sends on a model ----
    static bool sendFrame (DeviceModel& m, uint8_t command, std::initializer_list<uint8_t> payload);
    static bool sendBiquad (DeviceModel& m, int slot, const Biquad& coeffs, uint8_t group = kBiquadGroup);
    static bool sendGFilter (DeviceModel& m, int slot, const GFilter& f, uint8_t group);
    // [a][0x10][0x8E][slot]; the unit's rate of that slot, or -1.
    static int queryRate (DeviceModel& m, int slot);
    // [a][0x17][0x01]: starts the unit's signal processor.
    static bool sendDspStart (DeviceModel& m);
    // [a][0x3D][0x00][0x00]: this unit's bass management active.
    static bool sendBassManagementActive (DeviceModel& m);
    // [a][0x3B][0x00][hz]: crossover in Hz (1 = full range).
    static bool sendCrossover (DeviceModel& m, int hz);
    // [a][0x4B][0x00][hz as 24 bits]: the bass-extension crossover in Hz.
    static bool sendBassExtensionXO (DeviceModel& m, int hz);
    // Crossover and bass-extension crossover both at 1 Hz, each through the
    // guard: what a woofer-system sweep runs with.
    static void sendCrossoversOff (DeviceModel& m);

    // Level: stores levelSensitivity unless noStore; sends dB + groupSensitivity
    // (dB alone while bypassed), limited to 0 dB by the builder.
    static void setLevel (DeviceModel& m, double dB, bool noStore);
    // Monitor delay: stores ms limited to 0..maxMs unless noStore; sends 0 while
    // bypassed, else ms + videoDelay limited to 0..maxMs.
    static bool setMonitorDelay (DeviceModel& m, double ms, bool noStore, double maxMs);
    // The delay frame for an already computed value in ms.
    static bool sendDelay (DeviceModel& m, float ms);
    // Extra gain: stores (int) dB, truncated toward zero, unless noStore; sends
    // the argument in tenths of a dB (0..180).
    static bool setExtraGain (DeviceModel& m, int& stored, float dB, bool noStore);

    // Level + offset sent unstored, then [a][0x15][0x33][0x00].
    static bool storeAcousticSettings (DeviceModel& m, float offset);
    // [a][0x15][0x33][0x00].
    static bool storeGroupSettings (DeviceModel& m);
    // [a][0x15][0x34][0xFF].
    static bool factoryReset (DeviceModel& m);
    // [a][0x3A][0x06][v].
    static bool setLedDisable (DeviceModel& m, int v);
    // The RSM delay, and only when acknowledged the sensitivity (-75 for 0,
    // -68 for 1, -61 otherwise); the sensitivity's acknowledgement.
    static bool setRsm (DeviceModel& m, int delay, int sensitivity);
    // [a][0x10][0x01][0x05][Q23 gain of min(dB, 0)].
    static bool setStartupVolume (DeviceModel& m, double dB);
    // [a][0x55][0x84]: dips[0..7] = reply bytes 2..9, level = -byte 13 / 10 dB.
    // Outputs untouched when not acknowledged or the reply is too short.
    static bool readDips (DeviceModel& m, int* dips, double* level);
};
