#pragma once

#include "SharedText.h"
#include "vrkMessageBuffer.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

class DeviceModel;
class FlashUpdateGen1;
class FlashUpdateGen2;
class vrkVNetEngine;

// One unit of the room installation: a loudspeaker or digital interface found
// on the network or read from a setup file, or a passive KX monitor hanging on
// an output of a KX subwoofer (no network node of its own).
//
// The setup owns its devices. A device owns its message buffer and its
// firmware updaters; it never owns its model (that belongs to the active group
// preset) or the engine.
//
// Threads: the controller thread polls and refreshes under the controller
// mutex; the views read the indicators from the message thread. The values the
// poll writes and the views read without a lock are atomic.
class Device
{
public:
    Device();
    ~Device();

    Device (const Device&) = delete;
    Device& operator= (const Device&) = delete;

    // ---- identity ----
    // Accepts a newly discovered unit: identity, accepted model, type code, name.
    bool initData (juce::int64 id);
    // Reads the unit's identity texts: the text query [a][0x39] for the second
    // generation, [a][0x22] for every other unit; a KX monitor has no node.
    bool QuerySoftware();
    juce::String getSerialString();
    // The unit as a window title names it: its name, then " - ", its barcode,
    // "/" and its id when it has a barcode. A unit without one (not read yet)
    // shows its name alone, which already carries the id.
    juce::String titleText() const;
    void setSerial (juce::int64 id);
    void Send_ReadBarcode();
    bool getHasExtraGain() const;
    bool getHasDips() const;
    // 1 update available, 0 up to date, -1 no image known or not updatable.
    int getUpdateAvailable (juce::String* status);

    // ---- status, indicators, poll ----
    void updateStatus();
    void GroupMode (bool audible, bool modeBit1, bool modeBit2, bool modeBit3, bool unused);
    void setGroupAudio (int mode);
    bool Send_Poll();
    bool getClipON() const;
    bool getProtectionON() const;
    int getDAPeak() const;

    // ---- room position ----
    void setPosition (int ring, int place, int layer, int keepActive, bool unused);
    // One line of the device block: key (with its colon), value, CR LF.
    bool writeTo (juce::OutputStream* stream, juce::String key, juce::String value);

    // ---- helpers ----
    static bool isAcceptedModel (const juce::String& modelString);
    // SubwooferGen2, TwowayGen2, ThreewayGen2, WooferExtensionGen2, AesEbuDev, AesEbuDevGen2.
    static bool isSecondGenerationClass (const juce::String& className);
    // The room grid's picture for a type code and model; `current` when the table keeps it.
    static juce::String pictureKeyFor (const juce::String& typeCode, const juce::String& modelString,
                                       const juce::String& current);
    // The class name of the model; empty without one.
    juce::String modelClass() const;

    // ---- fields, in their order ----
    DeviceModel* model = nullptr;
    std::unique_ptr<FlashUpdateGen1> flashGen1;
    std::unique_ptr<FlashUpdateGen2> flashGen2;
    vrkVNetEngine* engine = nullptr;
    vrkMessageBuffer messageBuffer;
    int XPos = -1;
    int YPos = -1;
    int ZPos = 1;
    std::atomic<int> rid { 0 };
    std::atomic<bool> initialised { false };
    std::atomic<int> ledOff { 0 };
    std::atomic<int> unitState { 0 };
    juce::int64 deviceId = 0;
    int kxOutput = 0;
    juce::String name;
    juce::String uniqId;
    juce::String typeCode;
    juce::String modelString;
    juce::String pictureKey;
    SharedText placeState { "notplaced" };   // also replaced by the controller thread
    // "soloed" also means "left playing while another unit is muted"; this
    // tells a solo the user asked for from that side effect. It holds while
    // the place state stays "soloed" (the solo and mute operations keep it).
    std::atomic<bool> soloedByUser { false };
    // The place state as the user set it: a unit left playing beside a muted
    // one reads "normal", not "soloed".
    juce::String userPlaceState() const;
    juce::String hardwareVersion;
    juce::String dspVersion;
    juce::String microVersion;
    juce::String barcode;
    juce::String infoLine;
    // Set by a device pop-up's worker when the unit acknowledges the crossover
    // resend, while the message thread and a save read it.
    std::atomic<bool> dbmFilter { false };
    bool sineToneSupported = false;
    std::atomic<bool> protectionOn { false };
    std::atomic<int> protectionCount { 0 };
    std::atomic<bool> clipOn { false };
    std::atomic<int> clipCount { 0 };
    std::atomic<int> temperature { 0 };
    std::atomic<int> inputLevel { -130 };
    std::atomic<int> value46 { -130 };
    std::atomic<int> outputLevel1 { -130 };
    std::atomic<int> outputLevel2 { -130 };
    std::atomic<int> outputLevel3 { -130 };
    int defaultChannels[4] {};

private:
    bool querySecondGeneration();
    bool queryFirstGeneration();
    void buildInfoLine();
    // The engine's address table still gives `address` to this unit's id.
    bool ownsAddress (int address) const;
    // [address][command][payload] into messageBuffer as a request.
    void buildRequest (std::initializer_list<uint8_t> bytes);
    void runStateMachine();
    // The pair number and letter of a KX output: 3 gives "2A", 8 gives "4B".
    static juce::String kxSuffix (int output);
};
