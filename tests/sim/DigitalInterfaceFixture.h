#pragma once

#include "EngineFixture.h"
#include "SectionText.h"
#include "SimDigitalInterface.h"
#include "network/DeviceModel.h"

#include <cmath>
#include <string>

// An engine on the simulated network with one digital interface at address 5,
// its frames decoded into the unit's state. Fails a test in which the unit
// took a malformed frame.
class DigitalInterfaceFixture : public EngineFixture
{
protected:
    static constexpr uint32_t kId = 0x0A1B2C;
    static constexpr int kAddress = 5;

    void SetUp() override
    {
        EngineFixture::SetUp();
        sim::installDigitalInterface (network);
        unit = &unitAt (kAddress, kId, "5540A");
    }

    void TearDown() override
    {
        EXPECT_EQ (unit->state.count ("malformed"), 0u) << "the unit took a malformed frame";
        EngineFixture::TearDown();
    }

    // Gives the model the engine, the unit's address and id: it can send.
    using EngineFixture::link;
    void link (DeviceModel& m) { link (m, *unit); }

    // A decoded value of the unit, NaN when the unit never got it.
    double state (const std::string& key) const
    {
        auto it = unit->state.find (key);
        return it == unit->state.end() ? std::nan ("") : it->second;
    }

    // The command bytes of the frames sent to the unit, in order.
    std::vector<int> commandsSent() const
    {
        std::vector<int> commands;
        for (auto& f : network.sentFrames())
            if (f.size() > 1 && f[0] == kAddress)
                commands.push_back (f[1]);
        return commands;
    }

    sim::SimUnit* unit = nullptr;
};
