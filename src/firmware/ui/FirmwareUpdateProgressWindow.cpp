#include "FirmwareUpdateProgressWindow.h"

#include "controller/MainController.h"
#include "firmware/FirmwareUpdateJob.h"
#include "firmware/FlashUpdateGen2.h"
#include "network/Adapter.h"
#include "network/Device.h"
#include "ui/AlertWindowAlerts.h"
#include "ui/JobWindow.h"
#include "jobs/LockedRead.h"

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

// `yes` follows the user's Yes (never when nothing is asked).
void confirm (int availability, Alerts& alerts, std::function<void()> yes)
{
    const auto then = [yes = std::move (yes)] (bool answer) {
        if (answer)
            yes();
    };
    if (availability == 1)
        alerts.askYesNo (TRANS ("Firmware update"), TRANS ("Firmware will be updated, are you sure? "), then);
    else if (availability == 0)
        alerts.askYesNo (TRANS ("Firmware update"),
                         TRANS ("Firmware already UP-TO-DATE, it will be redone, are you sure?"), then);
}

// Exactly one of device and adapter; `unitName` names the device in the report (read
// under the controller's lock by the caller: the report comes when the unit
// may be gone with its setup).
void start (Device* device, Adapter* adapter, const juce::String& unitName)
{
    Adapter* pollOwner = myController != nullptr ? myController->adapter.get() : adapter;
    const juce::File systemFolder = myController != nullptr ? myController->systemFolder : juce::File();
    auto job = std::make_shared<FirmwareUpdateJob> (device, adapter, pollOwner, systemFolder);
    const juce::String unit = device != nullptr ? unitName : job->unitName();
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

std::mutex* controllerLock()
{
    return myController != nullptr ? &myController->controllerMutex : nullptr;
}

// What the question and the start read of the unit, under the controller's lock.
struct UnitReading
{
    unsigned generation = 0;
    bool known = true;
    int availability = -1;
    juce::String name;
};

// After the answer: starts only for a unit still in the setup it was asked
// about, its name read in the same hold of the lock. True when it started.
bool startIfStillThere (Device& device, unsigned generation)
{
    auto reading = std::make_shared<UnitReading>();
    auto started = std::make_shared<bool> (false);
    readUnderLock (
        controllerLock(),
        [&device, generation, reading] {
            reading->known = myController == nullptr || myController->holdsDevice (&device, generation);
            if (reading->known)
                reading->name = FirmwareUpdateJob::nameOf (device);
        },
        [&device, reading, started] {
            if (! reading->known)
                return juce::Logger::writeToLog (
                    "Firmware update: not started, the unit left the setup while the question was open");
            start (&device, nullptr, reading->name);
            *started = true;
        });
    return *started;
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

bool confirmAndStart (Device& device, unsigned generation, Alerts& alerts)
{
    // The unit's model and info line are the controller thread's too: read
    // under its lock, never held across the question, and never waited for
    // on the message thread longer than a frame (a measurement holds it for
    // a whole capture): the question then comes when the read is back from
    // the task thread. The answer acts only on a unit still in the setup.
    auto* c = myController;
    auto reading = std::make_shared<UnitReading>();
    reading->generation = generation;
    auto started = std::make_shared<bool> (false);
    readUnderLock (
        controllerLock(),
        [c, &device, reading] {
            if (c != nullptr)
                reading->known = c->holdsDevice (&device, reading->generation);
            juce::String status;
            if (reading->known)
                reading->availability = device.getUpdateAvailable (&status);
        },
        [&device, &alerts, reading, started] {
            if (! reading->known)
                return juce::Logger::writeToLog ("Firmware update: not asked, the unit is no longer in the setup");
            // The unit is looked for again at the answer (the setup may have
            // gone meanwhile): only its address is kept until then.
            auto* unit = &device;
            confirm (reading->availability, alerts, [unit, reading, started] {
                *started = startIfStillThere (*unit, reading->generation);
            });
        });
    return *started;
}

void confirmAndStart (Adapter& adapter, Alerts& alerts, std::function<void()> started)
{
    juce::String status;
    // The adapter is the controller's: the answer acts while that controller is the program's.
    auto* c = myController;
    auto* a = &adapter;
    confirm (FlashUpdateGen2::getUpdateAvailable (adapter.getSoftwareversion(), &status), alerts, [c, a, started] {
        if (myController != c)
            return;
        start (nullptr, a, {});
        if (started != nullptr)
            started();
    });
}

std::unique_ptr<juce::Component> picture (double fraction, const juce::String& status)
{
    return JobWindow::picture (windowOptions(), fraction, status);
}
} // namespace FirmwareUpdateProgressWindow
