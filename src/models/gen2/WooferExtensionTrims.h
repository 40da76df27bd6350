#pragma once

// The fixed trim filters of the woofer extension's placement modes. A row is
// one biquad in the unit's order and sign convention: b0/a0, b1/a0, b2/a0,
// -a1/a0, -a2/a0. Row i of a BS or MD table goes to slot i of that bank; the
// rows are rounded to single precision when copied into a filter record.
//
// The identity rows carry -0 in their last two places, and the unit receives
// them with the sign bit set.
//
// Row layout of the BS tables: 0, 1 and 17 to 19 identity; 2 to 5 peaking
// corrections; 6 and 7 the two sections of a fourth-order Butterworth
// high-pass, repeated in 8 and 9 (eighth order in all); 10 and 11 the same for
// the low-pass, repeated in 12 and 13; 14 and 15 all-pass sections; 16 a flat
// gain times an all-pass section.
// Row layout of the MD tables: 0, 1 and 15 to 19 identity; 2 to 13 as in the
// BS tables (shared by the side-wall, back-wall and continuous tables, the
// floor table has its own); 14 a flat gain times an all-pass section.
namespace WooferExtensionTrims
{
constexpr int kBankRows = 20;
constexpr int kRoomRows = 2;

// Floor reduction (mode 4).
extern const double FLOOR_FILTER_BS[kBankRows][5];
extern const double FLOOR_FILTER_MD[kBankRows][5];
// Side-wall reduction (mode 3).
extern const double SWALL_FILTER_BS[kBankRows][5];
extern const double SWALL_FILTER_MD[kBankRows][5];
// Back-wall reduction (mode 2).
extern const double BWALL_FILTER_BS[kBankRows][5];
extern const double BWALL_FILTER_MD[kBankRows][5];
// Continuous directivity (mode 1 and every mode outside 0 to 4): room trims
// 12 and 13 and both banks.
extern const double CONTINUED_FILTER_EQ[kRoomRows][5];
extern const double CONTINUED_FILTER_BS[kBankRows][5];
extern const double CONTINUED_FILTER_MD[kBankRows][5];
} // namespace WooferExtensionTrims
