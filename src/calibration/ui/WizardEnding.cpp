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
namespace
{
void afterSaved (juce::Component::SafePointer<juce::Component> page, bool copyCalibrationFiles);
}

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
    // Written beside (a network mount can stall), the page disabled meanwhile;
    // a setup that could not be saved keeps the user here (the controller
    // told them), and so does one opened meanwhile (nothing written).
    juce::Component::SafePointer<juce::Component> shown (&page);
    page.setEnabled (false);
    c->saveBeside (path, c->setupGeneration.load(), [shown, chosen, copyCalibrationFiles] (bool written) {
        if (shown != nullptr)
            shown->setEnabled (! written);
        if (! written)
            return;
        if (chosen != juce::File())
            SetupFileChooser::setupWritten (chosen);
        afterSaved (shown, copyCalibrationFiles);
    });
}

namespace
{
void afterSaved (juce::Component::SafePointer<juce::Component> page, bool copyCalibrationFiles)
{
    if (! copyCalibrationFiles)
    {
        if (auto* host = PageHost::current())
            host->showMainPanel (true);
        return;
    }
    // The main panel (which applies the group) comes once the files are in place.
    auto* calibration = myCalibration;
    if (calibration == nullptr || myController == nullptr)
    {
        if (page != nullptr)
            page->setEnabled (true);
        return;
    }
    // The folder is the one of the setup just written, decided here: an open
    // that lands before the copy runs makes the copy refuse, not move. Its
    // names are read under the controller's lock (the active group is the
    // controller thread's too); where the folder is (a look at the disk) is
    // found beside.
    Calibration::ResultsFolder target;
    {
        std::lock_guard<std::mutex> lock (myController->controllerMutex);
        target = calibration->resultsFolderNamed();
    }
    auto copied = std::make_shared<Calibration::CopyOutcome> (Calibration::CopyOutcome::noFolder);
    auto report = std::make_shared<CalibrationFileOps::ResultsCopy>();
    ControllerTasks::shared().post ([calibration, target, copied, report] {
                                        auto found = target;
                                        Calibration::findGroupFolder (found);
                                        *copied = calibration->CopyTuneFitFiles (found, report.get());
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
} // namespace
} // namespace WizardEnding
