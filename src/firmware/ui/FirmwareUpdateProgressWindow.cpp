#include "FirmwareUpdateProgressWindow.h"

#include "ui/AlertWindowAlerts.h"
#include "controller/MainController.h"
#include "firmware/FirmwareProgress.h"
#include "firmware/FirmwareUpdateJob.h"
#include "firmware/FlashUpdateGen2.h"
#include "network/Adapter.h"
#include "network/Device.h"

#include <algorithm>
#include <vector>

// The worker's view of the window: its bar, its status line and a wait that
// ends early when the thread is told to stop.
class FirmwareUpdateProgressWindow::Progress : public FirmwareProgress
{
public:
    explicit Progress (FirmwareUpdateProgressWindow& w) : window (w) {}

    void setProgress (double p) override { window.setProgress (p); }
    void setStatusMessage (const juce::String& text) override { window.setStatusMessage (text); }

    bool wait (int ms) override
    {
        const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, ms);
        while (! window.threadShouldExit() && juce::Time::getMillisecondCounter() < until)
            juce::Thread::sleep (juce::jmin (20, (int) (until - juce::Time::getMillisecondCounter())));
        return ! window.threadShouldExit();
    }

private:
    FirmwareUpdateProgressWindow& window;
};

FirmwareUpdateProgressWindow::FirmwareUpdateProgressWindow (Device* device, Adapter* adapter)
    : juce::ThreadWithProgressWindow (TRANS ("Firmware update"), true, false, 10000),
      progress (std::make_unique<Progress> (*this))
{
    setStatusMessage (TRANS ("Preparing..."));
    // The dark scheme's fill would hardly show on its dark track: the bar
    // takes the light scheme's green in both themes.
    for (auto* child : getAlertWindow()->getChildren())
        if (auto* bar = dynamic_cast<juce::ProgressBar*> (child))
            bar->setColour (juce::ProgressBar::foregroundColourId, juce::Colour (0xff62b097));
    targetDevice = device;
    targetAdapter = device == nullptr ? adapter : nullptr;

    Adapter* pollOwner = myController != nullptr ? myController->adapter.get() : targetAdapter;
    const juce::File systemFolder = myController != nullptr ? myController->systemFolder : juce::File();
    job = std::make_unique<FirmwareUpdateJob> (targetDevice, targetAdapter, pollOwner, systemFolder);
}

namespace
{
// The windows whose update runs (message thread only).
std::vector<FirmwareUpdateProgressWindow*>& runningWindows()
{
    static std::vector<FirmwareUpdateProgressWindow*> windows;
    return windows;
}
} // namespace

FirmwareUpdateProgressWindow::~FirmwareUpdateProgressWindow()
{
    auto& windows = runningWindows();
    windows.erase (std::remove (windows.begin(), windows.end(), this), windows.end());
    // The worker uses the job and the progress adaptor: it ends first, by
    // itself (a killed worker would leave the bus and the adapter locked).
    signalThreadShouldExit();
    waitForThreadToExit (-1);
}

bool FirmwareUpdateProgressWindow::anyRunning()
{
    return ! runningWindows().empty();
}

bool FirmwareUpdateProgressWindow::refuseQuit (Alerts& alerts)
{
    if (! anyRunning())
        return false;
    alerts.showWarning (TRANS ("Firmware update"),
                        TRANS ("A firmware update is running. Quit the application when it has ended."));
    return true;
}

void FirmwareUpdateProgressWindow::endAll()
{
    const auto windows = runningWindows();
    for (auto* w : windows)
        w->signalThreadShouldExit();
    for (auto* w : windows)
    {
        w->waitForThreadToExit (-1);
        delete w;
    }
}

void FirmwareUpdateProgressWindow::run()
{
    job->run (*progress);
}

FirmwareUpdateProgressWindow::Report FirmwareUpdateProgressWindow::reportFor (bool cancelled, bool succeeded,
                                                                              const juce::String& unit,
                                                                              const juce::String& lastStep)
{
    if (cancelled)
        return { TRANS ("Progress Window"), TRANS ("Firmware update aborted!") };
    if (succeeded)
        return { TRANS ("Firmware Update"), TRANS ("Firmware update completed.") };
    juce::String message = TRANS ("The firmware update of %1 failed.").replace ("%1", unit);
    if (lastStep.isNotEmpty())
        message += "\n" + lastStep;
    return { TRANS ("Firmware Update"), message };
}

void FirmwareUpdateProgressWindow::threadComplete (bool userPressedCancel)
{
    const auto report = reportFor (userPressedCancel, job->succeeded(), job->unitName(), job->lastStep());
    shellAlerts().showMessage (report.title, report.message);
    delete this;
}

bool FirmwareUpdateProgressWindow::confirm (int availability, Alerts& alerts)
{
    if (availability == 1)
        return alerts.askYesNo (TRANS ("Firmware update"), TRANS ("Firmware will be updated, are you sure? "));
    if (availability == 0)
        return alerts.askYesNo (TRANS ("Firmware update"),
                                TRANS ("Firmware already UP-TO-DATE, it will be redone, are you sure?"));
    return false;
}

bool FirmwareUpdateProgressWindow::confirmAndStart (Device& device, Alerts& alerts)
{
    juce::String status;
    if (! confirm (device.getUpdateAvailable (&status), alerts))
        return false;
    auto* window = new FirmwareUpdateProgressWindow (&device, nullptr);
    runningWindows().push_back (window);
    window->launchThread();
    return true;
}

bool FirmwareUpdateProgressWindow::confirmAndStart (Adapter& adapter, Alerts& alerts)
{
    juce::String status;
    if (! confirm (FlashUpdateGen2::getUpdateAvailable (adapter.getSoftwareversion(), &status), alerts))
        return false;
    auto* window = new FirmwareUpdateProgressWindow (nullptr, &adapter);
    runningWindows().push_back (window);
    window->launchThread();
    return true;
}
