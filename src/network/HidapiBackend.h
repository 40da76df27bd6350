#pragma once

#include "HidBackend.h"

// The product's HID seam: hidapi with its hidraw backend.
class HidapiBackend : public HidBackend
{
public:
    int init() override;
    std::vector<HidDeviceInfo> enumerate (uint16_t vendorId, uint16_t productId) override;
    std::unique_ptr<HidDevice> open (const std::string& path) override;

    // The one process-wide instance.
    static HidapiBackend& instance();
};
