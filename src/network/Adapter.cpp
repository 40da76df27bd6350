#include "Adapter.h"

#include "vrkVNetEngine.h"
#include "outside/OutsideText.h"

#include <algorithm>
#include <climits>
#include <mutex>
#include <utility>

const char* const Adapter::kNoMicSerial = "000000";

namespace
{
constexpr uint8_t kReadBarcode = 0x19;
constexpr uint8_t kMicSerial = 0x51;
constexpr uint8_t kMicSerialRead = 0x82;
constexpr uint8_t kMicSerialWrite = 0x02;
constexpr uint8_t kStoreSettings = 0x33;
constexpr uint8_t kPoll = 0x08;

constexpr int kMicSerialLength = 6;
constexpr int kMicSerialReplyLength = 2 + kMicSerialLength + 3;   // header, serial, CRC and flag
constexpr int kRecordValueBytes = 4;

constexpr int kPotFloor = -1200;        // below -120.0 dB the knob reads as...
constexpr int kPotFloorValue = -1300;   // ...-130.0 dB
constexpr int kPotJitter = 10;          // 1.0 dB
constexpr int kPotStillPolls = 20;
constexpr size_t kMaxPotReports = 256;   // 25 s of polls

const char* const volumeUp = "Volume (+)";
const char* const volumeDown = "Volume (-)";

// Reply bytes [from, from + count) as Latin-1 text; zero bytes end the text
// (stopAtZero) or are skipped.
juce::String replyText (const vrkMessage& rx, int from, int count, bool stopAtZero)
{
    juce::String text;
    const int end = std::min ({ from + count, rx.length, rx.capacity });
    for (int i = from; i < end; ++i)
    {
        if (rx.data[i] == 0)
        {
            if (stopAtZero)
                break;
            continue;
        }
        text += juce::String::charToString ((juce::juce_wchar) rx.data[i]);
    }
    return text;
}

uint32_t bigEndian32 (const uint8_t* p)
{
    return ((uint32_t) p[0] << 24) | ((uint32_t) p[1] << 16) | ((uint32_t) p[2] << 8) | (uint32_t) p[3];
}

// The build number is the fourth dot-separated part of the micro version.
juce::String buildFromMicroVersion (const juce::String& microVersion)
{
    const auto parts = juce::StringArray::fromTokens (microVersion.trimStart(), ".", "");
    return parts.size() >= 4 ? parts[3] : juce::String();
}
} // namespace

Adapter::Adapter() = default;
Adapter::~Adapter() = default;

void Adapter::buildRequest (vrkMessageBuffer& b, std::initializer_list<uint8_t> bytes)
{
    b.tx.clear();
    b.rx.clear();
    b.tx.put ((uint8_t) kAddress);
    for (auto x : bytes)
        b.tx.put (x);
    b.tx.length = b.tx.position + 3;
}

bool Adapter::sendAndAck (vrkMessageBuffer& b)
{
    if (engine == nullptr)
        return false;
    engine->Send (&b);
    return b.acknowledged();
}

void Adapter::rebuildInfoLine()
{
    infoLine = modelString + " " + typeCode + " " + hardwareVersion + " " + microVersion + " " + dspVersion;
}

juce::String Adapter::getSoftwareversion()
{
    // The poll rewrites the identity when the adapter comes on line while an
    // information panel reads it on the message thread.
    std::lock_guard<std::mutex> g (identityLock);
    rebuildInfoLine();
    return infoLine;
}

int Adapter::getBuildNumber() const
{
    juce::String text;
    {
        std::lock_guard<std::mutex> g (identityLock);
        text = dspVersion.trim();
    }
    if (text.isEmpty() || ! text.containsOnly ("0123456789"))
        return 0;
    long long value = 0;
    for (auto c : text)
        value = std::min<long long> (value * 10 + (c - '0'), INT_MAX);
    return (int) value;
}

bool Adapter::isValidMicSerial (const juce::String& serial)
{
    // Its raw bytes first: the length and the letters below are decoded
    // characters, and an overlong "A" reads as an "A".
    if (! OutsideText::isStrictUtf8 (serial) || serial.length() != kMicSerialLength)
        return false;
    for (auto c : serial)
        if (! ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
            return false;
    return true;
}

void Adapter::setOnline (bool goOnline)
{
    juce::String model, type, hardware, micro, dsp;
    if (engine == nullptr || ! engine->GetDeviceString2 (kAddress, &model, &type, &hardware, &micro, &dsp)
        || model.isEmpty())
    {
        online = false;
        return;
    }
    {
        std::lock_guard<std::mutex> g (identityLock);
        modelString = model;
        typeCode = type;
        hardwareVersion = hardware;
        microVersion = micro;
        dspVersion = dsp;
        rebuildInfoLine();
        const auto build = buildFromMicroVersion (microVersion);
        if (build.isNotEmpty())
            dspVersion = build;
    }

    vrkMessageBuffer b;
    buildRequest (b, { kReadBarcode, 0x01 });
    if (! sendAndAck (b))
    {
        online = false;
        return;
    }
    barcode = replyText (b.rx, 2, b.rx.length - 5, true);

    // Asks the adapter only when it was on line already.
    getMicrophoneSerial();
    online = goOnline;
}

juce::String Adapter::getMicrophoneSerial()
{
    // No serial is an empty text: a caller never takes a default file's
    // serial for the microphone's own (and never writes it back).
    if (! online)
        return {};

    vrkMessageBuffer b;
    buildRequest (b, { kMicSerial, kMicSerialRead });
    if (! sendAndAck (b) || b.rx.length != kMicSerialReplyLength)
        return {};

    // The serial names the microphone's correction file and goes into web
    // addresses: anything but six letters or digits counts as no serial.
    auto serial = replyText (b.rx, 2, kMicSerialLength, false);
    if (! isValidMicSerial (serial))
    {
        micSerial = kNoMicSerial;
        return {};
    }
    micSerial = serial;
    return serial;
}

void Adapter::setMicrophoneSerial (juce::String serial)
{
    // A serial the adapter would later report back as unusable is not written.
    if (! online || ! isValidMicSerial (serial))
        return;

    vrkMessageBuffer b;
    buildRequest (b, { kMicSerial, kMicSerialWrite });
    for (auto c : serial)
        b.tx.put ((uint8_t) c);
    b.tx.length = b.tx.position + 3;
    if (sendAndAck (b))
        setStoreSettings (0);
}

bool Adapter::setStoreSettings (int)
{
    if (! online)
        return false;
    vrkMessageBuffer b;
    buildRequest (b, { kStoreSettings, 0x00 });
    return sendAndAck (b);
}

void Adapter::clearPeripheralState (bool alsoRepeatCount)
{
    online = false;
    micCounter = 0;
    potPresent = 0;
    potLevel = kNoPotLevel;
    micPeak = 0;
    micRms = 0;
    levelStep = 0;
    muteKey = 0;
    if (alsoRepeatCount)
        repeatCount = 0;
}

bool Adapter::Send_Poll()
{
    if (! online || busy)
    {
        clearPeripheralState (true);
        return false;
    }
    // The poll reply stays in messageBuffer for Process_Poll; the other
    // exchanges, which views may run meanwhile, use buffers of their own.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        buildRequest (messageBuffer, { kPoll });
        if (sendAndAck (messageBuffer))
            return true;
    }
    clearPeripheralState (false);
    return false;
}

void Adapter::Process_Poll()
{
    const vrkMessage& rx = messageBuffer.rx;
    if (messageBuffer.acknowledged() && rx.length >= 6)
    {
        const int build = getBuildNumber();
        // Records end where the CRC begins.
        const int end = std::min (rx.length, rx.capacity) - 3;
        int pos = 2;
        while (pos < end)
        {
            const uint8_t type = rx.data[pos++];
            if (type >= 0xDC && type <= 0xDF)
            {
                // A record cut short by the end of the reply ends the parsing:
                // its value bytes would be the CRC.
                if (pos + kRecordValueBytes > end)
                    break;
                const uint32_t value = bigEndian32 (rx.data + pos);
                pos += kRecordValueBytes;
                switch (type)
                {
                    case 0xDC:
                        if (! applyRemoteKey (value, build))
                            return;
                        break;
                    case 0xDD: micRms = (int32_t) value; break;
                    case 0xDE: micPeak = (int32_t) value; break;
                    default: applyPotLevel ((int32_t) value); break;
                }
                continue;
            }
            switch (type)
            {
                case '0':
                    if (micCounter < kMicConnectedCount)
                    {
                        ++micCounter;
                        micBroadcaster.sendChangeMessage();
                    }
                    break;
                case '1':
                    if (micCounter != 0)
                        micBroadcaster.sendChangeMessage();
                    micCounter = 0;
                    break;
                case '2':
                    if (potPresent == 0)
                        potBroadcaster.sendChangeMessage();
                    potPresent = 1;
                    break;
                case '3':
                    if (potPresent == 1)
                        potBroadcaster.sendChangeMessage();
                    potPresent = 0;
                    micPeak = 0;
                    micRms = 0;
                    break;
                default:
                    break;
            }
        }
    }
    finishLevelStep();
}

void Adapter::stepGroup (bool up)
{
    lastCommand = up ? "ChangeGroup (+)" : "ChangeGroup (-)";
    groupStep = up ? 1 : -1;
    pending = true;
}

void Adapter::levelKey (bool up, bool setsStep)
{
    // With the microphone plugged in, the level keys step through the groups.
    if (micCounter != 0)
    {
        stepGroup (up);
        return;
    }
    lastCommand = up ? volumeUp : volumeDown;
    if (setsStep)
        levelStep = up ? 1 : -1;
    ++repeatCount;
    pending = true;
}

bool Adapter::applyRemoteKey (uint32_t code, int build)
{
    if (build >= kNewKeysBuild)
    {
        if (code == 0x00108000 || code == 0x00908000)
            stepGroup (false);
        else if (code == 0x00100000 || code == 0x00900000)
            stepGroup (true);
        else if (code >= 0x00080000 && code <= 0x00080003)
            levelKey (true, false);
        else if (code == 0x00088000)
            levelKey (false, false);
        else if (code == 0x00068000)
        {
            const bool mute = muteKey == 0;
            muteKey = mute ? 1 : 0;
            lastCommand = mute ? "Mute" : "UnMute";
            pending = true;
        }
        return true;
    }

    if (code == 0x00800000)
        return false;
    const auto value = (int32_t) code;
    if (value != 0)
        levelKey (value > 0, true);
    else
        pending = true;
    return true;
}

void Adapter::applyPotLevel (int tenths)
{
    if (tenths < kPotFloor)
        tenths = kPotFloorValue;
    const int current = potLevel;
    const long long distance = std::llabs ((long long) current - tenths);
    if (distance > kPotJitter)
        safe_pot = 0;
    else
    {
        if (safe_pot > kPotStillPolls)
            return;
        if (distance < kPotJitter)
            ++safe_pot;
    }
    potLevel = tenths;
    if (tenths == current)
        return;
    {
        // Bounded should the message thread stall: the latest moves count.
        std::lock_guard<std::mutex> g (potReportsLock);
        if (potReports.size() >= kMaxPotReports)
            potReports.erase (potReports.begin());
        potReports.push_back (tenths);
    }
    potLevelBroadcaster.sendChangeMessage();
}

std::vector<int> Adapter::takePotLevelReports()
{
    std::lock_guard<std::mutex> g (potReportsLock);
    return std::exchange (potReports, {});
}

void Adapter::finishLevelStep()
{
    if (! pending || (lastCommand != volumeUp && lastCommand != volumeDown))
    {
        repeatCount = 0;
        levelStep = 0;
        return;
    }

    int step;
    if (muteKey == 1)
    {
        // A level key cancels the remote mute and steps once.
        muteKey = 0;
        repeatCount = 0;
        step = 1;
    }
    else if (repeatCount <= 1)
        step = 1;
    else if (repeatCount == 2)
        step = 0;   // a held key pauses once before it repeats
    else if (repeatCount <= 7)
        step = 2;
    else if (repeatCount <= 12)
        step = 10;
    else
        step = 20;
    levelStep = lastCommand == volumeDown ? -step : step;
}
