#pragma once

#include "network/vrkMessageBuffer.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

class Device;
class JobProgress;
class vrkVNetEngine;

// First-generation firmware updater (the first-generation monitors): picks
// the image for a unit's info line, and reflashes the unit by erasing,
// writing and reading its flash over the network while its stored settings
// are saved to a backup file and written back.
//
// Threads: getUpdateAvailable and getFWLabel are pure lookups that any thread
// may call; monitorUpdate runs on the update window's worker only, with the
// controller's poll paused.
class FlashUpdateGen1
{
public:
    static constexpr int kImageSize = 32768;
    static constexpr int kSettingsSectorSize = 2048;
    static constexpr int kBarcodeCapacity = 750;
    // The store-barcode message [a][15][19][00][characters][00] must fit one
    // message with its CRC and end flag.
    static constexpr int kMaxBarcodeLength = vrkMessage::kCapacity - 8;
    static constexpr int kSettingsAddress = 0x007600;
    static constexpr int kUpdateFlagAddress = 0x007BFF;
    static constexpr int kMarkerAddress = 0x000002;
    static constexpr int kHandlerAddress = 0x003C00;
    static constexpr int kProgramAddress = 0x004000;

    FlashUpdateGen1();
    ~FlashUpdateGen1();

    FlashUpdateGen1 (const FlashUpdateGen1&) = delete;
    FlashUpdateGen1& operator= (const FlashUpdateGen1&) = delete;

    // ---- image table and availability ----
    // True, with the image name in label, when a table row fits the info line.
    static bool getFWLabel (juce::String infoLine, juce::String* label);
    // 1 "Update available." (an image that differs from what the unit runs),
    // 0 "Up-to-date" (the unit runs it), -1 "Up-to-date" (no image).
    static int getUpdateAvailable (juce::String infoLine, juce::String* status);

    // ---- update ----
    // Prepares an update: unit, engine, window and the flag that pauses the
    // controller's poll; clears failed and the stored-settings sector.
    void prepare (Device* unit, vrkVNetEngine* networkEngine, JobProgress* progress,
                  std::atomic<bool>* pollPause, const juce::File& backupFolder);
    // Copies the unit's barcode in; false (nothing copied) when it would not
    // fit the store-barcode message.
    bool setBarcode (const juce::String& text);
    // Runs the whole procedure. The outcome: failed, completed and stepText.
    void monitorUpdate();

    // The backup file of a unit's stored settings in a folder.
    static juce::File backupFile (const juce::File& folder, juce::int64 deviceId);

    // ---- fields, in their order ----
    juce::String stepText;
    Device* device = nullptr;
    bool keepSettings = true;
    int failed = 0;
    vrkMessageBuffer messages;
    vrkVNetEngine* engine = nullptr;
    JobProgress* window = nullptr;
    std::unique_ptr<juce::InputStream> imageStream;
    char barcode[kBarcodeCapacity] {};
    uint8_t image[kImageSize];
    uint8_t storedSettings[kSettingsSectorSize];
    bool settingsValid = false;

    // True once the unit was told to boot after every step succeeded.
    bool completed = false;
    std::atomic<bool>* adapterBusy = nullptr;
    juce::File systemFolder;
    // How many rounds (of about 300 ms and a discovery) the unit has to come
    // back after its software update.
    int maxWaitRounds = 100;

private:
    int address() const;
    void show (const juce::String& text);
    void progress (double value);
    void stayOnline();
    void pause (int ms);
    bool send();
    bool erase (int flashAddress);
    bool write (int flashAddress, const uint8_t* data, int n);
    bool read (int flashAddress, int n);
    bool writeByte (int flashAddress, uint8_t value);
    // Ends as failure A (the poll stays paused) or B (the poll resumes).
    void failA();
    void failB();

    bool renewHandler();
    bool saveSettings();
    bool eraseProgramArea();
    bool writeProgram (int imageOffset);
    // Finds the unit again after its software update; previous is its address before.
    bool waitForUnit (int previous);
    void confirm();
    void storeBarcode();
    bool restoreSettings();
};
