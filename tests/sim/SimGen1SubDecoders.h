#pragma once

#include "SimNetwork.h"

// The first-generation subwoofers ("3160A", "3170A", "3171A") and the KX
// subwoofer ("KX3161A") with the passive monitors on its eight outputs.
// Frames to other models are left to the handlers installed before.
//
// Decoded into SimUnit::state (24-bit fields as signed numbers where the
// frame carries two's complement):
//   "level.gain" (Q23), "delay.samples", "crossover.hz", "lfeCrossover.hz",
//   "rollOff.byte" (the raw byte), "passThrough", "bassManagement" (the byte),
//   "lfe.mode", "lfe.channel", "route<n>.s", "route<n>.c" (inputs 1..4),
//   "notch<n>.k1", ".fs", ".gain", ".k2" (notches 1..4),
//   "gen.mode", "gen.outputs", "gen.level", "gen.step" (sine step, mode 0 only),
//   "bmBypass" ([0x2D]), "bmBypass2" ([0x3D]), "startup.gain", counters
//   "dspStart", "dspBoot", "stores", "factory", "kx.init";
//   KX outputs o = 1..8: "kx<o>.gain", "kx<o>.delay",
//   "kx<o>.notch<m>.k1", ".fs", ".gain", ".k2", ".s1", ".s2" (m = 1, 2).
// Read by the unit's answers:
//   "notchRate" (the slot sample rate the unit reports, 48000 when absent;
//   negative: the rate queries are not acknowledged), "dip0".."dip3" (the
//   DIP read), "refuseFactory" and "refuseStore" (non-zero: not acknowledged).
namespace sim
{
void installGen1SubDecoders (SimNetwork& network);

// True for the model strings handled here.
bool isGen1Subwoofer (const SimUnit& unit);
} // namespace sim
