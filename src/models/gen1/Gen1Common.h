#pragma once

#include "network/LoudspeakerModel.h"
#include "network/vrkMessageBuffer.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <initializer_list>

// What the first-generation models (monitors, subwoofers, KX monitors) share:
// fixed-point frame writing, the per-slot sample-rate query, the lattice notch
// and shelf frames, the display rate of a slot, and reading calibration
// results. Stateless; every function works on the model or buffer it is given.
class Gen1Common
{
public:
    static constexpr double kFullScale = 8388607.0;          // 0x7FFFFF, the Q23 full scale
    static constexpr double kPi = 3.1415927410125732;        // pi as the units compute it (single precision)
    static constexpr int kDisplayRateFallback = 48000;       // a slot rate the unit has not reported yet

    // ---- frames ----
    // Clears both messages and writes [address][head...].
    static void beginFrame (vrkMessageBuffer& b, int address, std::initializer_list<uint8_t> head);
    // Appends one value as 24 bits, most significant byte first (two's complement).
    static void put24 (vrkMessageBuffer& b, int64_t value);
    // Sets the request length: the bytes written plus CRC and end flag.
    static void endFrame (vrkMessageBuffer& b);
    // The unsigned 24-bit value of reply bytes first..first+2; 0 past the reply's end.
    static int reply24 (const vrkMessageBuffer& b, int first);
    // Applies the model's send guard, then sends [A][bytes...] from the model's
    // buffer; true when the unit acknowledged.
    static bool sendFrame (DeviceModel& model, std::initializer_list<uint8_t> bytes);
    // trunc(x * 0x7FFFFF).
    static int32_t fraction24 (double x);
    // trunc(10^(dB/20) * 0x7FFFFF); callers limit the level first.
    static int32_t gain24 (double dB);
    // floor(ms * 48 + 0.5): a delay as samples at 48 kHz.
    static int32_t samplesAt48k (double ms);

    // ---- filter slots ----
    // Asks the unit for the sample rate of one filter slot: [A][0x10][sub][slot].
    // Applies the model's send guard. When the unit acknowledges with a rate
    // (reply bytes 5..7), stores it in rate and returns true; otherwise rate is
    // left as it was.
    static bool querySlotRate (DeviceModel& model, uint8_t subCommand, uint8_t slot, int& rate);

    // A notch the unit can take: a finite frequency between 0 and half the
    // slot rate, Q above 0, a slot rate of at least 2 Hz, and a bandwidth
    // angle (pi f / (fs/2) / Q / 2) below a right angle: beyond it the
    // lattice's bandwidth coefficient leaves -1..1 and its square-root term is
    // not a number. Anything else would divide by zero or send garbage.
    static bool notchAcceptable (float hz, float q, int fs);

    // The normalised-lattice notch [A][0x10][sub][slot][k1][fs][G][k2][s1][s2]
    // (sub 0x07 on the monitors, 0x0D for a KX monitor on its subwoofer).
    // Refuses a notch that notchAcceptable rejects: false, buffer cleared.
    static bool buildLatticeNotch (vrkMessageBuffer& b, int address, uint8_t subCommand, uint8_t slot,
                                   float hz, float dB, float q, int fs);

    // Shelf coefficients from corner frequency, gain and slot rate. The angle
    // w = 2 pi f / fs is held within the range where the first-order formula
    // holds (0.0001 .. 2.03444 rad), so the coefficient stays continuous at
    // both ends of the band.
    struct ShelfCoefficients { int32_t k = 0; int32_t g = 0; int32_t s = 0; };
    static ShelfCoefficients shelfCoefficients (float hz, float dB, int fs);
    static constexpr double kShelfMinAngle = 0.0001;
    static constexpr double kShelfMaxAngle = 2.03444;

    // [A][0x10][0x06][slot][K][fs][G][S]. False (nothing built) without a slot rate.
    static bool buildShelf (vrkMessageBuffer& b, int address, uint8_t slot, float hz, float dB, int fs);

    // The sample rate to draw a slot's filter with: the unit's rate, or 48 kHz
    // while the unit has not reported one.
    static double displayRate (int unitRate);

    // ---- setup-file sections ----
    // A real of a section line: "," read as ".", leading number, single precision.
    static float setupReal (const SetupField& value);
    // The values of the next count lines of a numbered block, taken by
    // position whatever their keys (missing lines give empty values). A
    // "Data_End" among them means the block was cut short: false, and the
    // section ends there rather than reading on into the next unit's.
    // The 0-based index of a block numbered in the file ("Notch:3" is 2): the
    // leading whole number, read without overflow; -1 for none, 0 or below,
    // or one too large for any array.
    static int blockIndex (const SetupField& number);
    static bool readBlockValues (LoudspeakerModel::SectionLines& lines, SetupField* values, int count);
    // The four lines after a "Notch:" header whose value is number: frequency,
    // gain and Q (setupReal) into that notch (1-based) when the model has it,
    // its slot rate from the "SR:" line when keepRate, else 0 (asked for
    // again before the notch is sent). The lines are consumed whatever the number.
    static void readNotchBlock (LoudspeakerModel::SectionLines& lines, const SetupField& number,
                                const LoudspeakerModel::Notches& n, bool keepRate);

    // ---- calibration results ----
    // A number of a result: every "," read as ".", leading blanks skipped, the
    // leading decimal number taken (0 when the text has none), in single
    // precision. "nan", "inf" and values beyond single precision are invalid:
    // callers leave the field alone.
    struct Number { float value = 0.0f; bool valid = true; };
    static Number resultNumber (const juce::String& text);
    // A JSON member read the same way through its text form (missing: 0).
    static Number resultNumber (const juce::var& value);

    // "[Notch_<n>_Frequency_Hz]", "[Notch_<n>_Gain_dB]", "[Notch_<n>_Q]":
    // true with the notch number n (1-based, as written) and the field.
    enum class Field { frequency, gain, q };
    static bool notchKey (const juce::String& key, int& number, Field& field);
    // "[Shelf_<n>_Frequency_Hz]", "[Shelf_<n>_Gain_dB]".
    static bool shelfKey (const juce::String& key, int& number, Field& field);
};
