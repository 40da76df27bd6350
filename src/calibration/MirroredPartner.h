#pragma once

#include <vector>

class Device;

// The unit that mirrors another across the room grid's axis through slot 0:
// for a unit in ring r >= 1, slot s, the first other unit of the list whose
// model takes part in the active group, that stands in ring r, slot 6*r - s,
// and whose model text is the same. Slot 0 has no mirror (6*r is no slot).
namespace MirroredPartner
{
// The list index of the partner of `device` (which need not be in the list
// itself), or -1 when it has none.
int find (const std::vector<Device*>& devices, const Device& device);
} // namespace MirroredPartner
