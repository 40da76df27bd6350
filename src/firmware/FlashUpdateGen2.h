#pragma once

#include "network/vrkMessageBuffer.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

class JobProgress;
class vrkVNetEngine;

// Second-generation firmware updater (monitors, subwoofers, the woofer
// extension, the digital interfaces and the adapter): picks the image for a
// unit's info line and uploads it as a whole. The unit checks the announced
// size and byte sum, writes its own flash and reboots.
//
// Threads: getUpdateAvailable is a pure lookup that any thread may call (the
// tiles ask while they paint); everything else runs on the update window's
// worker only.
class FlashUpdateGen2
{
public:
    static constexpr int kBlockRoom = 115;   // data bytes plus the escapes they will need

    FlashUpdateGen2();
    ~FlashUpdateGen2();

    FlashUpdateGen2 (const FlashUpdateGen2&) = delete;
    FlashUpdateGen2& operator= (const FlashUpdateGen2&) = delete;

    // ---- image tables and availability ----
    // 1 "Update available.", 0 "Up-to-date." (the unit runs this image), -1
    // "Up-to-date" (no image fits, it is missing, or the unit runs a newer build).
    static int getUpdateAvailable (const juce::String& infoLine, juce::String* status);
    // Writes the image name into label when a row fits, and leaves the verdict in `status`.
    void getFWLabel (juce::String infoLine, juce::String* label);
    // The verdict text for an info line; the matching row's image name in label.
    static juce::String verdictFor (const juce::String& infoLine, juce::String* label);

    // ---- upload ----
    // Binds the updater to one image and one unit; false (and nothing bound)
    // when no image of that name exists, so no other bytes are ever sent.
    // address is read afresh for every message.
    bool initFlashUpdateGen2 (const std::atomic<int>* address, juce::String imageName, vrkVNetEngine* engine,
                              JobProgress* window);
    // Runs the upload; the outcome is left in failed, percent and stepText, and in the log.
    void DoFlash();

    // How many of the next `available` bytes one block message carries.
    static int blockLength (const uint8_t* bytes, int available);

    // ---- fields, in their order ----
    int failed = 0;
    juce::String status;
    juce::String stepText;
    juce::String imageName;
    std::unique_ptr<juce::MemoryInputStream> image;
    vrkMessageBuffer messages;
    vrkVNetEngine* engine = nullptr;
    int percent = 0;
    const std::atomic<int>* address = nullptr;
    bool busy = false;
    JobProgress* window = nullptr;
    // The step at which the last upload failed.
    juce::String failureText;

private:
    void step (const juce::String& text, bool log, bool tab);
    void show (double progress);
    int currentAddress() const;
    bool sendStart();
    bool sendBlocks();
    // Failed at a message without acknowledgement.
    void noAck();
};
