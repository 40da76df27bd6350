#pragma once

#include "Gen2Monitor.h"

// Second-generation two-way monitor: 48 kHz filters, delays up to 200 ms.
class TwowayGen2 : public Gen2Monitor
{
public:
    static constexpr double kMaxDelayMs = 200.0;

    TwowayGen2();
    // A clone for another group preset; without `full` the display list is
    // built again as a new model has it.
    TwowayGen2 (const TwowayGen2& other, bool full);
    ~TwowayGen2() override = default;

    bool Sweep (float level, int mode, bool bypass, bool crossoverOff) override;
    void setLoadAcousticSettings() override;
    void setBypassAcousticSettings (bool withLevel) override;
private:
    void buildDisplayList();
};
