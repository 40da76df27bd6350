#pragma once

#include "SimNetwork.h"

#include <atomic>

namespace sim
{
// The HID seam of a computer with the simulated adapter and a USB knob
// plugged in: the knob can be found and opened; it never reports anything
// (tests set the knob state the reader would derive).
class KnobBackend : public HidBackend
{
public:
    explicit KnobBackend (SimNetwork& n) : network (n) {}

    int init() override { return network.init(); }

    std::vector<HidDeviceInfo> enumerate (uint16_t vendorId, uint16_t productId) override
    {
        if (vendorId == 0x077D && productId == 0x0410)
        {
            if (! knobPlugged)
                return {};
            HidDeviceInfo info;
            info.path = "sim:knob";
            info.vendorId = vendorId;
            info.productId = productId;
            return { info };
        }
        return network.enumerate (vendorId, productId);
    }

    std::unique_ptr<HidDevice> open (const std::string& path) override
    {
        if (path == "sim:knob")
            return knobPlugged ? std::make_unique<QuietDevice>() : nullptr;
        return network.open (path);
    }

    std::atomic<bool> knobPlugged { true };

private:
    struct QuietDevice : HidDevice
    {
        int write (const uint8_t*, size_t length) override { return (int) length; }
        int read (uint8_t*, size_t, int) override { return 0; }
        int setNonBlocking (bool) override { return 0; }
    };

    SimNetwork& network;
};
} // namespace sim
