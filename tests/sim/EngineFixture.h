#pragma once

#include "HangLimit.h"
#include "SimNetwork.h"
#include "TestLogger.h"
#include "network/DeviceModel.h"
#include "network/vrkVNetEngine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

// A frame engine on the simulated network, its adapter link already open.
// Every test fails when the host sent a frame the network could not decode.
class EngineFixture : public ::testing::Test
{
protected:
    static constexpr int kReopenMs = 2;

    void SetUp() override
    {
        engine = std::make_unique<vrkVNetEngine> (network, kReopenMs);
        ASSERT_TRUE (waitForLink (true));
    }

    void TearDown() override
    {
        engine.reset();
        for (const auto& e : network.hostErrors())
            ADD_FAILURE() << "host framing error: " << e;
    }

    bool waitForLink (bool up, int timeoutMs = kHangLimitMs)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
        while (std::chrono::steady_clock::now() < until)
        {
            if ((engine->link->connected.load()) == up)
                return true;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        return false;
    }

    // A unit of that model holding address, the engine's address table in step.
    sim::SimUnit& unitAt (int address, uint32_t id, const std::string& model)
    {
        auto& u = network.addUnit (id, model);
        u.address = address;
        engine->ridTable[address] = id;
        return u;
    }

    // Gives the model the engine and the unit's address and id, as the setup
    // links a found unit: the model can send.
    void link (DeviceModel& m, const sim::SimUnit& u)
    {
        m.engine = engine.get();
        m.rid = u.address;
        m.deviceId = u.id;
    }

    // Builds [address][command][payload] into b as a request.
    static void build (vrkMessageBuffer& b, std::initializer_list<uint8_t> bytes)
    {
        b.tx.clear();
        b.rx.clear();
        for (auto x : bytes)
            b.tx.put (x);
        b.tx.length = (int) bytes.size() + 3;
    }

    static sim::Bytes txBytes (const vrkMessageBuffer& b) { return sim::Bytes (b.tx.data, b.tx.data + b.tx.length); }
    static sim::Bytes rxBytes (const vrkMessageBuffer& b) { return sim::Bytes (b.rx.data, b.rx.data + b.rx.length); }

    TestLogger logger;
    sim::SimNetwork network;
    std::unique_ptr<vrkVNetEngine> engine;
};
