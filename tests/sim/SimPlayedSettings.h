#pragma once

#include "SimNetwork.h"

#include <cstdint>
#include <map>
#include <string>

namespace sim
{
// What a unit plays: its decoded settings, not the counters, the generator,
// the measurement switch and the place on the grid (the wizard's pages keep
// the units on "layout"), nor the woofer extension's bass-extension
// crossover, which is never sent outside a sweep.
inline std::map<std::string, double> playedSettings (const SimNetwork& network, uint32_t id)
{
    std::map<std::string, double> out;
    for (const auto& [key, value] : network.snapshot (id).state)
        if (key.rfind ("generator", 0) != 0 && key.rfind ("stored", 0) != 0 && key.find ("count") == std::string::npos
            && key != "dspStarts" && key != "stores" && key != "measurementSwitch" && key != "groupMode"
            && key != "indicator" && key != "silent" && key != "bassExtensionXO")
            out[key] = value;
    return out;
}

// The keys whose values differ between two readings, or that only one of
// them has, each followed by a blank; empty when the unit plays as before.
inline std::string differingSettings (const std::map<std::string, double>& before,
                                      const std::map<std::string, double>& after)
{
    std::string differing;
    for (const auto& [key, value] : after)
        if (! before.count (key) || before.at (key) != value)
            differing += key + " ";
    for (const auto& [key, value] : before)
        if (! after.count (key))
            differing += key + " ";
    return differing;
}
} // namespace sim
