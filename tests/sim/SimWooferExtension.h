#pragma once

#include "SimGen2Decoders.h"
#include "SimNetwork.h"

#include <string>

// The woofer extension as the simulated network sees it: the second-generation
// decoders (SimGen2Decoders.h, whose keys hold for its main biquad bank, level,
// delay, extra gain, crossover, generator, store and the rest) and its own two
// trim banks, [a][10][11][i][five floats] and [a][10][12][i][five floats],
// 24 bytes without a pad byte:
//   "bs.<i>.<k>", "md.<i>.<k>"   coefficient k = 0..4 of slot i
//   "bank.malformed"             BS or MD frames of another length
namespace sim
{
void installWooferExtension (SimNetwork& network);

// Coefficient k of a slot of bank "main", "bs" or "md" as the unit holds it
// (NaN when the slot never got a frame).
double bankCoefficient (const SimUnit& unit, const std::string& bank, int slot, int k);
} // namespace sim
