#pragma once

#include <juce_core/juce_core.h>

class WooferExtensionGen2;

// The woofer extension's section of the setup file, written and read whole by
// the model itself (not through the common block). Lines are "Key:value" with
// CR LF, through DeviceModel::writeTo and DeviceModel::readFrom:
//   Class, 46 dashes, Serial, and - when the serial is above 0 - Group_ON, the
//   levels, gains, delays, ids, input, crossovers, placement mode, quality
//   numbers, phase partner, AES/EBU channel, then four shelf blocks
//   (LP_Shelve/HP_Shelve n, Frequency, Gain, SR), twelve notch blocks (Notch n,
//   Frequency, Gain, Q_Value, SR) and 46 coefficient blocks (ROOM_FILT 13..18,
//   BW_FILT 1..20, FW_FILT 1..20, each followed by COEFF: five numbers
//   separated by "; "); then Data_End and a line of one blank.
class WooferExtensionSection
{
public:
    static void write (WooferExtensionGen2& model, juce::OutputStream* out);

    // Reads from just after the "Class:" line up to and including "Data_End";
    // true when it met "Data_End". A block whose number does not fit the
    // model (shelf 1..2, notch 1..12, ROOM_FILT 1..19, BW_FILT and FW_FILT
    // 1..21) or whose coefficients are not five finite numbers is skipped with
    // its lines. A "Data_End" line met inside a block ends the section there.
    static bool read (WooferExtensionGen2& model, juce::InputStream* in);
};
