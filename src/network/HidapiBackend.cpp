/*
 * Forwards the HID seam to hidapi. enumerate() copies hidapi's device list into plain records, and
 * open() takes the path from such a record and returns a device that owns its handle until
 * destroyed.
 */
#include "HidapiBackend.h"

#include <hidapi.h>
#include <mutex>

namespace
{
class HidapiDevice : public HidDevice
{
public:
    // Takes ownership of d, which the destructor closes; open() passes only a non-null handle.
    explicit HidapiDevice (hid_device* d) : handle (d) {}
    ~HidapiDevice() override { hid_close (handle); }

    int write (const uint8_t* data, size_t length) override { return hid_write (handle, data, length); }
    int read (uint8_t* data, size_t length, int timeoutMs) override
    {
        return hid_read_timeout (handle, data, length, timeoutMs);
    }
    int setNonBlocking (bool nonBlocking) override { return hid_set_nonblocking (handle, nonBlocking ? 1 : 0); }

private:
    hid_device* handle;
};
} // namespace

int HidapiBackend::init()
{
    return hid_init();
}

std::vector<HidDeviceInfo> HidapiBackend::enumerate (uint16_t vendorId, uint16_t productId)
{
    std::vector<HidDeviceInfo> found;
    hid_device_info* list = hid_enumerate (vendorId, productId);
    for (auto* d = list; d != nullptr; d = d->next)
    {
        HidDeviceInfo info;
        // A std::string can't be assigned a null pointer, so a missing path becomes an empty one.
        info.path = d->path != nullptr ? d->path : "";
        info.vendorId = d->vendor_id;
        info.productId = d->product_id;
        info.serialNumber = d->serial_number != nullptr ? d->serial_number : L"";
        found.push_back (std::move (info));
    }
    // The records hold copies, so freeing the list leaves them intact.
    hid_free_enumeration (list);
    return found;
}

std::unique_ptr<HidDevice> HidapiBackend::open (const std::string& path)
{
    if (hid_device* d = hid_open_path (path.c_str()))
        return std::make_unique<HidapiDevice> (d);
    return nullptr;
}

HidapiBackend& HidapiBackend::instance()
{
    static HidapiBackend backend;
    return backend;
}
