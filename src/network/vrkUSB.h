#pragma once

#include "HidBackend.h"
#include "vrkMessageBuffer.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

// The link to the USB adapter: a thread that reopens the adapter every 500 ms
// while it is away, the open HID handle for the frame engine, and the
// microphone capture with its recording buffer and WAV writer.
class vrkUSB : public juce::Thread
{
public:
    static constexpr uint16_t kVendorId = 0x1781;
    static constexpr uint16_t kProductId = 0x0E39;
    static constexpr int kSampleCapacity = 480000;
    static constexpr int kLostReportsIndex = 200000;   // tells the runners that reports were lost
    static constexpr int kEndReportMinimum = 1300;     // audio reports before an end report is accepted
    static constexpr int kRefusedDrainLimit = 5400;
    static constexpr int kMaxSilentReads = 50;         // 20 ms each: a silent adapter ends the capture after ~1 s

    explicit vrkUSB (HidBackend& backend, int reopenIntervalMs = 500);
    ~vrkUSB() override;

    void run() override;

    // Writes samples[0 .. sampleIndex-128) to wavePath as a 48 kHz 16-bit WAV.
    // False, with a log line saying why, when the file could not be written.
    bool WriteWave();

    // The microphone capture, run by the engine with vnetMutex and usbMutex held,
    // after the capture request was written. Fills rx with the request's reply.
    void capture (vrkMessage& rx);

    // One output report of outReport (reportSize bytes); 65 or -1.
    int writeOutReport();
    // One input report into inReport; bytes read, 0 on time-out, -1 on failure.
    int readInReport (int timeoutMs);
    // Logs "Closing USB connection.", closes the handle and marks the link down.
    void closeDevice();
    // Opens the adapter now unless the link is open already (its thread
    // first tries one reopen interval after the start); true when it is open.
    bool openNow();

    juce::String statusText;
    std::unique_ptr<HidDevice> device;
    int reportSize = 65;
    std::atomic<bool> connected { false };
    int reportCount = 0;
    std::atomic<int> sampleIndex { 0 };
    int dataReportCount = 0;
    int channels = 2;
    int startIndex = 10050;
    std::unique_ptr<int16_t[]> samples;
    juce::String wavePath;
    uint8_t inReport[255] {};
    uint8_t outReport[255] {};

private:
    void tryToOpen();
    static bool isEndReport (const uint8_t* report, int bytes);

    HidBackend& backend;
    const int reopenIntervalMs;
    bool hidInitialised = false;
};
