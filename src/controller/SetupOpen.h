#pragma once

#include "DiskFailure.h"
#include "RNXSetup.h"

#include <juce_core/juce_core.h>

#include <memory>

// What opening a setup file came to, handed from the part beside the
// message thread to the part on it.
struct SetupOpen
{
    enum class Outcome
    {
        noFile,      // no path, or no file there: nothing changed
        notOpened,   // the file could not be opened: nothing changed
        busy,        // the poll step did not end in time: nothing changed
        notRead,     // read in part: the half-read setup is the current one
        read         // read whole: the current setup
    };
    juce::String path;
    Outcome outcome = Outcome::noFile;
    bool converted = false;   // a previous-version layout, converted while read
    // Its converted copy's file, looked up where it was read (beside the
    // message thread): the name in "Setup Files", numbered when taken.
    juce::String conversionTarget;
    // The reader's renaming of repeated group names (RNXSetup::renamedGroups).
    juce::StringArray renamedGroups;
    // Read (whole or in part) and waiting for its swap; the controller
    // thread is held until then.
    std::unique_ptr<RNXSetup> fresh;
    bool held = false;
    // Start-up's level: set in the setup read, taken after the swap.
    bool sendLevel = false;
    float level = 0.0f;
    // The setup read takes the user's level as it is at the swap
    // (LevelOwner::keepAcrossSwap): every swap but start-up's sets it;
    // sendLevel then when its limit moved the level
    // (sendLevelKeptAcrossSwap sends it).
    bool keepsLevel = false;
};
