#include "WeCalOptimizationProgressWindow.h"

#include "LocalOptimisationWindow.h"
#include "controller/MainController.h"
#include "optimisation/LowReachProgress.h"
#include "optimisation/OptimiserResultNames.h"

std::unique_ptr<juce::Component> WeCalOptimizationProgressWindow::picture (double fraction, const juce::String& status)
{
    return JobWindow::picture (LocalOptimisationWindow::windowOptions (JobWindow::Bar::determinate), fraction, status);
}

JobWindow* WeCalOptimizationProgressWindow::launch (CalibrationResultPage* lowReachPage, int /*lowReachMode*/,
                                                    int /*recordingCount*/, bool useLocalOptimiser)
{
    auto& controller = *myController;

    auto options = LocalOptimisationWindow::windowOptions (JobWindow::Bar::determinate);

    OptimisationCompletion completion (controller, lowReachPage,
                                       { TRANS ("Cloud calibration failed"), TRANS ("Progress Window"),
                                         TRANS ("You pressed cancel!") },
                                       [] (MainController& c) { return c.SetWooferExtensionCalValues(); });

    LocalOptimisationWindow::Run run;
    if (useLocalOptimiser)
        run.script = "v_we_cal.sh";
    run.arguments = { "&" };
    run.runningStatus = TRANS ("Optimizing...") + " ";
    run.resultNames = [] (RNXSetup& s) { return OptimiserResultNames::wooferSystem (s); };
    run.reader = [file = controller.workFolder.getChildFile (LowReachProgress::kFileName)] (JobProgress& job) {
        LowReachProgress::report (file, job);
    };
    return LocalOptimisationWindow::launch (controller, std::move (options), std::move (run), std::move (completion));
}
