#pragma once

#include "SimNetwork.h"

// Decoders of the frames a digital interface takes. Each stores in
// SimUnit::state what the unit applies, so tests assert on the unit rather
// than on bytes:
//   0x40 [path][mode][c][d]                  "input.P.mode", "input.P.c", "input.P.channels" (d)
//   0x44 [path][mode][00 x4][32-bit word]    "input.P.mode", "input.P.channels"
//   0x11 [x][y]                              "lfe.x", "lfe.y"
//   0x10 [03][04][24-bit Hz]                 "lfe.crossoverHz" (other 0x10 groups: acknowledged only)
//   0x15 [33][00]                            "stores" (a count)
//   0x15 [34][FF]                            "factoryResets" (a count)
//   0x3A [01|02][32-bit two's complement]    "rsm.delay", "rsm.sensitivity" (other 0x3A settings: not its own)
//   0x05 [mode][w][00][g][level][N][00 02 DA] "test.mode", "test.flags", "test.g", "test.level" (signed), "test.frequency"
// P is the path, 0 or 1. A frame of one of these commands whose length or
// fixed bytes do not match is not applied: it counts in "malformed" and is
// answered with status 2 instead of the acknowledgement.
namespace sim
{
void installDigitalInterface (SimNetwork& network);
}
