#include "FirmwareUpdateProgressWindow.h"

#include "ui/AlertWindowAlerts.h"
#include "controller/MainController.h"
#include "firmware/FirmwareProgress.h"
#include "firmware/FirmwareUpdateJob.h"
#include "firmware/FlashUpdateGen2.h"
#include "network/Adapter.h"
#include "network/Device.h"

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

FirmwareUpdateProgressWindow::~FirmwareUpdateProgressWindow()
{
    // The worker uses the job and the progress adaptor: it ends first.
    stopThread (10000);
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
    (new FirmwareUpdateProgressWindow (&device, nullptr))->launchThread();
    return true;
}

bool FirmwareUpdateProgressWindow::confirmAndStart (Adapter& adapter, Alerts& alerts)
{
    juce::String status;
    if (! confirm (FlashUpdateGen2::getUpdateAvailable (adapter.getSoftwareversion(), &status), alerts))
        return false;
    (new FirmwareUpdateProgressWindow (nullptr, &adapter))->launchThread();
    return true;
}
