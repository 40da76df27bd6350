#include "FirmwareUpdateProgressWindow.h"

#include "controller/MainController.h"
#include "firmware/FirmwareUpdateJob.h"
#include "firmware/FlashUpdateGen2.h"
#include "network/Adapter.h"
#include "network/Device.h"
#include "ui/AlertWindowAlerts.h"
#include "ui/JobWindow.h"

#include <memory>

namespace FirmwareUpdateProgressWindow
{
namespace
{
JobWindow::Options windowOptions()
{
    JobWindow::Options o { TRANS ("Firmware update"), JobWindow::Bar::determinate, true, TRANS ("Preparing...") };
    o.askBeforeQuit = true;
    return o;
}

bool confirm (int availability, Alerts& alerts)
{
    if (availability == 1)
        return alerts.askYesNo (TRANS ("Firmware update"), TRANS ("Firmware will be updated, are you sure? "));
    if (availability == 0)
        return alerts.askYesNo (TRANS ("Firmware update"),
                                TRANS ("Firmware already UP-TO-DATE, it will be redone, are you sure?"));
    return false;
}

// Exactly one of device and adapter.
void start (Device* device, Adapter* adapter)
{
    Adapter* pollOwner = myController != nullptr ? myController->adapter.get() : adapter;
    const juce::File systemFolder = myController != nullptr ? myController->systemFolder : juce::File();
    auto job = std::make_shared<FirmwareUpdateJob> (device, adapter, pollOwner, systemFolder);
    // The unit's name for the report is read now, under the controller's
    // lock: the report comes when the unit may be gone with its setup.
    juce::String unit;
    {
        std::unique_lock<std::mutex> lock;
        if (myController != nullptr && device != nullptr)
            lock = std::unique_lock<std::mutex> (myController->controllerMutex);
        unit = job->unitName();
    }
    JobWindow::launch (
        windowOptions(),
        [job] (JobControl& control) {
            job->run (control);
            return control.stopRequested() ? juce::String ("cancelled") : juce::String();
        },
        [job, unit] (const juce::String& result) {
            const auto report = reportFor (result == "cancelled", job->succeeded(), unit, job->lastStep());
            shellAlerts().showMessage (report.title, report.message);
        });
}
} // namespace

Report reportFor (bool cancelled, bool succeeded, const juce::String& unit, const juce::String& lastStep)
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

bool confirmAndStart (Device& device, Alerts& alerts)
{
    // The unit's model and info line are the controller thread's too: read
    // under its lock, never held across the question; the answer acts only
    // on a unit still in the setup it was asked about.
    auto* c = myController;
    int availability = -1;
    unsigned generation = 0;
    {
        std::unique_lock<std::mutex> lock;
        if (c != nullptr)
        {
            lock = std::unique_lock<std::mutex> (c->controllerMutex);
            generation = c->setupGeneration.load();
        }
        juce::String status;
        availability = device.getUpdateAvailable (&status);
    }
    if (! confirm (availability, alerts))
        return false;
    if (c != nullptr)
    {
        std::lock_guard<std::mutex> lock (c->controllerMutex);
        if (! c->holdsDevice (&device, generation))
        {
            juce::Logger::writeToLog ("Firmware update: not started, the unit left the setup while the question was open");
            return false;
        }
    }
    start (&device, nullptr);
    return true;
}

bool confirmAndStart (Adapter& adapter, Alerts& alerts)
{
    juce::String status;
    if (! confirm (FlashUpdateGen2::getUpdateAvailable (adapter.getSoftwareversion(), &status), alerts))
        return false;
    start (nullptr, &adapter);
    return true;
}

std::unique_ptr<juce::Component> picture (double fraction, const juce::String& status)
{
    return JobWindow::picture (windowOptions(), fraction, status);
}
} // namespace FirmwareUpdateProgressWindow
