#pragma once

#include "SimNetwork.h"

#include <string>

// First-generation monitors on the simulated network. Decodes their frames
// into SimUnit::state and answers their queries. Frames to other units go on
// to the handlers registered before.
//
// State written (24-bit fields as their signed values):
//   "level.gain", "startup.gain", "extraGain.code", "delay.samples",
//   "location", "crossover", "input" (code 0..4), "input.first", "input.second",
//   "generator.mode", "generator.outputs", "generator.step" (sine only),
//   "rsm.code", "rsm.delay", "measurementSwitch", "dspStarts", "stores",
//   "stored.crossover", "stored.level.gain",
//   shelves "lo1." / "lo2." / "hi1." / "hi2." + "k", "fs", "g", "s",
//   notches "notch<n>." + "k1", "fs", "g", "k2", "s1", "s2", and the decoded
//   "notch<n>.hz", "notch<n>.dB".
// State read (set by a test):
//   "slotRate" (default 48000; 0: the unit does not report slot rates),
//   "generatorDelayUs" (default 15210), "dip0".."dip3", "rsm.code", "rsm.delay",
//   "refuse.<cc>" / "refuse.10.<ss>" (hex command / 0x10 sub-command, non-zero:
//   the unit answers that frame without acknowledging it; "refuse.byte2" adds
//   that byte to a refused 0x10 answer).
namespace sim
{
void installGen1MonitorDecoders (SimNetwork& network);

// Model strings of the first-generation monitors.
bool isGen1MonitorModel (const std::string& model);

// The signed value of a 24-bit field at frame[at..at+2].
int value24 (const Bytes& frame, size_t at);
} // namespace sim
