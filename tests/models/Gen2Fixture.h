/*
 * Extends the engine fixture so that tests can link a model to a simulated second-generation unit
 * and compare what the unit decoded with what the shared formulas give. A test links first, lets
 * the model send, then reads slots or named states back.
 */
#pragma once

#include "EngineFixture.h"
#include "SimGen2Decoders.h"
#include "models/gen2/Gen2Messages.h"
#include "network/DeviceModel.h"

#include <cstring>

// A second-generation unit on the simulated network, linked to a model.
class Gen2Fixture : public EngineFixture
{
protected:
    void SetUp() override
    {
        // The base prepares the fixture first; the decoders are then added to its network.
        EngineFixture::SetUp();
        sim::installGen2Decoders (network);
    }

    using EngineFixture::link;

    sim::SimUnit& link (DeviceModel& model, int address = 7, uint32_t id = 0x2A0001, const char* type = "6241A")
    {
        auto& u = unitAt (address, id, type);
        link (model, u);
        return u;
    }

    // What the model would put into a slot: the shared formulas.
    static void expectSlot (const sim::SimUnit& u, int slot, const Gen2Messages::Biquad& expected)
    {
        float got[5];
        // A failed assertion leaves only this helper, before the unfilled array is read; the
        // calling test goes on.
        ASSERT_TRUE (sim::decodedBiquad (u, slot, got)) << "slot " << slot << " never sent";
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ (got[k], expected.c[k]) << "slot " << slot << " coefficient " << k;
    }

    static bool slotIsFlat (const sim::SimUnit& u, int slot)
    {
        float got[5];
        return sim::decodedBiquad (u, slot, got) && got[0] == 1.0f && got[1] == 0.0f && got[2] == 0.0f
               && got[3] == 0.0f && got[4] == 0.0f;
    }

    // The unusual fallback keeps a value that was never received from passing as a real one.
    static double state (const sim::SimUnit& u, const std::string& key, double fallback = -12345.0)
    {
        return sim::stateOr (u, key, fallback);
    }

    // The bytes of one float, least significant first.
    static std::string floatBytes (float v)
    {
        uint32_t bits;
        std::memcpy (&bits, &v, 4);
        char text[16];
        std::snprintf (text, sizeof (text), "%02X %02X %02X %02X", bits & 0xFF, (bits >> 8) & 0xFF,
                       (bits >> 16) & 0xFF, bits >> 24);
        return text;
    }
};
