#pragma once

#include "SimNetwork.h"

#include <string>

// Decoders of the frames the second-generation models send. Each decoded
// setting lands in SimUnit::state under the names below, so a test compares
// the unit's state with the model's stored values instead of raw bytes.
//
//   "bq.<slot>.<k>"         float biquad bank, coefficient k = 0..4 of a slot
//   "bq.<slot>.count"       biquad frames for that slot
//   "bq.malformed"          biquad frames without 20 coefficient bytes and the pad byte
//   "rateQuery.<slot>"      sample-rate queries; answered with "rate" (default 48000)
//   "level.gain", "level.dB"            level (Q23 gain and dB)
//   "extraGain.tenths"      extra gain
//   "delay.samples", "delay.ms"         delay at 48 kHz
//   "startupVolume.gain"    start-up volume (Q23)
//   "store.count", "factoryReset.count", "dspStart.count"
//   "led", "rsm.delay", "rsm.sensitivity"
//   "crossover", "highPass", "bassManagement", "bassManagement.count", "lfePlus10",
//   "digitalMode", "groupDelayCompensation", "bassExtensionXO"
//   "input.<path>.mode", "input.<path>.c", "input.<path>.d", "input.count"
//   "generator.mode", "generator.flags", "generator.level", "generator.frequency"
//
// Replies: the DIP query [a][55][84] answers with "dip.0".."dip.7" and the
// level byte "dip.levelByte". A unit with "refuse.<command>" above 0 answers
// that many frames of the command (decimal) with status 1 and keeps no state.
namespace sim
{
void installGen2Decoders (SimNetwork& network);

std::string biquadKey (int slot, int k);
// The decoded coefficients of a slot; false when the slot never got a frame.
bool decodedBiquad (const SimUnit& unit, int slot, float out[5]);
double stateOr (const SimUnit& unit, const std::string& key, double fallback);
} // namespace sim
