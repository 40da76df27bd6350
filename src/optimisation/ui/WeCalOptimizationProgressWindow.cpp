/*
 * Starts the woofer-system calibration, either as a cloud job or as the local script. Both ways
 * use the same window options, completion and progress file, and the flag only decides which run
 * is filled in and launched. The completion and options are moved into that launch, so each branch
 * returns straight away.
 */
#include "WeCalOptimizationProgressWindow.h"

#include "CloudOptimisationWindow.h"
#include "LocalOptimisationWindow.h"
#include "controller/MainController.h"
#include "optimisation/CloudLowReach.h"
#include "optimisation/LowReachProgress.h"
#include "optimisation/OptimiserResultNames.h"
#include "calibration/Calibration.h"

std::unique_ptr<juce::Component> WeCalOptimizationProgressWindow::picture (double fraction, const juce::String& status)
{
    return JobWindow::picture (LocalOptimisationWindow::windowOptions (JobWindow::Bar::determinate), fraction, status);
}

JobWindow* WeCalOptimizationProgressWindow::launch (CalibrationResultPage* lowReachPage, int lowReachMode,
                                                    int recordingCount, bool useLocalOptimiser)
{
    auto& controller = *myController;

    auto options = LocalOptimisationWindow::windowOptions (JobWindow::Bar::determinate);

    OptimisationCompletion completion (controller, *myCalibration, lowReachPage,
                                       { TRANS ("Cloud calibration failed"), TRANS ("Progress Window"),
                                         TRANS ("You pressed cancel!") },
                                       [] (Calibration& c) { return c.SetWooferExtensionCalValues(); });

    // Resolved once here and copied into the reader, which then needs nothing from the controller.
    const auto progressFile = controller.workFolder.getChildFile (LowReachProgress::kFileName);
    if (! useLocalOptimiser)
    {
        CloudOptimisationWindow::Run cloud;
        // The job takes the recording count before the mode, the reverse of this method's
        // parameters.
        cloud.makeJob = [recordingCount, lowReachMode] (CloudCalibrationJob::Context context) {
            return std::make_unique<CloudLowReach> (std::move (context), recordingCount, lowReachMode);
        };
        cloud.flavour = CloudCalibrationRun::lowReach();
        cloud.resultNames = [] (RNXSetup& s) { return OptimiserResultNames::wooferSystem (s); };
        // The work folder is captured by value, so the check uses the one the run was launched
        // with.
        cloud.checkResult = [work = controller.workFolder] (RNXSetup& setup) {
            return CalibrationImport (setup, nullptr, work).checkWooferExtensionCalValues().refusal();
        };
        cloud.reader = [progressFile] (JobProgress& job) { LowReachProgress::report (progressFile, job); };
        // Set for the cloud run only: the host has to answer before the job goes on.
        cloud.hostCheckFirst = true;
        return CloudOptimisationWindow::launch (controller, std::move (options), std::move (cloud), std::move (completion));
    }

    LocalOptimisationWindow::Run run;
    run.script = "v_we_cal.sh";
    // Neither the recording count nor the mode is passed on: the script gets this one argument
    // whatever their values.
    run.arguments = { "&" };
    run.runningStatus = TRANS ("Optimizing...") + " ";
    run.resultNames = [] (RNXSetup& s) { return OptimiserResultNames::wooferSystem (s); };
    run.reader = [progressFile] (JobProgress& job) { LowReachProgress::report (progressFile, job); };
    return LocalOptimisationWindow::launch (controller, std::move (options), std::move (run), std::move (completion));
}
