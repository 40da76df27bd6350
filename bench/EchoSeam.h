#pragma once

// The zero-latency seam of the benchmarks: an adapter that acknowledges every
// frame at once, without decoding it, so only the host's own CPU is measured.
#include "network/HidBackend.h"
#include "network/vrkVNetEngine.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

namespace bench
{
// A seam that acknowledges every frame at once, without decoding it.
class EchoDevice : public HidDevice
{
public:
    int write (const uint8_t* data, size_t length) override
    {
        if (data[1] & 0x80)
        {
            reply[0] = 0x85;
            reply[1] = data[2];
            reply[2] = 0x09;
            reply[3] = 0x00;
            reply[4] = 0x00;
            reply[5] = 0x7E;
            pending = true;
        }
        return (int) length;
    }
    int read (uint8_t* data, size_t, int) override
    {
        if (! pending)
            return 0;
        pending = false;
        std::memcpy (data, reply, 64);
        return 64;
    }
    int setNonBlocking (bool) override { return 0; }

private:
    uint8_t reply[64] {};
    bool pending = false;
};

class EchoBackend : public HidBackend
{
public:
    int init() override { return 0; }
    std::vector<HidDeviceInfo> enumerate (uint16_t, uint16_t) override
    {
        HidDeviceInfo i;
        i.path = "echo";
        i.vendorId = 0x1781;
        i.productId = 0x0E39;
        return { i };
    }
    std::unique_ptr<HidDevice> open (const std::string&) override { return std::make_unique<EchoDevice>(); }
};

inline bool waitConnected (vrkVNetEngine& e)
{
    for (int i = 0; i < 2000 && ! e.link->connected; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    return e.link->connected;
}

} // namespace bench
