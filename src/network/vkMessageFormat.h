#pragma once

#include "vrkMessageBuffer.h"

#include <cstdint>

// Builders of the parameter requests: each turns one setting into the bytes of
// one frame. Every builder clears both messages of the buffer, writes
// [address][command][payload] through the transmit cursor and sets the
// request's length to the bytes written + 3 (room for CRC and end flag), ready
// for vrkVNetEngine::Send. The address is sent as its low byte.
//
// Encodings shared by the builders (multi-byte fields big-endian):
// - Q23 gain: trunc(10^(dB/20) * 8388607.0), three bytes.
// - 24-bit fields keep the low 24 bits, so negative values go out as 24-bit
//   two's complement.
// - Delay: samples at 48 kHz, floor(ms * 48 + 0.5).
// - pi in the coefficient formulas is the single-precision value
//   3.1415927410125732; products that outgrow 32 bits are formed in 64 bits.

// Input selection of second-generation units.
class AudioInput
{
public:
    // [a][40][path][mode][c][d]; c is sent for modes 1, 3 and 4, d for modes 2, 3 and 4.
    static void setGen2 (vrkMessageBuffer* b, int address, int path, int mode, int c, int d);
    // [a][44][path][mode][00 00 00 00][channels, 32-bit]; channels only for modes 2, 3 and 4.
    static void setGen2_24bit (vrkMessageBuffer* b, int address, int path, int mode, int channels);
};

class Sensitivity
{
public:
    // [a][10][01][00][Q23 gain]; the level is limited to 0 dB. The flag is not used.
    static void set24bit (vrkMessageBuffer* b, int address, float dB, bool unused);
};

class ExtraGain
{
public:
    // [a][10][01][FF][00][00][code]: code 1, 2, 3 for exactly 6, 12, 18 dB, else 0.
    static void set24bit (vrkMessageBuffer* b, int address, float dB);
    // [a][10][01][09][00][00][tenths of a dB, 0..180].
    static void setGen2 (vrkMessageBuffer* b, int address, float dB);
};

class gDelay
{
public:
    // [a][10][02][00][samples at 48 kHz, 24-bit]. The integer is not used.
    static void set24bit (vrkMessageBuffer* b, int address, float ms, int unused);
};

class NetSettings
{
public:
    // [a][10][02][81][00][00][03].
    static void setLocationGen1 (vrkMessageBuffer* b, int address);
};

class RSM
{
public:
    // [a][10][02][85][q][00][p].
    static void setRSMDelayGen1 (vrkMessageBuffer* b, int address, int p, int q);
    // [a][3A][01][v, 32-bit two's complement].
    static void setRSMDelayGen2 (vrkMessageBuffer* b, int address, int v);
    // [a][3A][02][v, 32-bit two's complement].
    static void setRSMSensitivityGen2 (vrkMessageBuffer* b, int address, int v);
};

class CrossOver
{
public:
    // [a][10][03][00][frequency in Hz, 24-bit].
    static void setSubGen1 (vrkMessageBuffer* b, int address, int hz);
};

class LFECrossOver
{
public:
    // [a][10][03][04][00][00][78]: always 120 Hz. The integer is not used.
    static void setSubGen1 (vrkMessageBuffer* b, int address, int unused);
};

class BassRollOff
{
public:
    // [a][10][08][00][00][00][-(r / 2) as a byte].
    static void setSubGen1 (vrkMessageBuffer* b, int address, int r);
};

class BassManagement
{
public:
    // [a][18][40][00][(p & 3) + (q & 3) * 4 + ((r * 16) & 0x30) + s * 64, as a byte].
    static void setSubGen1 (vrkMessageBuffer* b, int address, int p, int q, int r, int s);
};

class BassExtensionXO
{
public:
    // [a][4B][00][frequency in Hz, 24-bit].
    static void setGen2 (vrkMessageBuffer* b, int address, int hz);
};

// First-generation flash access (firmware update).
class Flash
{
public:
    // The most data bytes one write request can carry: the request with its
    // CRC and end flag must fit the 256-byte message.
    static constexpr int kMaxWriteBytes = vrkMessage::kCapacity - 9;

    // [a][15][06][p][q][r][n data bytes]. A count above kMaxWriteBytes (or
    // data missing) is refused: false, and both messages are left cleared with
    // no request in them, so a Send of it fails instead of writing part of the data.
    static bool writeFlashGen1 (vrkMessageBuffer* b, int address, uint8_t p, uint8_t q, uint8_t r,
                                const uint8_t* data, uint8_t n);
    // [a][07][p][q][r][s].
    static void readFlashGen1 (vrkMessageBuffer* b, int address, uint8_t p, uint8_t q, uint8_t r, uint8_t s);
    // [a][15][30][p][q][00].
    static void eraseFlashGen1 (vrkMessageBuffer* b, int address, uint8_t p, uint8_t q);
};

// Lattice notch/peak section of the first-generation subwoofers.
class Notch
{
public:
    // [a][10][05][index][k1][fs][gain][k2], four 24-bit fields.
    static void set24bit (vrkMessageBuffer* b, int address, int index, float hz, float dB, float q, int fs);
    // Decodes the reply to a notch read: frequency, gain, the bandwidth term and
    // the sample rate. False, outputs untouched, when the reply is not
    // acknowledged, too short to hold the section, or carries no sample rate.
    static bool get24bit (vrkMessageBuffer* b, int address, double& hz, double& dB, double& third, int& fs);
};

// Normalised-lattice notch of the first-generation monitors.
class SqrNotch
{
public:
    // [a][10][07][index][k1][fs][gain][k2][s1][s2], six 24-bit fields.
    static void set24bit (vrkMessageBuffer* b, int address, int index, float hz, float dB, float q, int fs);
};

// Test-signal generators (command 0x05). The callers name the flags F1..F10,
// the level L and the frequency N.
class TestSignals
{
public:
    // First-generation monitors: F1/F2 pink noise, F3 sine of N Hz, F4 sweep,
    // F5..F8 output mutes.
    static void setGeneration1 (vrkMessageBuffer* b, int address, bool f1, bool f2, bool f3, bool f4, bool f5,
                                bool f6, bool f7, bool f8, int n);
    // Second-generation units. F4 is the measurement sweep, which the adapter
    // answers with a microphone capture.
    static void setGeneration2 (vrkMessageBuffer* b, int address, bool f1, bool f2, bool f3, bool f4, bool f5,
                                bool f6, bool f7, bool f8, bool f9, bool f10, int level, int n);
    // First-generation subwoofers.
    static void setGeneration1Sub (vrkMessageBuffer* b, int address, bool f1, bool f2, bool f3, bool f4, bool f5,
                                   bool f6, bool f7, bool f8, int level, int n);
};
