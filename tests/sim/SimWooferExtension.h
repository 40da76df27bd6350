#pragma once

#include "SimNetwork.h"

#include <string>

// The woofer extension as the simulated network sees it: its frames decoded
// into SimUnit::state, so that tests compare the unit's settings with the
// model's. Keys:
//   "main.<slot>.c<j>", "bs.<i>.c<j>", "md.<i>.c<j>"  biquad coefficient j (0..4) of a bank slot
//   "main.<slot>.bytes", "bs.<i>.bytes", "md.<i>.bytes" length of the last frame for that slot
//   "level.dB", "delay.ms", "extraGain.dB", "startupVolume.gain" (Q23)
//   "crossover", "bassExtensionXO", "input.path", "input.mode", "input.c", "input.d"
//   "dspStarts", "bassManagement", "stores", "factoryResets", "led", "rsm.delay", "rsm.sensitivity"
//   "test.mode", "test.select"
// Replies to the DIP query from "dip.0" .. "dip.7" and "dip.levelTenths" (0 when unset).
namespace sim
{
void installWooferExtension (SimNetwork& network);

std::string bankKey (const char* bank, int slot, int coefficient);
// Coefficient j of a bank slot as the unit holds it (NaN when never sent).
double bankCoefficient (const SimUnit& unit, const char* bank, int slot, int coefficient);
} // namespace sim
