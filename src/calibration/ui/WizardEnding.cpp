#include "WizardEnding.h"

#include "calibration/Calibration.h"
#include "controller/MainController.h"
#include "jobs/ControllerTasks.h"
#include "ui/AlertWindowAlerts.h"
#include "ui/PageHost.h"
#include "ui/SetupFileChooser.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace WizardEnding
{
void warnCopyFailed (Calibration::CopyOutcome outcome, const juce::String& stoppedAt, const juce::String& reason)
{
    juce::Logger::writeToLog ("Could not copy the calibration files to the group data folder");
    shellAlerts().showWarning (TRANS ("Error"), Calibration::copyFailureText (outcome, stoppedAt, reason));
}

void finish (juce::Component& page, bool copyCalibrationFiles)
{
    auto* c = myController;
    if (c == nullptr)
        return;
    auto path = c->currentSetupPath;
    juce::File chosen;
    if (path.isEmpty())
    {
        if (SetupFileChooser::chooseSetupToSave (c->setupFilesFolder, chosen) != SetupFileChooser::SaveChoice::chosen)
            return;   // the page stays, nothing written
        path = chosen.getFullPathName();
    }
    // A setup that could not be saved keeps the user here (the controller told them).
    if (! c->WriteSetup (path, false))
        return;
    if (chosen != juce::File())
        SetupFileChooser::setupWritten (chosen);

    if (! copyCalibrationFiles)
    {
        if (auto* host = PageHost::current())
            host->showMainPanel (true);
        return;
    }
    // The main panel (which applies the group) comes once the files are in place.
    auto* calibration = myCalibration;
    if (calibration == nullptr)
        return;
    page.setEnabled (false);
    // The folder is the one of the setup just written, decided here: an open
    // that lands before the copy runs makes the copy refuse, not move.
    // Read under the controller's lock: the active group is the controller thread's too.
    Calibration::ResultsFolder target;
    {
        std::unique_lock<std::mutex> lock;
        if (myController != nullptr)
            lock = std::unique_lock<std::mutex> (myController->controllerMutex);
        target = calibration->resultsFolder();
    }
    auto copied = std::make_shared<Calibration::CopyOutcome> (Calibration::CopyOutcome::noFolder);
    auto report = std::make_shared<CalibrationFileOps::ResultsCopy>();
    ControllerTasks::shared().post ([calibration, target, copied, report] {
                                        *copied = calibration->CopyTuneFitFiles (target, report.get());
                                    },
                                    [copied, report] {
                                        if (*copied != Calibration::CopyOutcome::copied)
                                            warnCopyFailed (*copied, report->stoppedAt, report->reason);
                                        else if (report->leftBehind.isNotEmpty())
                                            shellAlerts().showWarning (TRANS ("Calibration files"),
                                                                       Calibration::leftBehindText (report->leftBehind));
                                        if (auto* host = PageHost::current())
                                            host->showMainPanel (true);
                                    });
}
} // namespace WizardEnding
