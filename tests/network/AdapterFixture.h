#pragma once

#include "EngineFixture.h"
#include "MessageLoopFixture.h"
#include "SimAdapterNode.h"
#include "network/Adapter.h"

#include <string>

// An adapter object on the simulated network, its test thread the message
// thread so that the adapter's broadcasters deliver.
class AdapterFixture : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        adapter.engine = engine.get();
    }

    static std::string identityOfBuild (const std::string& build)
    {
        return "TYP-5;MOD-RNXA;SW-1.4.0." + build + ";HW-2;BLD-0";
    }

    // As the controller's probe does it: from off line to on line.
    void bringOnline()
    {
        adapter.online = false;
        adapter.setOnline (true);
        ASSERT_TRUE (adapter.online.load());
    }

    // One poll cycle whose reply carries these records after the node's own.
    void poll (const sim::Bytes& records = {})
    {
        network.adapterPollRecords = records;
        ASSERT_TRUE (adapter.Send_Poll());
        adapter.Process_Poll();
    }

    int framesTo (uint8_t command) { return (int) network.sentFrames (1, command).size(); }

    ScopedMessageLoop messageLoop;
    sim::SimAdapterNode node { network };
    Adapter adapter;
};
