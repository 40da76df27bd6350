#include "vrkUSB.h"

#include "vrkMutexes.h"

#include <cstdio>

namespace
{
const char* const kCouldNotOpen = "USB connection could not be opened";
const char* const kFoundNotOpened = "USB adapter found but it could not be opened";

bool putLE32 (juce::OutputStream& out, uint32_t v) { return out.writeInt ((int) v); }
bool putLE16 (juce::OutputStream& out, uint16_t v) { return out.writeShort ((short) v); }
} // namespace

vrkUSB::vrkUSB (HidBackend& b, int reopenMs)
    : juce::Thread ("RNXUSB"), samples (new int16_t[kSampleCapacity]), backend (b), reopenIntervalMs (reopenMs)
{
    std::fill (samples.get(), samples.get() + kSampleCapacity, int16_t (0));
    // Every recording begins with the same lead-in: 10,000 zero values,
    // 48 values at 0x6FFF, then two zero values before the captured audio.
    for (int i = 10000; i < 10048; ++i)
        samples[(std::size_t) i] = 28671;
    sampleIndex = startIndex;
}

vrkUSB::~vrkUSB()
{
    // The thread is stopped before usbMutex is taken: it takes usbMutex itself
    // when it installs a newly opened adapter. Its search and open end on
    // their own, so it is waited for, never killed: a thread killed by force
    // takes the program down with it, and on a busy machine it may not be
    // scheduled within a second.
    signalThreadShouldExit();
    notify();
    waitForThreadToExit (-1);
    std::lock_guard<std::mutex> lock (usbMutex);
    if (device != nullptr && connected)
    {
        juce::Logger::writeToLog ("Closing USB connection.");
        device.reset();
        connected = false;
    }
    device.reset();
}

void vrkUSB::run()
{
    while (! threadShouldExit())
    {
        const bool wasConnected = connected;
        wait (reopenIntervalMs);
        if (threadShouldExit())
            break;
        if (wasConnected)
            continue;
        tryToOpen();
    }
}

void vrkUSB::tryToOpen()
{
    std::lock_guard<std::mutex> lock (openRNXMutex);
    // Another opener (the link thread, a quit that could not wait for it)
    // got there first: the open link stays as it is.
    if (connected)
        return;

    // Each state is logged once: a long absence, or an adapter that stays
    // unopenable, writes nothing per attempt.
    const bool knownFailure = statusText.equalsIgnoreCase (kCouldNotOpen) || statusText == kFoundNotOpened;
    if (! knownFailure)
        juce::Logger::writeToLog ("Trying to open USB connection.");
    connected = false;

    if (! hidInitialised)
    {
        if (backend.init() != 0)
            return;
        hidInitialised = true;
    }

    const HidDeviceInfo* taken = nullptr;
    const auto found = backend.enumerate (kVendorId, kProductId);
    for (const auto& info : found)
    {
        if (statusText != kFoundNotOpened)
            juce::Logger::writeToLog (juce::String::formatted ("USB Device Found\n  type: %04hx %04hx\n  path: %s\n  serial_number: %ls",
                                                               info.vendorId, info.productId, info.path.c_str(),
                                                               info.serialNumber.c_str()));
        if (taken == nullptr && ! info.path.empty())
            taken = &info;
    }

    if (taken == nullptr)
    {
        if (statusText != kCouldNotOpen)
        {
            statusText = kCouldNotOpen;
            juce::Logger::writeToLog (statusText + "- will continue trying in the background.");
        }
        return;
    }

    // A found adapter that will not open stays disconnected and is tried again.
    auto opened = backend.open (taken->path);
    if (opened == nullptr)
    {
        if (statusText != kFoundNotOpened)
        {
            statusText = kFoundNotOpened;
            juce::Logger::writeToLog (statusText + " (" + juce::String (taken->path)
                                      + "): this user needs read and write access to its /dev/hidraw node "
                                        "(a udev rule or group membership). Trying again in the background.");
        }
        return;
    }

    opened->setNonBlocking (true);
    // Logged before the link shows as connected, so whoever sees it connected
    // finds the line already in the log.
    statusText = "USB connection ready";
    juce::Logger::writeToLog (statusText);
    {
        // The engine reads and writes the handle under usbMutex; install it there too.
        std::lock_guard<std::mutex> usbLock (usbMutex);
        device = std::move (opened);
        connected = true;
    }
}

bool vrkUSB::openNow()
{
    tryToOpen();
    return connected;
}

int vrkUSB::writeOutReport()
{
    if (device == nullptr)
        return -1;
    return device->write (outReport, (size_t) reportSize);
}

int vrkUSB::readInReport (int timeoutMs)
{
    if (device == nullptr)
        return -1;
    return device->read (inReport, (size_t) (reportSize - 1), timeoutMs);
}

void vrkUSB::closeDevice()
{
    juce::Logger::writeToLog ("Closing USB connection.");
    device.reset();
    connected = false;
}

bool vrkUSB::isEndReport (const uint8_t* r, int bytes)
{
    static const uint8_t head[] = { 0x3F, 0x05, 0x00, 0x00, 0x00, 0x00, 0x7E };
    return bytes >= 15 && std::memcmp (r, head, sizeof (head)) == 0;
}

void vrkUSB::capture (vrkMessage& rx)
{
    sampleIndex = startIndex;
    int index = startIndex;
    int silentReads = 0;
    bool storedPastEnd = false;

    for (;;)
    {
        const int got = readInReport (reportCount == 0 ? 40 : 20);
        if (got == 0)
        {
            // An adapter that falls silent before its end report ends the
            // capture; the runners see the lost-reports mark.
            if (++silentReads >= kMaxSilentReads)
            {
                sampleIndex = reportCount == 0 ? startIndex : kLostReportsIndex;
                return;
            }
            continue;
        }
        if (got < 0)
        {
            // The adapter went away mid-stream: release the handle so the link
            // thread reopens it, and fail the recording.
            closeDevice();
            sampleIndex = reportCount == 0 ? startIndex : kLostReportsIndex;
            return;
        }
        silentReads = 0;

        if (reportCount == 0)
        {
            ++reportCount;
            int count = inReport[0] & 0x7F;
            if (count == 0)
                continue;   // no reply in it: the next report is audio
            count = std::min ({ count, 63, got - 1 });

            if (count < 2 || inReport[2] != 9)
            {
                // Refused: drain what the adapter still sends and end without a file.
                for (int drained = 0; drained < kRefusedDrainLimit; ++drained)
                    if (readInReport (20) <= 0)
                        break;
                return;
            }

            for (int i = 1; i <= count && rx.length < rx.capacity; ++i)
            {
                rx.data[rx.length++] = inReport[i];
                if (inReport[i] == 0x7E && rx.length > 1)
                    break;
            }
            continue;
        }

        const int n = dataReportCount;
        ++dataReportCount;
        ++reportCount;

        if (n >= kEndReportMinimum && isEndReport (inReport, got))
        {
            sampleIndex = index;
            const bool written = WriteWave();
            const int announced = (inReport[13] << 8) | inReport[14];
            // A recording that never reached its file is as lost as one with missing reports.
            if (announced != n || storedPastEnd || ! written)
                sampleIndex = kLostReportsIndex;
            return;
        }

        // 32 little-endian samples per report, each followed by a silent
        // second channel; nothing is stored past the buffer.
        for (int s = 0; s < 32; ++s)
        {
            if (index + channels > kSampleCapacity)
            {
                storedPastEnd = true;
                break;
            }
            const int lo = s * 2 < got ? inReport[s * 2] : 0;
            const int hi = s * 2 + 1 < got ? inReport[s * 2 + 1] : 0;
            samples[(std::size_t) index++] = (int16_t) (uint16_t) (lo | (hi << 8));
            if (channels == 2)
                samples[(std::size_t) index++] = 0;
        }

        // A stream that overruns the buffer by far more than any recording is
        // an adapter that never ends: stop listening.
        if (storedPastEnd && dataReportCount > kSampleCapacity / 64 + kRefusedDrainLimit)
        {
            sampleIndex = kLostReportsIndex;
            return;
        }
    }
}

bool vrkUSB::WriteWave()
{
    sampleIndex = std::max (0, sampleIndex - 128);
    const int values = sampleIndex;

    auto fail = [this] (const juce::String& why) {
        juce::Logger::writeToLog ("The measurement file " + wavePath.quoted() + " could not be written: " + why);
        return false;
    };
    if (wavePath.isEmpty() || ! juce::File::isAbsolutePath (wavePath))
        return fail ("no full path was given");
    const juce::File file (wavePath);
    if (! file.getParentDirectory().isDirectory())
        return fail ("its folder does not exist");
    if (file.isDirectory())
        return fail ("a folder has its name");
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (! out.openedOk())
        return fail (out.getStatus().getErrorMessage());

    const uint32_t dataSize = (uint32_t) values * 2;
    bool ok = out.write ("RIFF", 4);
    ok = putLE32 (out, 36 + dataSize) && ok;
    ok = out.write ("WAVE", 4) && ok;
    ok = out.write ("fmt ", 4) && ok;
    ok = putLE32 (out, 16) && ok;
    ok = putLE16 (out, 1) && ok;
    ok = putLE16 (out, (uint16_t) channels) && ok;
    ok = putLE32 (out, 48000) && ok;
    ok = putLE32 (out, (uint32_t) (48000 * 2 * channels)) && ok;
    ok = putLE16 (out, (uint16_t) (2 * channels)) && ok;
    ok = putLE16 (out, 16) && ok;
    ok = out.write ("data", 4) && ok;
    ok = putLE32 (out, dataSize) && ok;
    for (int i = 0; i < values; ++i)
        ok = putLE16 (out, (uint16_t) samples[(std::size_t) i]) && ok;
    out.flush();
    if (! ok || out.getStatus().failed())
        return fail (out.getStatus().failed() ? out.getStatus().getErrorMessage() : juce::String ("a write failed"));
    return true;
}
