#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class Adapter;
class Alerts;
class Device;
class FirmwareUpdateJob;

// The modal progress window of one firmware update of a loudspeaker or of the
// adapter. Its worker runs the update (FirmwareUpdateJob) with the
// controller's poll paused; when it ends, the window reports the outcome in an
// alert that names the unit when the update failed, and deletes itself.
class FirmwareUpdateProgressWindow : public juce::Component, public juce::ThreadWithProgressWindow
{
public:
    // Exactly one target; the window does not start until launchThread.
    FirmwareUpdateProgressWindow (Device* device, Adapter* adapter);
    ~FirmwareUpdateProgressWindow() override;

    void run() override;
    void threadComplete (bool userPressedCancel) override;

    // Asks the unit's availability, asks the user to confirm (an update for
    // 1, a repeat of the same version for 0; nothing for -1) and opens the
    // window. True when an update was started. The information panel and the
    // room grid's tiles call these.
    static bool confirmAndStart (Device& device, Alerts& alerts);
    static bool confirmAndStart (Adapter& adapter, Alerts& alerts);

    // The alert that ends an update.
    struct Report
    {
        juce::String title, message;
    };
    static Report reportFor (bool cancelled, bool succeeded, const juce::String& unit, const juce::String& lastStep);

    // Quitting while an update runs would leave a unit with half a program:
    // true (and the user told) while one runs, so the quit is refused.
    static bool refuseQuit (Alerts& alerts);
    // Shutdown: tells every running update to stop and waits until its worker
    // has ended by itself (never killed: it holds the adapter and the bus),
    // then closes its window without a report.
    static void endAll();
    static bool anyRunning();

    Device* targetDevice = nullptr;
    Adapter* targetAdapter = nullptr;

private:
    class Progress;
    static bool confirm (int availability, Alerts& alerts);

    std::unique_ptr<Progress> progress;
    std::unique_ptr<FirmwareUpdateJob> job;
};
