#pragma once

#include "Gen1Monitor.h"

// First-generation three-way monitor with the optional gain stage (0, 6, 12
// or 18 dB) and the signal-sensing power saving (RSM).
class ThreewayGen1_1 : public Gen1Monitor
{
public:
    ThreewayGen1_1();
    ThreewayGen1_1 (const ThreewayGen1_1& other, bool full) : Gen1Monitor (other, full) {}

    bool setExtraGain (float dB, bool noStore) override;
    bool getExtraGain (float* dB) override;
    bool setRSMDelay (int delay, int sensitivity) override;
    bool getRSMDelay (int* delay, int* sensitivity) override;
};
