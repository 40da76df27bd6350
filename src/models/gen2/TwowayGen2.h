#pragma once

#include "Gen2Monitor.h"

// Second-generation two-way monitor: 48 kHz filters, delays up to 200 ms.
class TwowayGen2 : public Gen2Monitor
{
public:
    static constexpr double kMaxDelayMs = 200.0;

    TwowayGen2();
    ~TwowayGen2() override = default;

    bool Sweep (float level, int mode, bool bypass, bool crossoverOff) override;
    void setLoadAcousticSettings() override;
    void setBypassAcousticSettings (bool withLevel) override;
};
