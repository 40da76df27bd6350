/*
 * Works out the level a simulated microphone hears from the units' decoded state, and turns it
 * into the raw RMS integer the adapter reports. A poll runs pollRms, which takes splNow, rounds it
 * and passes it to rmsFor. splNow adds up the background, the units playing noise or a sweep, and
 * pairPower's tones, as powers. The poll already holds the network's lock when splNow takes it
 * again, so that lock must allow re-entry by the same thread.
 */
#include "SimRoomAcoustics.h"

#include <cmath>
#include <limits>

namespace sim
{
namespace
{
// Gives -1 for a key the unit's state lacks, so callers can tell "not set" from 0 and pick the
// family's rule by which keys exist.
int stateOf (const SimUnit& u, const char* key)
{
    auto it = u.state.find (key);
    return it == u.state.end() ? -1 : (int) it->second;
}
} // namespace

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
    // The callback captured this object, so it is cleared under the lock the polls hold, before
    // the members go.
    network.locked ([this] {
        adapter.micRmsSource = nullptr;
        return 0;
    });
}

void SimRoomAcoustics::setNoiseSpl (uint32_t unitId, double spl)
{
    network.locked ([&] { return noiseSpl[unitId] = spl; });
}

void SimRoomAcoustics::setPhasePair (const PhasePair& pair)
{
    // One pair per subwoofer: a second call replaces the first, or pairPower would count its tone
    // twice.
    network.locked ([&] {
        for (auto& p : pairs)
            if (p.subwoofer == pair.subwoofer)
            {
                p = pair;
                return 0;
            }
        pairs.push_back (pair);
        return 0;
    });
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
    // Callers test the infinity with isfinite and then leave the units out. Full scale 0x7FFFFF is
    // 0 dB; 0x400000, about half, is -6 dB.
    if (gain == 0 || gain == 0xFFFFFFFF)
        return -std::numeric_limits<double>::infinity();
    return 20.0 * std::log10 ((double) gain / (double) 0x7FFFFF);
}

bool SimRoomAcoustics::playsNoise (const SimUnit& u)
{
    const auto value = [&u] (const char* key) { return stateOf (u, key); };
    // Second generation: mode 4 with the generator switched on.
    if (value ("generator.flags") >= 0)
        return value ("generator.mode") == 4 && (value ("generator.flags") & 0x80) != 0;
    // First-generation monitors: mode 4 on an output.
    if (value ("generator.outputs") >= 0)
        return value ("generator.mode") == 4 && value ("generator.outputs") != 0;
    // First-generation and KX subwoofers (the KX monitors through theirs): noise on an output.
    return value ("gen.mode") == 2 && value ("gen.outputs") > 0;
}

bool SimRoomAcoustics::playsSweep (const SimUnit& u)
{
    if (stateOf (u, "generator.flags") >= 0)
        return stateOf (u, "generator.mode") == 5 && (stateOf (u, "generator.flags") & 0x80) != 0;
    if (stateOf (u, "generator.outputs") >= 0)
        return stateOf (u, "generator.mode") == 5 && stateOf (u, "generator.outputs") != 0;
    return stateOf (u, "gen.mode") == 5 && stateOf (u, "gen.outputs") > 0;
}

bool SimRoomAcoustics::playsSine (const SimUnit& u)
{
    // Second generation: mode 8 with the generator on; first-generation
    // subwoofers: mode 0 on an output.
    if (stateOf (u, "generator.flags") >= 0)
        return stateOf (u, "generator.mode") == 8 && (stateOf (u, "generator.flags") & 0x80) != 0;
    // A unit lacking these keys reads -1 for both, which fails both tests.
    return stateOf (u, "gen.mode") == 0 && stateOf (u, "gen.outputs") > 0;
}

bool SimRoomAcoustics::audible (const SimUnit& u)
{
    const int mode = stateOf (u, "groupMode");
    // The sign test must come first: -1 has its lowest bit set, so a unit without a group mode
    // would count as silent.
    return mode < 0 || (mode & 1) == 0;
}

double SimRoomAcoustics::decodedPhase (const SimUnit& u, double crossoverHz, double ownDelayMs)
{
    const int samples = stateOf (u, "delay.samples");
    // With no own delay at 85 Hz, 480 samples are 10 ms and 306 degrees, which wraps to -54. fmod
    // keeps the sign, hence the second wrap below.
    const double ms = (samples < 0 ? 0.0 : samples / 48.0) - ownDelayMs;
    double degrees = std::fmod (360.0 * crossoverHz * ms / 1000.0, 360.0);
    if (degrees > 180.0)
        degrees -= 360.0;
    if (degrees <= -180.0)
        degrees += 360.0;
    return degrees;
}

double SimRoomAcoustics::pairPower (double master) const
{
    // Two tones of one frequency add as phasors: |a + b e^(i theta)|^2,
    // theta 180 degrees at the pair's quietest phase.
    double power = 0.0;
    for (const auto& p : pairs)
    {
        const auto* sub = network.unitById (p.subwoofer);
        const auto* mon = network.unitById (p.monitor);
        // Only the subwoofer's sine is checked; the monitor's tone is taken to play along with it.
        if (sub == nullptr || mon == nullptr || ! playsSine (*sub))
            continue;
        // Amplitudes, so the divisor is 20. Equal levels cancel fully at the quietest phase and
        // give 6 dB more than one alone half a turn away.
        const double a = audible (*mon) ? std::pow (10.0, (p.monitorSpl + master) / 20.0) : 0.0;
        const double b = audible (*sub) ? std::pow (10.0, (p.subwooferSpl + master) / 20.0) : 0.0;
        const double theta = (decodedPhase (*sub, p.crossoverHz, p.ownDelayMs) - p.quietestPhase + 180.0) * M_PI / 180.0;
        power += a * a + b * b + 2.0 * a * b * std::cos (theta);
    }
    return power;
}

double SimRoomAcoustics::splNow() const
{
    return network.locked ([this] {
        const double master = masterDb (network.lastMasterGain());
        // The background term keeps the sum above zero for the logarithm. Two units of 90 dB at
        // -30 dB master over a background of 38 give about 63 dB.
        double power = std::pow (10.0, background / 10.0);
        for (const auto& [id, spl] : noiseSpl)
        {
            const auto* u = network.unitById (id);
            if (u != nullptr && std::isfinite (master) && (playsNoise (*u) || playsSweep (*u)) && audible (*u))
                power += std::pow (10.0, (spl + master) / 10.0);
        }
        if (std::isfinite (master))
            power += pairPower (master);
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
    // For 80 dB the exponent uses -34.5, which the cut makes -34, and adding 114 gives 80 again.
    const double rms = std::pow (2.0, 31.0) * std::pow (10.0, (whole - 114.0 - 0.5) / 20.0);
    return (int32_t) std::max (1.0, std::round (rms));
}

int32_t SimRoomAcoustics::pollRms()
{
    // Runs under the network's lock (the adapter node's poll handler).
    double spl = splNow();
    // Steps of 3 dB turn 70 into 69.
    if (resolution > 0.0)
        spl = resolution * std::round (spl / resolution);
    heard.push_back ((int) std::round (spl));
    return rmsFor (spl);
}
} // namespace sim
