#pragma once

#include "EngineFixture.h"
#include "SimWooferExtension.h"
#include "models/gen2/WooferExtensionGen2.h"

#include <cstring>
#include <string>
#include <vector>

// A woofer extension model linked to one simulated woofer unit.
class WooferOnNetwork : public EngineFixture
{
protected:
    static constexpr uint32_t kId = 0x0A0B0C;
    static constexpr int kAddress = 7;

    void SetUp() override
    {
        EngineFixture::SetUp();
        sim::installWooferExtension (network);
        unit = &unitAt (kAddress, kId, "R550A");
        link (model);
        clearFrames();
    }

    // Forgets what the host sent so far, in the log and at the unit.
    void clearFrames()
    {
        network.clearLog();
        unit->received.clear();
    }

    using EngineFixture::link;
    void link (WooferExtensionGen2& m) { link (m, *unit); }

    // Every frame the host sent since the last clear, as hex text.
    std::vector<std::string> framesHex() const
    {
        std::vector<std::string> out;
        for (const auto& f : network.sentFrames())
            out.push_back (sim::hex (f));
        return out;
    }

    std::vector<sim::Bytes> unitFrames() const { return unit->received; }

    WooferExtensionGen2 model;
    sim::SimUnit* unit = nullptr;
};

// The single-precision value's bits, for checks of the sign of zero.
inline uint32_t bitsOf (float f)
{
    uint32_t b;
    std::memcpy (&b, &f, sizeof (b));
    return b;
}
