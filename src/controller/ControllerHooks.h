#pragma once

#include <juce_core/juce_core.h>

#include <optional>

class Device;

// What the controller asks of the calibration and the cloud, which live beside
// it (the calibration object implements this and registers it with
// MainController::setHooks before initialize). With none registered the
// controller does without: no calibration folders or optimiser package, no
// cloud at start-up or quit, no microphone correction, no swap.
class ControllerHooks
{
public:
    virtual ~ControllerHooks() = default;

    // ---- start-up (the thread that calls initialize, in this order) ----
    // The controller's folders are made: the calibration's own ones now.
    virtual void makeFolders() = 0;
    // After the version file: the optimiser package's copy into the work folders.
    virtual void copyPackage() = 0;
    // Before the last used setup (`lastUsedSetup`, empty for none) is read:
    // what an interrupted cloud unpack or results copy left is put right or
    // told, so the setup read is the user's own with its data.
    virtual void recoverLeftovers (const juce::String& lastUsedSetup) = 0;
    // The poll is enabled: the cloud's service roots, the login kept.
    virtual void startCloud() = 0;
    // Before the controller thread starts: true when the adapter's microphone
    // (an empty serial names none) has no correction file here.
    virtual bool micFileMissing (const juce::String& serial) = 0;
    // Beside the message thread, after a new setup's bass management: the
    // user's identity, then the missing correction file fetched.
    virtual void startupWork (const juce::String& serial, bool micFileMissing) = 0;

    // ---- the poll step (controller thread, controllerMutex held) ----
    // The correction at 1 kHz of the adapter's microphone, when its file is here.
    virtual std::optional<double> micCorrection (const juce::String& serial) = 0;

    // ---- a woofer extension's sweep (controllerMutex held) ----
    // Its level in whole dB at its place in the setup's device list.
    virtual void wooferSwept (int place, int level) = 0;

    // ---- the tile drop (controllerMutex held) ----
    // The replacement (dragged) unit takes over the offline target's place,
    // settings and calibration.
    virtual void swapSpeakers (Device* target, Device* dragged) = 0;

    // ---- quitting (after the setup is written, before standby) ----
    // A login the user did not ask to keep is forgotten locally.
    virtual void quitting() = 0;
};
