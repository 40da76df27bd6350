/*
 * Starts the cloud TuneFit 2 run in a window with a determinate bar. The path of the result file
 * is fixed once at launch and copied into the progress reader, the result check and the
 * completion's import, so all three look at the same file even if the controller's work folder
 * changes during the run.
 */
#include "TuneFit2ProgressWindow.h"

#include "CloudOptimisationWindow.h"
#include "LocalOptimisationWindow.h"
#include "controller/MainController.h"
#include "optimisation/CloudTuneFit2.h"
#include "optimisation/TuneFit2Progress.h"
#include "calibration/Calibration.h"

std::unique_ptr<juce::Component> TuneFit2ProgressWindow::picture (double fraction, const juce::String& status)
{
    return JobWindow::picture (LocalOptimisationWindow::windowOptions (JobWindow::Bar::determinate), fraction, status);
}

JobWindow* TuneFit2ProgressWindow::launch (CalibrationResultPage* calibratePage, int positionCount, int deviceCount,
                                           bool reportRequested)
{
    auto& controller = *myController;
    const auto result = controller.workFolder.getChildFile ("tornx.json");
    // The last value, true, makes a refused Save As name open the chooser again, so a mistyped
    // name does not cost the user the result.
    OptimisationCompletion completion (controller, *myCalibration, calibratePage,
                                       { TRANS ("TuneFit2 cloud calibration failed"), TRANS ("Progress"),
                                         TRANS ("Optimization Aborted!"), true },
                                       [result] (Calibration& c) { return c.SetTuneFit2Values (result); });

    CloudOptimisationWindow::Run run;
    // The job takes the device count before the position count, the reverse of this method's
    // parameters.
    run.makeJob = [deviceCount, positionCount] (CloudCalibrationJob::Context context) {
        return std::make_unique<CloudTuneFit2> (std::move (context), deviceCount, positionCount);
    };
    run.flavour = CloudCalibrationRun::tuneFit2();
    // The import is given the folder the result lies in, which is the work folder as it was at
    // launch.
    run.checkResult = [result] (RNXSetup& setup) {
        return CalibrationImport (setup, nullptr, result.getParentDirectory()).checkTuneFit2Values (result).refusal();
    };
    run.reader = [result] (JobProgress& job) { TuneFit2Progress::report (result, job); };
    run.reportRequested = reportRequested;
    return CloudOptimisationWindow::launch (controller, LocalOptimisationWindow::windowOptions (JobWindow::Bar::determinate),
                                            std::move (run), std::move (completion));
}
