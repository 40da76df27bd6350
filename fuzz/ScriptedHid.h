#pragma once

#include "network/HidBackend.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

// An adapter whose answers come from a fuzzer's input: each report the host
// writes releases the next stretch of the input as input reports (the first
// byte of a stretch tells how many 64-byte reports follow, 0..7). Reads
// never wait: nothing queued reads as a time-out.
class ScriptedHid : public HidBackend, public HidDevice
{
public:
    void setScript (const uint8_t* data, size_t size)
    {
        script.assign (data, data + size);
        at = 0;
        queued.clear();
    }

    // HidBackend
    int init() override { return 0; }
    std::vector<HidDeviceInfo> enumerate (uint16_t vendorId, uint16_t productId) override
    {
        HidDeviceInfo info;
        info.path = "fuzz:adapter";
        info.vendorId = vendorId;
        info.productId = productId;
        return { info };
    }
    std::unique_ptr<HidDevice> open (const std::string&) override { return std::make_unique<Handle> (*this); }

    // HidDevice
    int write (const uint8_t*, size_t length) override
    {
        if (at < script.size())
        {
            const int reports = script[at++] % 8;
            for (int r = 0; r < reports; ++r)
            {
                std::vector<uint8_t> report (64, 0);
                const size_t n = std::min<size_t> (64, script.size() - at);
                std::memcpy (report.data(), script.data() + at, n);
                at += n;
                queued.push_back (std::move (report));
            }
        }
        return (int) length;
    }
    int read (uint8_t* data, size_t length, int) override
    {
        if (queued.empty())
            return 0;
        const size_t n = std::min (length, queued.front().size());
        std::memcpy (data, queued.front().data(), n);
        queued.pop_front();
        return (int) n;
    }
    int setNonBlocking (bool) override { return 0; }

private:
    // The engine owns and closes its handle; the script stays with the backend.
    class Handle : public HidDevice
    {
    public:
        explicit Handle (ScriptedHid& h) : hid (h) {}
        int write (const uint8_t* d, size_t n) override { return hid.write (d, n); }
        int read (uint8_t* d, size_t n, int t) override { return hid.read (d, n, t); }
        int setNonBlocking (bool b) override { return hid.setNonBlocking (b); }

    private:
        ScriptedHid& hid;
    };

    std::vector<uint8_t> script;
    size_t at = 0;
    std::deque<std::vector<uint8_t>> queued;
};
