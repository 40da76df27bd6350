#pragma once

#include "firmware/FlashUpdateGen2.h"
#include "SharedText.h"
#include "vrkMessageBuffer.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <mutex>
#include <vector>

class vrkVNetEngine;

// The USB adapter as node 1 of the control network: its identity, the
// measurement microphone (presence, serial, levels), the wired potentiometer
// and the RF remote. The controller polls it and consumes the pending remote
// and level events that Process_Poll leaves behind.
//
// Values read by other threads than the controller's (the panel, the
// firmware-update worker) are atomic; the texts are written by the
// controller thread and the calibration pages only.
class Adapter
{
public:
    static constexpr int kAddress = 1;
    static constexpr int kNoPotLevel = -1400;      // -140.0 dB, in tenths of dB
    static constexpr int kMicConnectedCount = 4;   // microphone-present records until "connected"
    static constexpr int kNewKeysBuild = 3000;     // builds from here on report the newer remote codes
    static const char* const kNoMicSerial;         // "000000"
    static constexpr const char* kName = "RNX Adapter";

    Adapter();
    ~Adapter();

    Adapter (const Adapter&) = delete;
    Adapter& operator= (const Adapter&) = delete;

    // Reads identity, build number and barcode; online only when both answer.
    void setOnline (bool online);
    // The connected microphone's serial, or an empty text when off line,
    // unanswered or unusable (micSerial then keeps "000000" or its last serial).
    juce::String getMicrophoneSerial();
    // Writes a six-character serial (letters and digits) and makes the adapter keep it.
    void setMicrophoneSerial (juce::String serial);
    // Makes the adapter store its settings; true when acknowledged.
    bool setStoreSettings (int unused);
    // The identity line: model, type, hardware, micro and build, blank-separated.
    juce::String getSoftwareversion();
    // Polls the adapter (one retry); false clears the adapter's state.
    bool Send_Poll();
    // Turns the reply of the last poll into state and pending events.
    void Process_Poll();

    // dspVersion as a decimal number; 0 when it is not one.
    int getBuildNumber() const;
    // True for exactly six ASCII letters or digits (in the raw bytes, no
    // overlong form): the only serials used to name files.
    static bool isValidMicSerial (const juce::String& serial);

    std::atomic<bool> busy { false };
    // Tells that the potentiometer moved (a burst of moves is one message);
    // each move's level is in takePotLevelReports.
    juce::ChangeBroadcaster potLevelBroadcaster;
    // The potentiometer's moves since the last call, each the level it
    // reported (tenths of a dB, filtered), in the order read: whoever sets
    // the level applies these, never potLevel read later, which a later
    // move may have replaced already.
    std::vector<int> takePotLevelReports();
    juce::ChangeBroadcaster micBroadcaster;
    juce::ChangeBroadcaster potBroadcaster;
    SharedText lastCommand { "-" };   // written by the poll, read by the adapter panel
    std::atomic<int> micCounter { 0 };
    std::atomic<int> potPresent { 0 };
    std::atomic<int> micPeak { 0 };
    std::atomic<int> micRms { 0 };
    std::atomic<int> potLevel { kNoPotLevel };
    std::atomic<int> levelStep { 0 };
    std::atomic<int> muteKey { 0 };
    std::atomic<int> groupStep { 0 };
    int repeatCount = 0;
    std::atomic<double> micCorrection { 0.0 };
    std::atomic<bool> pending { false };
    FlashUpdateGen2 flashGen2;
    vrkVNetEngine* engine = nullptr;
    // The poll's exchange: its reply stays here for Process_Poll.
    vrkMessageBuffer messageBuffer;
    std::atomic<bool> online { true };
    // The identity: written by the poll when the adapter comes on line, under
    // identityLock; other threads read it through getSoftwareversion and
    // getBuildNumber.
    juce::String typeCode, modelString, hardwareVersion, dspVersion, microVersion, infoLine, barcode;
    mutable std::mutex identityLock;
    juce::String micSerial { kNoMicSerial };

    // Stillness counter of the potentiometer filter: once the knob has been
    // still for long enough, jitter of up to 1.0 dB is ignored.
    int safe_pot = 0;

private:
    // Clears b and writes [1][bytes...] into it as a request.
    static void buildRequest (vrkMessageBuffer& b, std::initializer_list<uint8_t> bytes);
    // Sends b; true when acknowledged. False without an engine.
    bool sendAndAck (vrkMessageBuffer& b);
    void rebuildInfoLine();
    void clearPeripheralState (bool alsoRepeatCount);

    // One 0xDC record; false when the rest of the reply must be left alone.
    bool applyRemoteKey (uint32_t code, int build);
    void levelKey (bool up, bool setsStep);
    void stepGroup (bool up);
    void applyPotLevel (int tenths);
    void finishLevelStep();

    std::mutex potReportsLock;
    std::vector<int> potReports;
};
