#include "SimWooferExtension.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace sim
{
namespace
{
uint32_t be24 (const Bytes& m, size_t at) { return ((uint32_t) m[at] << 16) | ((uint32_t) m[at + 1] << 8) | m[at + 2]; }

int32_t be32 (const Bytes& m, size_t at)
{
    return (int32_t) (((uint32_t) m[at] << 24) | ((uint32_t) m[at + 1] << 16) | ((uint32_t) m[at + 2] << 8) | m[at + 3]);
}

float le32f (const Bytes& m, size_t at)
{
    uint32_t bits = (uint32_t) m[at] | ((uint32_t) m[at + 1] << 8) | ((uint32_t) m[at + 2] << 16)
                    | ((uint32_t) m[at + 3] << 24);
    float f;
    std::memcpy (&f, &bits, sizeof (f));
    return f;
}

void count (SimUnit& u, const std::string& key) { u.state[key] += 1; }

// [a][10][bank][slot][five floats, LSB first] (main bank: and one pad byte).
void decodeBiquad (SimUnit& u, const char* bank, const Bytes& m)
{
    if (m.size() < 24)
        return;
    const int slot = m[3];
    for (int j = 0; j < 5; ++j)
        u.state[bankKey (bank, slot, j)] = le32f (m, 4 + 4 * (size_t) j);
    u.state[std::string (bank) + "." + std::to_string (slot) + ".bytes"] = (double) m.size();
}

void decodeParameter (SimUnit& u, const Bytes& m)
{
    if (m.size() < 3)
        return;
    switch (m[2])
    {
        case 0x0E: decodeBiquad (u, "main", m); break;
        case 0x11: decodeBiquad (u, "bs", m); break;
        case 0x12: decodeBiquad (u, "md", m); break;
        case 0x01:
            if (m.size() >= 7 && m[3] == 0x00)
                u.state["level.dB"] = 20.0 * std::log10 ((double) be24 (m, 4) / 8388607.0);
            else if (m.size() >= 7 && m[3] == 0x09)
                u.state["extraGain.dB"] = m[6] / 10.0;
            else if (m.size() >= 7 && m[3] == 0x05)
                u.state["startupVolume.gain"] = be24 (m, 4);
            break;
        case 0x02:
            if (m.size() >= 7 && m[3] == 0x00)
                u.state["delay.ms"] = be24 (m, 4) / 48.0;
            break;
        default: break;
    }
}
} // namespace

std::string bankKey (const char* bank, int slot, int coefficient)
{
    return std::string (bank) + "." + std::to_string (slot) + ".c" + std::to_string (coefficient);
}

double bankCoefficient (const SimUnit& unit, const char* bank, int slot, int coefficient)
{
    const auto it = unit.state.find (bankKey (bank, slot, coefficient));
    return it == unit.state.end() ? std::numeric_limits<double>::quiet_NaN() : it->second;
}

void installWooferExtension (SimNetwork& network)
{
    // Decoders record the frame and leave the reply to the network's default
    // acknowledgement (false), except for the DIP query, which carries data.
    network.onCommand (0x10, [] (SimNetwork&, SimUnit& u, const Bytes& m, Bytes&) {
        decodeParameter (u, m);
        return false;
    });
    network.onCommand (0x3B, [] (SimNetwork&, SimUnit& u, const Bytes& m, Bytes&) {
        if (m.size() >= 4)
            u.state["crossover"] = m[3];
        return false;
    });
    network.onCommand (0x4B, [] (SimNetwork&, SimUnit& u, const Bytes& m, Bytes&) {
        if (m.size() >= 6)
            u.state["bassExtensionXO"] = be24 (m, 3);
        return false;
    });
    network.onCommand (0x40, [] (SimNetwork&, SimUnit& u, const Bytes& m, Bytes&) {
        if (m.size() >= 6)
        {
            u.state["input.path"] = m[2];
            u.state["input.mode"] = m[3];
            u.state["input.c"] = m[4];
            u.state["input.d"] = m[5];
        }
        return false;
    });
    network.onCommand (0x17, [] (SimNetwork&, SimUnit& u, const Bytes&, Bytes&) {
        count (u, "dspStarts");
        return false;
    });
    network.onCommand (0x3D, [] (SimNetwork&, SimUnit& u, const Bytes& m, Bytes&) {
        if (m.size() >= 4)
            u.state["bassManagement"] = m[3];
        return false;
    });
    network.onCommand (0x15, [] (SimNetwork&, SimUnit& u, const Bytes& m, Bytes&) {
        if (m.size() >= 3 && m[2] == 0x33)
            count (u, "stores");
        else if (m.size() >= 3 && m[2] == 0x34)
            count (u, "factoryResets");
        return false;
    });
    network.onCommand (0x3A, [] (SimNetwork&, SimUnit& u, const Bytes& m, Bytes&) {
        if (m.size() >= 4 && m[2] == 0x06)
            u.state["led"] = m[3];
        else if (m.size() >= 7 && m[2] == 0x01)
            u.state["rsm.delay"] = be32 (m, 3);
        else if (m.size() >= 7 && m[2] == 0x02)
            u.state["rsm.sensitivity"] = be32 (m, 3);
        return false;
    });
    network.onCommand (0x05, [] (SimNetwork&, SimUnit& u, const Bytes& m, Bytes&) {
        if (m.size() >= 4)
        {
            u.state["test.mode"] = m[2];
            u.state["test.select"] = m[3];
        }
        return false;
    });
    network.onCommand (0x55, [] (SimNetwork&, SimUnit& u, const Bytes& m, Bytes& reply) {
        if (m.size() < 3 || m[2] != 0x84)
            return false;
        reply = { m[0], 0x09 };
        for (int i = 0; i < 8; ++i)
            reply.push_back ((uint8_t) u.state["dip." + std::to_string (i)]);
        reply.push_back (0);
        reply.push_back (0);
        reply.push_back (0);
        reply.push_back ((uint8_t) u.state["dip.levelTenths"]);
        return true;
    });
}
} // namespace sim
