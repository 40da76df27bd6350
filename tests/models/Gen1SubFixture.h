#pragma once

#include "EngineFixture.h"
#include "SimGen1SubDecoders.h"
#include "network/DeviceModel.h"

#include <cmath>
#include <string>
#include <vector>

// A simulated network with first-generation subwoofer units, and models
// linked to them as the setup links a found unit.
class Gen1SubNetwork : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        sim::installGen1SubDecoders (network);
    }

    sim::SimUnit& place (uint32_t id, const std::string& model, int address) { return unitAt (address, id, model); }

    // The frames the unit received, as hex text, from the given one on.
    static std::vector<std::string> framesOf (const sim::SimUnit& u, size_t from = 0)
    {
        std::vector<std::string> out;
        for (size_t i = from; i < u.received.size(); ++i)
            out.push_back (sim::hex (u.received[i]));
        return out;
    }

    // The command bytes (with the sub-command of 0x10, 0x15 and 0x17) received, in order.
    static std::vector<std::string> commandsOf (const sim::SimUnit& u, size_t from = 0)
    {
        std::vector<std::string> out;
        for (size_t i = from; i < u.received.size(); ++i)
        {
            const auto& f = u.received[i];
            const bool sub = f.size() > 2 && (f[1] == 0x10 || f[1] == 0x15 || f[1] == 0x17);
            out.push_back (sim::hex (sim::Bytes (f.begin() + 1, f.begin() + (sub ? 3 : 2))));
        }
        return out;
    }

    static double get (const sim::SimUnit& u, const std::string& key)
    {
        const auto it = u.state.find (key);
        return it == u.state.end() ? -1.0 : it->second;
    }

    // The Q23 gain of a level, as the unit receives it.
    static uint32_t gainOf (double dB) { return (uint32_t) std::trunc (std::pow (10.0, dB / 20.0) * 8388607.0); }

    static std::string hexOf (std::initializer_list<uint8_t> bytes) { return sim::hex (sim::Bytes (bytes)); }
};
