/*
 * Finds a unit's mirror image by a linear search of the device list, comparing ring, slot and
 * model text.
 */
#include "MirroredPartner.h"

#include "network/Device.h"
#include "network/DeviceModel.h"

namespace MirroredPartner
{
int find (const std::vector<Device*>& devices, const Device& d)
{
    const int ring = d.XPos;
    if (ring < 1)
        return -1;
    // In ring 2, slot 5 mirrors slot 7, while slot 6 lies on the axis and mirrors itself.
    const int mirrorSlot = 6 * ring - d.YPos;
    for (int k = 0; k < (int) devices.size(); ++k)
    {
        const Device* other = devices[(size_t) k];
        if (other == &d || other == nullptr || other->model == nullptr || ! other->model->groupOn)
            continue;
        if (other->XPos == ring && other->YPos == mirrorSlot && other->modelString == d.modelString)
            return k;
    }
    return -1;
}
} // namespace MirroredPartner
