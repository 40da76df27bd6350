#pragma once

#include "HidBackend.h"
#include "vrkMessageBuffer.h"
#include "vrkUSB.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

// The only way the application talks to the loudspeaker network: one blocking
// exchange (Send) and the network-level operations built on it. Every call
// runs on the caller's thread, serialised by vnetMutex.
class vrkVNetEngine
{
public:
    static constexpr int kFirstUnitAddress = 2;
    static constexpr int kLastUnitAddress = 124;
    static constexpr uint8_t kFlag = 0x7E;
    static constexpr uint8_t kEscape = 0x7D;
    // Bounds on the input reports one exchange reads: a reply frame of 256
    // bytes is five reports; a late frame before it a few more.
    static constexpr int kMaxReplyReports = 32;
    static constexpr int kMaxDrainReports = 64;

    // The link thread is created and started at once; it opens the adapter
    // through the given HID seam, retrying every reopenIntervalMs.
    explicit vrkVNetEngine (HidBackend& backend, int reopenIntervalMs = 500);
    ~vrkVNetEngine();

    // A master-level broadcast waiting for the bus goes before any other
    // exchange that has not started yet: it waits for at most the one in flight.
    void Send (vrkMessageBuffer* buffer);

    bool Race();
    void Poll();
    void Send_Reset_RID (uint8_t unused);
    void sendStayOnline();
    void sendVolume (float dB);
    bool GetDeviceString2 (juce::int64 address, juce::String* out1, juce::String* out2, juce::String* out3,
                           juce::String* out4, juce::String* out5);

    // CRC-16 of the control network (poly 0x1021, init 0, complemented) over n bytes.
    static uint16_t crc16 (const uint8_t* bytes, int n);
    static const uint32_t CRC_TABLE[256];

    // The Q23 linear gain of a level in dB, as the master-level frame carries it.
    static uint32_t levelToGain (float dB);

    int currentRid = 0;
    std::atomic<uint32_t> ridTable[256] {};
    std::atomic<float> lastLevel { -150.0f };
    std::atomic<int> levelBroadcastsWaiting { 0 };
    std::atomic<int> adapterKind { 0 };
    std::unique_ptr<vrkUSB> link;
    int nextRid = kFirstUnitAddress;

private:
    static void writeBroadcast (vrkMessageBuffer& b, uint8_t command);
    void yieldToLevelBroadcasts (const vrkMessage& tx) const;
    void writeReports (vrkMessage& tx);
    // Reads one reply frame; a complete frame that starts with another address
    // than expectedAddress (when >= 0) is a late answer to an earlier exchange
    // and is dropped. Reads at most kMaxReplyReports reports.
    void readReply (vrkMessage& rx, int timeoutMs, int expectedAddress);
    // Reads and drops what is already waiting, without waiting (logged once).
    void drainInput();
    static int answeringAddress (uint8_t address);
    static void unescapeReply (vrkMessage& rx);
    int findFreeAddress();
};
