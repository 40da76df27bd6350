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
void warnCopyFailed()
{
    juce::Logger::writeToLog ("Could not copy the calibration files to the group data folder");
    shellAlerts().showWarning (TRANS ("Error"), TRANS ("The calibration files could not be copied to the group data folder."));
}

void finish (juce::Component& page, bool copyCalibrationFiles)
{
    auto* c = myController;
    if (c == nullptr)
        return;
    auto path = c->currentSetupPath;
    if (path.isEmpty())
    {
        juce::File chosen;
        if (SetupFileChooser::chooseSetupToSave (c->setupFilesFolder, chosen) != SetupFileChooser::SaveChoice::chosen)
            return;   // the page stays, nothing written
        path = chosen.getFullPathName();
    }
    // A setup that could not be saved keeps the user here (the controller told them).
    if (! c->WriteSetup (path, false))
        return;

    if (! copyCalibrationFiles)
    {
        if (auto* host = PageHost::current())
            host->showMainPanel (true);
        return;
    }
    // The main panel (which applies the group) comes once the files are in place.
    page.setEnabled (false);
    auto copied = std::make_shared<bool> (false);
    ControllerTasks::shared().post ([calibration = myCalibration, copied] { *copied = calibration != nullptr && calibration->CopyTuneFitFiles(); },
                                    [copied] {
                                        if (! *copied)
                                            warnCopyFailed();
                                        if (auto* host = PageHost::current())
                                            host->showMainPanel (true);
                                    });
}
} // namespace WizardEnding
