#include "vrkVNetEngine.h"

#include "vrkMutexes.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

// The standard MSB-first table of the polynomial 0x1021.
const uint32_t vrkVNetEngine::CRC_TABLE[256] = {
    0x0000, 0x1021, 0x2042, 0x3063, 0x4084, 0x50A5, 0x60C6, 0x70E7,
    0x8108, 0x9129, 0xA14A, 0xB16B, 0xC18C, 0xD1AD, 0xE1CE, 0xF1EF,
    0x1231, 0x0210, 0x3273, 0x2252, 0x52B5, 0x4294, 0x72F7, 0x62D6,
    0x9339, 0x8318, 0xB37B, 0xA35A, 0xD3BD, 0xC39C, 0xF3FF, 0xE3DE,
    0x2462, 0x3443, 0x0420, 0x1401, 0x64E6, 0x74C7, 0x44A4, 0x5485,
    0xA56A, 0xB54B, 0x8528, 0x9509, 0xE5EE, 0xF5CF, 0xC5AC, 0xD58D,
    0x3653, 0x2672, 0x1611, 0x0630, 0x76D7, 0x66F6, 0x5695, 0x46B4,
    0xB75B, 0xA77A, 0x9719, 0x8738, 0xF7DF, 0xE7FE, 0xD79D, 0xC7BC,
    0x48C4, 0x58E5, 0x6886, 0x78A7, 0x0840, 0x1861, 0x2802, 0x3823,
    0xC9CC, 0xD9ED, 0xE98E, 0xF9AF, 0x8948, 0x9969, 0xA90A, 0xB92B,
    0x5AF5, 0x4AD4, 0x7AB7, 0x6A96, 0x1A71, 0x0A50, 0x3A33, 0x2A12,
    0xDBFD, 0xCBDC, 0xFBBF, 0xEB9E, 0x9B79, 0x8B58, 0xBB3B, 0xAB1A,
    0x6CA6, 0x7C87, 0x4CE4, 0x5CC5, 0x2C22, 0x3C03, 0x0C60, 0x1C41,
    0xEDAE, 0xFD8F, 0xCDEC, 0xDDCD, 0xAD2A, 0xBD0B, 0x8D68, 0x9D49,
    0x7E97, 0x6EB6, 0x5ED5, 0x4EF4, 0x3E13, 0x2E32, 0x1E51, 0x0E70,
    0xFF9F, 0xEFBE, 0xDFDD, 0xCFFC, 0xBF1B, 0xAF3A, 0x9F59, 0x8F78,
    0x9188, 0x81A9, 0xB1CA, 0xA1EB, 0xD10C, 0xC12D, 0xF14E, 0xE16F,
    0x1080, 0x00A1, 0x30C2, 0x20E3, 0x5004, 0x4025, 0x7046, 0x6067,
    0x83B9, 0x9398, 0xA3FB, 0xB3DA, 0xC33D, 0xD31C, 0xE37F, 0xF35E,
    0x02B1, 0x1290, 0x22F3, 0x32D2, 0x4235, 0x5214, 0x6277, 0x7256,
    0xB5EA, 0xA5CB, 0x95A8, 0x8589, 0xF56E, 0xE54F, 0xD52C, 0xC50D,
    0x34E2, 0x24C3, 0x14A0, 0x0481, 0x7466, 0x6447, 0x5424, 0x4405,
    0xA7DB, 0xB7FA, 0x8799, 0x97B8, 0xE75F, 0xF77E, 0xC71D, 0xD73C,
    0x26D3, 0x36F2, 0x0691, 0x16B0, 0x6657, 0x7676, 0x4615, 0x5634,
    0xD94C, 0xC96D, 0xF90E, 0xE92F, 0x99C8, 0x89E9, 0xB98A, 0xA9AB,
    0x5844, 0x4865, 0x7806, 0x6827, 0x18C0, 0x08E1, 0x3882, 0x28A3,
    0xCB7D, 0xDB5C, 0xEB3F, 0xFB1E, 0x8BF9, 0x9BD8, 0xABBB, 0xBB9A,
    0x4A75, 0x5A54, 0x6A37, 0x7A16, 0x0AF1, 0x1AD0, 0x2AB3, 0x3A92,
    0xFD2E, 0xED0F, 0xDD6C, 0xCD4D, 0xBDAA, 0xAD8B, 0x9DE8, 0x8DC9,
    0x7C26, 0x6C07, 0x5C64, 0x4C45, 0x3CA2, 0x2C83, 0x1CE0, 0x0CC1,
    0xEF1F, 0xFF3E, 0xCF5D, 0xDF7C, 0xAF9B, 0xBFBA, 0x8FD9, 0x9FF8,
    0x6E17, 0x7E36, 0x4E55, 0x5E74, 0x2E93, 0x3EB2, 0x0ED1, 0x1EF0
};

uint16_t vrkVNetEngine::crc16 (const uint8_t* bytes, int n)
{
    // The register runs over the message followed by two zero bytes; the
    // result is complemented.
    uint32_t reg = 0;
    auto step = [&reg] (uint8_t b) { reg = (((reg << 8) | b) ^ CRC_TABLE[(reg >> 8) & 0xFF]) & 0xFFFF; };
    for (int i = 0; i < n; ++i)
        step (bytes[i]);
    step (0);
    step (0);
    return (uint16_t) (reg ^ 0xFFFF);
}

uint32_t vrkVNetEngine::levelToGain (float dB)
{
    const float gain = (float) std::pow (10.0, (double) dB / 20.0);
    const float product = gain * 8388607.0f;
    return (uint32_t) (int64_t) product;
}

vrkVNetEngine::vrkVNetEngine (HidBackend& backend, int reopenIntervalMs)
    : link (std::make_unique<vrkUSB> (backend, reopenIntervalMs))
{
    link->startThread();
}

vrkVNetEngine::~vrkVNetEngine()
{
    std::lock_guard<std::mutex> lock (vnetMutex);
    link.reset();
}

void vrkVNetEngine::writeBroadcast (vrkMessageBuffer& b, uint8_t command)
{
    b.tx.clear();
    b.rx.clear();
    b.tx.put (0xFF);
    b.tx.put (command);
    b.tx.length = 5;
}

void vrkVNetEngine::yieldToLevelBroadcasts (const vrkMessage& tx) const
{
    // vnetMutex is not fair: a thread that sends exchange after exchange (a
    // poll and its retry, the passes of a race) would take it again before a
    // waiting level change got its turn. Bounded, so no stream of level
    // changes holds the other exchanges up for long.
    if (levelBroadcastsWaiting == 0 || (tx.length >= 2 && tx.data[0] == 0xFF && tx.data[1] == 0x1F))
        return;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (100);
    while (levelBroadcastsWaiting > 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for (std::chrono::microseconds (20));
}

void vrkVNetEngine::Send (vrkMessageBuffer* buffer)
{
    yieldToLevelBroadcasts (buffer->tx);
    std::lock_guard<std::mutex> vnetLock (vnetMutex);
    vrkMessage& tx = buffer->tx;
    vrkMessage& rx = buffer->rx;

    const int L = tx.length;
    if (L < 5 || L > tx.capacity)
    {
        // Not a frame: [address][command] plus CRC and flag is the least.
        tx.writeResult = -1;
        rx.clear();
        return;
    }

    // Frame: CRC over address, command and payload, high byte first, then the flag.
    tx.data[L - 1] = kFlag;
    const uint16_t crc = crc16 (tx.data, L - 3);
    tx.data[L - 3] = (uint8_t) (crc >> 8);
    tx.data[L - 2] = (uint8_t) (crc & 0xFF);

    // Escape from index 2 up to the last CRC byte. An escaped frame that would
    // not fit the transmit buffer is not sent.
    uint8_t escaped[vrkMessage::kCapacity * 2];
    int n = 0;
    escaped[n++] = tx.data[0];
    escaped[n++] = tx.data[1];
    for (int i = 2; i < L - 1; ++i)
    {
        const uint8_t b = tx.data[i];
        if (b == kEscape || b == kFlag)
        {
            escaped[n++] = kEscape;
            escaped[n++] = (uint8_t) (b ^ 0x20);
        }
        else
        {
            escaped[n++] = b;
        }
    }
    escaped[n++] = kFlag;
    if (n > tx.capacity)
    {
        tx.writeResult = -1;
        rx.clear();
        return;
    }
    std::memcpy (tx.data, escaped, (size_t) n);
    tx.length = n;

    if (link == nullptr || ! link->connected)
        return;

    bool awaitReply = false;
    {
        std::lock_guard<std::mutex> usbLock (usbMutex);
        if (link->device == nullptr || ! link->connected)
            return;

        const uint8_t address = tx.data[0];
        const uint8_t command = tx.data[1];
        const bool toUnit = address != 0xFF;
        const bool isRace = address == 0xFF && command == 0xFE;
        awaitReply = toUnit || isRace;
        rx.clear();

        const bool startsCapture = command == 0x05 && tx.length > 2 && tx.data[2] == 0x05;
        if (startsCapture)
        {
            link->reportCount = 0;
            link->dataReportCount = 0;
            link->sampleIndex = link->startIndex;
        }

        // A reply that came after its exchange timed out is still queued:
        // it must not be read as the answer to this request.
        drainInput();
        writeReports (tx);

        if (tx.writeResult > 0)
        {
            link->reportCount = 0;
            if (startsCapture)
                link->capture (rx);
            else if (awaitReply)
                readReply (rx, command == 0x15 ? 300 : 60, answeringAddress (address));
        }
    }

    if (awaitReply)
        unescapeReply (rx);
}

void vrkVNetEngine::writeReports (vrkMessage& tx)
{
    uint8_t* out = link->outReport;
    int offset = 0;
    while (offset < tx.length)
    {
        const int chunk = std::min (63, tx.length - offset);
        const bool last = offset + chunk >= tx.length;
        std::memset (out, 0, (size_t) link->reportSize);
        out[0] = 0;   // report id
        out[1] = (uint8_t) (last ? chunk + 0x80 : 63);
        std::memcpy (out + 2, tx.data + offset, (size_t) chunk);
        offset += chunk;

        const int result = link->writeOutReport();
        tx.writeResult = result < 0 ? -1 : result;
        if (result < 0)
        {
            if (! last)
            {
                std::printf (" < waiting...\n");
                std::printf ("Unable to write()\n");
            }
            else
            {
                std::printf ("Second < waiting...\n");
                std::printf ("Second Unable to write()\n");
                link->closeDevice();
            }
        }
    }
}

int vrkVNetEngine::answeringAddress (uint8_t address)
{
    // A unit and the adapter answer with their own address first. The race and
    // the address assignment are answered by units that have no address yet.
    return address >= 1 && address <= kLastUnitAddress ? (int) address : -1;
}

void vrkVNetEngine::drainInput()
{
    int drained = 0;
    while (drained < kMaxDrainReports && link->readInReport (0) > 0)
        ++drained;
    if (drained > 0)
        juce::Logger::writeToLog ("Discarded " + juce::String (drained)
                                  + " input report(s) left over from an earlier exchange.");
}

void vrkVNetEngine::readReply (vrkMessage& rx, int timeoutMs, int expectedAddress)
{
    bool overflow = false;
    int foreignFrames = 0;
    bool ended = false;
    // A babbling adapter must not hold both locks for ever: a reply is at
    // most a few reports, and a late frame of an earlier exchange a few more.
    for (int reports = 0; reports < kMaxReplyReports && ! ended; ++reports)
    {
        const int got = link->readInReport (timeoutMs);
        if (got <= 0)
            break;
        ++link->reportCount;

        // The count's low seven bits give the data bytes; more than a report
        // can hold is clamped.
        const int count = std::min ({ link->inReport[0] & 0x7F, 63, got - 1 });
        for (int i = 1; i <= count; ++i)
        {
            const uint8_t b = link->inReport[i];
            if (rx.length < rx.capacity)
                rx.data[rx.length++] = b;
            else
                overflow = true;
            if (b != kFlag || rx.length <= 1)
                continue;
            if (expectedAddress >= 0 && rx.data[0] != expectedAddress)
            {
                // Another unit's late answer: not the reply of this exchange.
                ++foreignFrames;
                rx.clear();
                overflow = false;
                continue;
            }
            ended = true;
            break;
        }
    }
    if (foreignFrames > 0)
        juce::Logger::writeToLog ("Discarded " + juce::String (foreignFrames)
                                  + " reply frame(s) from another address than the request's.");

    // A reply longer than the receive buffer is not a reply we can trust. One
    // cut short by a time-out keeps what came, as before.
    if (overflow)
        rx.clear();
}

void vrkVNetEngine::unescapeReply (vrkMessage& rx)
{
    int w = std::min (rx.length, 2);
    for (int r = 2; r < rx.length; ++r)
    {
        if (rx.data[r] == kEscape && r + 1 < rx.length)
            rx.data[w++] = (uint8_t) (rx.data[++r] ^ 0x20);
        else
            rx.data[w++] = rx.data[r];
    }
    for (int i = w; i < rx.length; ++i)
        rx.data[i] = 0;
    rx.length = w;
}

int vrkVNetEngine::findFreeAddress()
{
    int candidate = nextRid;
    const int ringSize = kLastUnitAddress - kFirstUnitAddress + 1;
    for (int tested = 0; tested < ringSize; ++tested)
    {
        if (candidate < kFirstUnitAddress || candidate > kLastUnitAddress)
            candidate = kFirstUnitAddress;
        const int address = candidate;
        candidate = address == kLastUnitAddress ? kFirstUnitAddress : address + 1;
        if (ridTable[address] == 0)
        {
            nextRid = candidate;
            return address;
        }
    }
    return 0;
}

bool vrkVNetEngine::Race()
{
    vrkMessageBuffer b;
    bool assigned = false;

    // Each pass hands out at most one address; a unit that keeps answering the
    // race without taking its address must not hold the race for ever.
    const int maxPasses = 2 * (kLastUnitAddress - kFirstUnitAddress + 1) + 1;
    for (int pass = 0; pass < maxPasses; ++pass)
    {
        writeBroadcast (b, 0xFE);
        Send (&b);
        if (! b.acknowledged() || b.rx.length < 5)
            break;

        const uint32_t id = ((uint32_t) b.rx.data[2] << 16) | ((uint32_t) b.rx.data[3] << 8) | b.rx.data[4];

        // Every address 2..124 taken: the unit stays without one.
        const int address = findFreeAddress();
        if (address == 0)
            break;
        currentRid = address;

        b.tx.clear();
        b.rx.clear();
        b.tx.put (0xF0);
        b.tx.put (0x02);
        b.tx.put ((uint8_t) (id >> 16));
        b.tx.put ((uint8_t) (id >> 8));
        b.tx.put ((uint8_t) id);
        b.tx.put ((uint8_t) address);
        b.tx.length = 9;
        Send (&b);
        if (b.acknowledged())
        {
            ridTable[address] = id;
            assigned = true;
        }
    }
    return assigned;
}

void vrkVNetEngine::Poll()
{
    vrkMessageBuffer b;
    auto build = [&b] (int address) {
        b.tx.clear();
        b.rx.clear();
        b.tx.put ((uint8_t) address);
        b.tx.put (0x08);
        b.tx.length = 5;
    };

    for (int address = kFirstUnitAddress; address <= kLastUnitAddress; ++address)
    {
        if (ridTable[address] == 0)
            continue;
        build (address);
        Send (&b);
        if (b.acknowledged())
            continue;
        // The exchange escaped the request in place: build it again for the retry.
        build (address);
        Send (&b);
        if (! b.acknowledged())
            ridTable[address] = 0;
    }
}

void vrkVNetEngine::Send_Reset_RID (uint8_t)
{
    vrkMessageBuffer b;
    writeBroadcast (b, 0x03);
    Send (&b);
}

void vrkVNetEngine::sendStayOnline()
{
    vrkMessageBuffer b;
    writeBroadcast (b, 0x04);
    Send (&b);
}

void vrkVNetEngine::sendVolume (float dB)
{
    lastLevel = dB;
    const uint32_t value = levelToGain (dB);

    vrkMessageBuffer b;
    writeBroadcast (b, 0x1F);
    b.tx.put ((uint8_t) (value >> 16));
    b.tx.put ((uint8_t) (value >> 8));
    b.tx.put ((uint8_t) value);
    b.tx.length = 8;
    ++levelBroadcastsWaiting;
    Send (&b);
    --levelBroadcastsWaiting;
}

bool vrkVNetEngine::GetDeviceString2 (juce::int64 address, juce::String* out1, juce::String* out2,
                                      juce::String* out3, juce::String* out4, juce::String* out5)
{
    vrkMessageBuffer b;
    b.tx.clear();
    b.rx.clear();
    b.tx.put ((uint8_t) address);
    b.tx.put (0x39);
    b.tx.length = 5;
    Send (&b);
    if (! b.acknowledged())
        return false;

    // The payload without its last byte, one Latin-1 character a byte, zeros skipped.
    juce::String text;
    for (int i = 2; i < 2 + (b.rx.length - 6); ++i)
        if (b.rx.data[i] != 0)
            text += juce::String::charToString ((juce::juce_wchar) b.rx.data[i]);

    // Split at every ';' keeping empty fields; an empty text has none.
    juce::StringArray fields;
    if (text.isNotEmpty())
    {
        int start = 0;
        for (;;)
        {
            const int sep = text.indexOfChar (start, ';');
            if (sep < 0)
            {
                fields.add (text.substring (start));
                break;
            }
            fields.add (text.substring (start, sep));
            start = sep + 1;
        }
    }
    if (fields.size() < 5)
        return false;

    auto secondPart = [] (const juce::String& field) {
        const int dash = field.indexOfChar ('-');
        if (dash < 0)
            return juce::String();
        const int next = field.indexOfChar (dash + 1, '-');
        return next < 0 ? field.substring (dash + 1) : field.substring (dash + 1, next);
    };

    // The views read these texts on the message thread while the poll asks
    // the unit again: a text that has not changed is left as it is, so a
    // re-query writes nothing they may be reading.
    const auto keep = [] (juce::String* out, const juce::String& value) {
        if (*out != value)
            *out = value;
    };
    keep (out1, secondPart (fields[1]));
    keep (out2, secondPart (fields[0]));
    keep (out3, secondPart (fields[3]));
    keep (out4, secondPart (fields[2]));
    keep (out5, secondPart (fields[4]));
    return true;
}
