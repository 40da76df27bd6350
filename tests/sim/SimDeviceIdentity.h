#pragma once

#include "SimNetwork.h"

namespace sim
{
// The units' answers that a Device relies on:
// - [a][0x22]: the first-generation identity, SimUnit::identity22 as ASCII
//   (by default "<model> <type> 0008 0300 0300");
// - [a][0x19][01]: the barcode text followed by a zero byte;
// - [a][0x2B][code]: the group mode, decoded into state "groupMode" (the
//   code), "silent" (bit 0) and "indicator" (bits 1 to 3);
// - [a][0x08]: the poll reply carrying SimUnit::pollRecords;
// - [a][0x3A][03][v] (mostly the broadcast FF 3A 03 v): the power setting,
//   state "power" (v) and "standby" (1 after 02 or 00, 0 after 7F or 01).
// The text identity [a][0x39] is answered by the network itself.
void installDeviceIdentity (SimNetwork& network);
} // namespace sim
