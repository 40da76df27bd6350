/*
 * Supplies the points at which the KX unit departs from SubwooferGen1. The base class runs the
 * sequences and calls the small protected overrides midway: a reload, for instance, calls
 * startOnReload first and asks reloadResetsGenerator twice. The public overrides replace whole
 * operations, and only ReadDips builds on the base version. Nothing here keeps state beyond the
 * fields inherited from the base.
 */
#include "KXSubwooferGen1.h"

#include "Gen1Common.h"

#include <cmath>

// The values never fall as the position rises and never reach 0, so the logarithm in ReadDips
// stays finite. Position 0 gives 31/255, about -18.3 dB; positions 250 to 255 give 255/255, which
// is 0 dB.
const int KXSubwooferGen1::MapPot[256] = {
    31,  31,  32,  33,  34,  35,  36,  37,  38,  39,  40,  41,  41,  42,  42,  42,
    43,  43,  43,  44,  44,  44,  44,  45,  45,  45,  46,  46,  46,  47,  47,  47,
    48,  48,  48,  49,  49,  49,  50,  50,  50,  51,  51,  51,  52,  52,  52,  53,
    53,  53,  54,  54,  54,  55,  55,  56,  56,  56,  57,  57,  57,  58,  58,  59,
    59,  59,  60,  60,  61,  61,  61,  62,  62,  63,  63,  64,  64,  64,  65,  65,
    66,  66,  67,  67,  68,  68,  68,  69,  69,  70,  70,  71,  71,  72,  72,  73,
    73,  74,  74,  75,  75,  76,  76,  77,  77,  78,  78,  79,  79,  80,  81,  81,
    82,  82,  83,  83,  84,  84,  85,  86,  86,  87,  87,  88,  89,  89,  90,  90,
    91,  92,  92,  93,  93,  94,  95,  95,  96,  97,  97,  98,  99,  99,  100, 101,
    101, 102, 103, 103, 104, 105, 105, 106, 107, 108, 108, 109, 110, 111, 111, 112,
    113, 114, 114, 115, 116, 117, 117, 118, 119, 120, 121, 122, 122, 123, 124, 125,
    126, 127, 127, 128, 129, 130, 131, 132, 133, 134, 134, 135, 136, 137, 138, 139,
    140, 141, 142, 143, 144, 145, 146, 147, 148, 149, 150, 151, 152, 153, 154, 155,
    156, 157, 158, 159, 160, 161, 162, 164, 165, 166, 167, 168, 169, 170, 171, 173,
    175, 177, 179, 181, 183, 185, 187, 189, 191, 194, 196, 198, 200, 203, 205, 224,
    227, 230, 233, 236, 239, 242, 245, 248, 251, 254, 255, 255, 255, 255, 255, 255,
};

KXSubwooferGen1::KXSubwooferGen1()
{
    className = "KXSubwooferGen1";
    passThrough = false;
    phaseCalibratedWith = {};
}

// A bypassed sweep runs at the caller's level; the base class takes 0 dB instead.
double KXSubwooferGen1::sweepStoredLevel (float sweepLevel) const { return (double) sweepLevel; }
bool KXSubwooferGen1::limitsNotchGain() const { return false; }
int KXSubwooferGen1::crossoverOnWire (int hz) const { return hz; }
// Applied to the level of a calibration file only: -2 dB in the file is stored as -5 dB.
double KXSubwooferGen1::localResultLevel (double value) const { return value - 3.0; }
bool KXSubwooferGen1::storeGroupPacing() const { return false; }

bool KXSubwooferGen1::sendFactoryFrame()
{
    return sendFrame ({ 0x10, 0x01, 0x05, 0x7F, 0x00, 0x00 });
}

void KXSubwooferGen1::startOnReload()
{
    // The second frame goes out only if the first one succeeded.
    if (canSend() && sendFrame ({ 0x17, 0x01 }))
        sendFrame ({ 0x10, 0x09, 0x00, 0x00, 0x00, 0xFF });
}

bool KXSubwooferGen1::reloadResetsGenerator() const { return false; }

bool KXSubwooferGen1::ReadDips (int* dips, double* level)
{
    // Read into a local array, because the level needs the third value even when the caller passes
    // no dips.
    int read[4] {};
    if (! SubwooferGen1::ReadDips (read, nullptr))
        return false;
    if (dips != nullptr)
        std::copy (std::begin (read), std::end (read), dips);
    // The mask keeps the index within the table. Position 128 maps to 91, so the level is 20 x
    // log10 (91/255), about -8.9 dB.
    if (level != nullptr)
        *level = (double) (20.0f * std::log10 ((float) MapPot[read[2] & 0xFF] / 255.0f));
    return true;
}

void KXSubwooferGen1::setPassThrough (bool on, bool noStore)
{
    // Kept for the setup file only. The KX unit has no pass-through path of
    // its own (its outputs are the monitors' feeds), and the frame has never
    // gone to it.
    if (! noStore)
        passThrough = on;
}

bool KXSubwooferGen1::bootDSP()
{
    // No frame is sent; the result only tells whether the unit can be reached.
    return canSend();
}

bool KXSubwooferGen1::setStartupVolume (double dB)
{
    if (! canSend())
        return false;
    // Levels above 0 dB are cut to 0 dB before the conversion, and the gain travels as three
    // bytes, highest first.
    const int32_t g = Gen1Common::gain24 (juce::jmin (0.0f, (float) dB));
    return sendFrame ({ 0x23, (uint8_t) (g >> 16), (uint8_t) (g >> 8), (uint8_t) g });
}

bool KXSubwooferGen1::refLevelCalibrationPink (bool) { return true; }
