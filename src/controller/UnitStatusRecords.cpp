/*
 * Walks through a poll reply by record type, copies the status records into the device's fields
 * and hands back the last state reported.
 */
#include "UnitStatusRecords.h"

#include "network/Device.h"

#include <algorithm>

namespace UnitStatusRecords
{
std::optional<int> apply (Device& d, const vrkMessage& rx)
{
    std::optional<int> state;
    // A reply of length 12 that fits its capacity gives end 9, so bytes 2 to 8 are read.
    const int end = std::min (rx.length, rx.capacity) - 3;   // CRC (two bytes) and flag
    int pos = 2;
    while (pos < end)
    {
        const uint8_t type = rx.data[pos];
        if (type >= 0x80 && type <= 0xBF)
        {
            // These records take three bytes and are skipped whole, so that their payload is not
            // read as record types.
            pos += 3;
            continue;
        }
        if (type >= 0x41 && type <= 0x47)
        {
            if (pos + 1 >= end)
                break;
            // The byte is signed: 0xF6 gives -10.
            const int value = (int8_t) rx.data[pos + 1];
            switch (type)
            {
                case 0x41: d.temperature = value; break;
                case 0x42: d.inputLevel = value; break;
                case 0x43: d.outputLevel1 = value; break;
                case 0x44: d.outputLevel2 = value; break;
                case 0x45: d.outputLevel3 = value; break;
                case 0x46: d.value46 = value; break;
                default: state = value; break;
            }
            pos += 2;
            continue;
        }
        switch (type)
        {
            case 0x02:
                d.protectionOn = true;
                // Counts records, not changes: a repeated record counts again while protectionOn
                // is already set.
                ++d.protectionCount;
                break;
            case 0x03: d.protectionOn = false; break;
            case 0x04:
                d.clipOn = true;
                ++d.clipCount;
                break;
            default: break;
        }
        ++pos;
    }
    return state;
}
} // namespace UnitStatusRecords
