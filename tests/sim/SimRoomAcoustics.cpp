#include "SimRoomAcoustics.h"

#include <cmath>
#include <limits>

namespace sim
{
SimRoomAcoustics::SimRoomAcoustics (SimNetwork& n, SimAdapterNode& a) : network (n), adapter (a)
{
    network.locked ([this] {
        adapter.micRmsSource = [this] { return pollRms(); };
        return 0;
    });
    adapter.micPresent = true;
}

SimRoomAcoustics::~SimRoomAcoustics()
{
    network.locked ([this] {
        adapter.micRmsSource = nullptr;
        return 0;
    });
}

void SimRoomAcoustics::setNoiseSpl (uint32_t unitId, double spl)
{
    network.locked ([&] { return noiseSpl[unitId] = spl; });
}

void SimRoomAcoustics::setBackground (double spl)
{
    network.locked ([&] { return background = spl; });
}

void SimRoomAcoustics::setResolution (double db)
{
    network.locked ([&] { return resolution = db; });
}

std::vector<int> SimRoomAcoustics::readings() const
{
    return network.locked ([this] { return heard; });
}

double SimRoomAcoustics::masterDb (uint32_t gain)
{
    if (gain == 0 || gain == 0xFFFFFFFF)
        return -std::numeric_limits<double>::infinity();
    return 20.0 * std::log10 ((double) gain / (double) 0x7FFFFF);
}

bool SimRoomAcoustics::playsNoise (const SimUnit& u)
{
    auto value = [&u] (const char* key) {
        auto it = u.state.find (key);
        return it == u.state.end() ? -1 : (int) it->second;
    };
    // Second generation: mode 4 with the generator switched on.
    if (value ("generator.flags") >= 0)
        return value ("generator.mode") == 4 && (value ("generator.flags") & 0x80) != 0;
    // First-generation monitors: mode 4 on an output.
    if (value ("generator.outputs") >= 0)
        return value ("generator.mode") == 4 && value ("generator.outputs") != 0;
    // First-generation and KX subwoofers (the KX monitors through theirs): noise on an output.
    return value ("gen.mode") == 2 && value ("gen.outputs") > 0;
}

double SimRoomAcoustics::splNow() const
{
    return network.locked ([this] {
        const double master = masterDb (network.lastMasterGain());
        double power = std::pow (10.0, background / 10.0);
        for (const auto& [id, spl] : noiseSpl)
        {
            const auto* u = network.unitById (id);
            if (u != nullptr && std::isfinite (master) && playsNoise (*u))
                power += std::pow (10.0, (spl + master) / 10.0);
        }
        return 10.0 * std::log10 (power);
    });
}

int32_t SimRoomAcoustics::rmsFor (double spl)
{
    // The product cuts 20 log10 (rms / 2^31) toward zero and adds 114: aim
    // half a decibel below the whole value, so the cut lands on it.
    const double whole = std::round (spl);
    if (whole >= 114.0)
        return std::numeric_limits<int32_t>::max();
    const double rms = std::pow (2.0, 31.0) * std::pow (10.0, (whole - 114.0 - 0.5) / 20.0);
    return (int32_t) std::max (1.0, std::round (rms));
}

int32_t SimRoomAcoustics::pollRms()
{
    // Runs under the network's lock (the adapter node's poll handler).
    double spl = splNow();
    if (resolution > 0.0)
        spl = resolution * std::round (spl / resolution);
    heard.push_back ((int) std::round (spl));
    return rmsFor (spl);
}
} // namespace sim
