#pragma once

#include "EngineFixture.h"
#include "SimDigitalInterface.h"
#include "network/DeviceModel.h"

#include <cmath>
#include <string>

// A model's setup-file section as text.
inline juce::String writtenSection (DeviceModel& m)
{
    juce::MemoryOutputStream out;
    EXPECT_TRUE (m.write (&out));
    return out.toString();
}

// Lets the model read its section from the text; read's result.
inline bool readText (DeviceModel& m, const juce::String& text)
{
    juce::MemoryInputStream in (text.toRawUTF8(), text.getNumBytesAsUTF8(), false);
    return m.read (&in);
}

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
        unit = &network.addUnit (kId, "5540A");
        unit->address = kAddress;
        engine->ridTable[kAddress] = kId;
    }

    void TearDown() override
    {
        EXPECT_EQ (unit->state.count ("malformed"), 0u) << "the unit took a malformed frame";
        EngineFixture::TearDown();
    }

    // Gives the model the engine, the unit's address and id: it can send.
    void link (DeviceModel& m)
    {
        m.engine = engine.get();
        m.rid = kAddress;
        m.deviceId = kId;
    }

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
