#pragma once

#include "network/vrkMessageBuffer.h"

#include <optional>

class Device;

// The status records of a second-generation unit's poll reply, from reply
// byte 2 up to the CRC: protection, clip, temperature, levels and the unit
// state. A record cut short by the end of the reply ends the parsing.
namespace UnitStatusRecords
{
// Applies the records to the device; the state of the last 0x47 record, if any.
std::optional<int> apply (Device& device, const vrkMessage& reply);
} // namespace UnitStatusRecords
