#pragma once

#include "EngineFixture.h"
#include "RecordingDeviceModel.h"
#include "SimDeviceIdentity.h"
#include "network/Device.h"

#include <memory>

// A simulated network whose units answer identity, barcode, group-mode and
// poll requests, and devices wired to it as the setup wires them.
class DeviceFixture : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        sim::installDeviceIdentity (network);
    }

    // A device of the given model, at `address`, linked to a recording model of
    // class `cls` that owns the same address (placed at ring 0 so that it is not
    // taken out of the group).
    std::unique_ptr<Device> linkedDevice (int address, uint32_t id, const juce::String& modelString,
                                         const juce::String& cls)
    {
        auto d = std::make_unique<Device>();
        d->engine = engine.get();
        d->deviceId = id;
        d->rid = address;
        d->modelString = modelString;
        d->XPos = 0;
        d->YPos = 0;
        d->ZPos = 0;
        models.push_back (std::make_unique<RecordingDeviceModel> (cls));
        auto& m = *models.back();
        m.engine = engine.get();
        m.rid = address;
        m.deviceId = id;
        d->model = &m;
        return d;
    }

    RecordingDeviceModel& modelOf (Device& d) { return static_cast<RecordingDeviceModel&> (*d.model); }

    // The codes of every group-mode command sent to an address, in order.
    std::vector<int> groupModeCodes (int address)
    {
        std::vector<int> codes;
        for (const auto& f : network.sentFrames ((uint8_t) address, 0x2B))
            codes.push_back (f.size() > 2 ? f[2] : -1);
        return codes;
    }

    std::vector<std::unique_ptr<RecordingDeviceModel>> models;
};
