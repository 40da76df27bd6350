// The large setup the benchmarks read, write and start with: 123 units in
// 20 group presets, six to a grid row.
#pragma once

#include "controller/RNXSetup.h"

#include <memory>

namespace bench
{
// withWooferExtensions: one unit in ten is a woofer extension, whose sections
// (six banks of precomputed coefficients) are by far the longest.
inline std::unique_ptr<RNXSetup> largeSetup (bool withWooferExtensions)
{
    static const char* const models[] = { "6230A", "6231A", "3260A", "R550A", "5540B",
                                          "6140A", "4650A", "6160A", "3170A", "5540A" };
    auto s = std::make_unique<RNXSetup>();
    s->pauseScale = 0;
    for (int i = 0; i < 123; ++i)
    {
        auto d = std::make_unique<Device>();
        d->deviceId = 0x100000 + i;
        d->modelString = models[i % 10];
        if (! withWooferExtensions && d->modelString == "R550A")
            d->modelString = "6240A";
        d->typeCode = "2";
        d->name = d->modelString + " - " + juce::String (d->deviceId);
        d->XPos = i % 6;
        d->YPos = i / 6;
        s->devices.push_back (std::move (d));
    }
    for (int g = 0; g < 20; ++g)
        s->AddGroup();
    return s;
}
} // namespace bench
