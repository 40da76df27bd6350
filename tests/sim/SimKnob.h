#pragma once

#include "network/HidBackend.h"

#include <array>
#include <atomic>
#include <deque>
#include <mutex>

namespace sim
{
// A USB knob behind the HID seam: it can be plugged and unplugged, refuse to
// open, and holds a queue of input reports (button byte, signed rotation
// byte, five unused bytes) that an open knob hands out one per read. An
// unplugged knob fails its reads. Every other device is asked of `others`
// (the simulated network), when given.
class SimKnob : public HidBackend
{
public:
    static constexpr uint16_t kVendorId = 0x077D, kProductId = 0x0410;

    explicit SimKnob (HidBackend* others = nullptr) : rest (others) {}

    int init() override { return rest != nullptr ? rest->init() : 0; }

    std::vector<HidDeviceInfo> enumerate (uint16_t vendorId, uint16_t productId) override
    {
        if (vendorId == kVendorId && productId == kProductId)
        {
            ++enumerations;
            if (! plugged)
                return {};
            HidDeviceInfo info;
            info.path = "sim:knob";
            info.vendorId = vendorId;
            info.productId = productId;
            return { info };
        }
        return rest != nullptr ? rest->enumerate (vendorId, productId) : std::vector<HidDeviceInfo>();
    }

    std::unique_ptr<HidDevice> open (const std::string& path) override
    {
        if (path == "sim:knob")
        {
            if (! plugged || refuseOpen)
                return nullptr;
            ++opens;
            return std::make_unique<Device> (*this);
        }
        return rest != nullptr ? rest->open (path) : nullptr;
    }

    // ---- the test's side ----
    void turn (int8_t by, int reports = 1)
    {
        queueBurst (std::vector<std::array<uint8_t, 7>> ((size_t) reports, { 0, (uint8_t) by, 0, 0, 0, 0, 0 }));
    }
    // A press as the knob reports it: n reports with the button down
    // (rotation byte as given), then the release.
    void hold (int reports, int8_t turning = 0)
    {
        auto burst = std::vector<std::array<uint8_t, 7>> ((size_t) reports, { 1, (uint8_t) turning, 0, 0, 0, 0, 0 });
        burst.push_back ({ 0, 0, 0, 0, 0, 0, 0 });
        queueBurst (burst);
    }
    void queue (std::array<uint8_t, 7> report)
    {
        std::lock_guard<std::mutex> g (lock);
        pending.push_back (report);
    }
    // Queued reports are delivered together (one burst).
    void queueBurst (const std::vector<std::array<uint8_t, 7>>& reports)
    {
        std::lock_guard<std::mutex> g (lock);
        for (const auto& r : reports)
            pending.push_back (r);
    }
    size_t reportsLeft() const
    {
        std::lock_guard<std::mutex> g (lock);
        return pending.size();
    }

    std::atomic<bool> plugged { true };
    std::atomic<bool> refuseOpen { false };
    std::atomic<int> enumerations { 0 }, opens { 0 };
    // Reads of an open knob, whatever they found.
    std::atomic<int> reads { 0 };

private:
    struct Device : HidDevice
    {
        explicit Device (SimKnob& k) : knob (k) {}
        int write (const uint8_t*, size_t length) override { return (int) length; }
        int setNonBlocking (bool) override { return 0; }
        int read (uint8_t* data, size_t length, int) override
        {
            ++knob.reads;
            if (! knob.plugged)
                return -1;
            std::lock_guard<std::mutex> g (knob.lock);
            if (knob.pending.empty())
                return 0;
            const auto r = knob.pending.front();
            knob.pending.pop_front();
            const size_t n = std::min (length, r.size());
            std::copy (r.begin(), r.begin() + (long) n, data);
            return (int) n;
        }
        SimKnob& knob;
    };

    HidBackend* rest;
    mutable std::mutex lock;
    std::deque<std::array<uint8_t, 7>> pending;
};
} // namespace sim
