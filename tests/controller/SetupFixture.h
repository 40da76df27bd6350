#pragma once

#include "EngineFixture.h"
#include "SectionText.h"
#include "SimDeviceIdentity.h"
#include "controller/RNXSetup.h"

#include <memory>

// A setup on the simulated network, with the pauses of its operations cut out.
class SetupFixture : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        sim::installDeviceIdentity (network);
        setup = fresh();
    }

    void TearDown() override
    {
        setup.reset();
        EngineFixture::TearDown();
    }

    std::unique_ptr<RNXSetup> fresh()
    {
        auto s = std::make_unique<RNXSetup>();
        s->engine = engine.get();
        s->hidBackend = &network;
        s->pauseScale = 0;
        return s;
    }

    // Reads text into a new setup; the result of read() in ok.
    std::unique_ptr<RNXSetup> readText (const juce::String& text, bool* ok = nullptr)
    {
        auto s = fresh();
        juce::MemoryInputStream in (text.toRawUTF8(), text.getNumBytesAsUTF8(), false);
        const bool result = s->read (&in);
        if (ok != nullptr)
            *ok = result;
        return s;
    }

    static juce::String writeText (RNXSetup& s)
    {
        juce::MemoryOutputStream out;
        s.write (&out);
        return out.toUTF8();
    }

    // A device as discovery would leave it in the setup (no address yet).
    Device& addDevice (RNXSetup& s, juce::int64 id, const juce::String& model, int x = 0, int y = 0)
    {
        auto d = std::make_unique<Device>();
        d->engine = engine.get();
        d->deviceId = id;
        d->modelString = model;
        d->XPos = x;
        d->YPos = y;
        s.devices.push_back (std::move (d));
        return *s.devices.back();
    }

    std::unique_ptr<RNXSetup> setup;
};
