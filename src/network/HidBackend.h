#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The seam to the USB HID layer. The product reaches hidapi through
// HidapiBackend; tests put a simulated adapter and network behind it.
// Every call may come from any thread; callers serialise writes and reads
// of one device themselves (usbMutex).

struct HidDeviceInfo
{
    std::string path;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    std::wstring serialNumber;
};

class HidDevice
{
public:
    virtual ~HidDevice() = default;   // closes the device

    // Writes one output report: byte 0 is the report id, then the report bytes.
    // Returns the number of bytes written, or -1 on failure.
    virtual int write (const uint8_t* data, size_t length) = 0;

    // Reads one input report, waiting up to timeoutMs (-1 waits for ever).
    // Returns the number of bytes read, 0 on time-out, -1 on failure.
    virtual int read (uint8_t* data, size_t length, int timeoutMs) = 0;

    virtual int setNonBlocking (bool nonBlocking) = 0;
};

class HidBackend
{
public:
    virtual ~HidBackend() = default;

    // 0 on success.
    virtual int init() = 0;
    virtual std::vector<HidDeviceInfo> enumerate (uint16_t vendorId, uint16_t productId) = 0;
    // nullptr when the device cannot be opened.
    virtual std::unique_ptr<HidDevice> open (const std::string& path) = 0;
};
