/*
 * Runs the woofer-system measurement in the measuring window and decides what follows it. launch
 * gives the window two callbacks, one doing the work and one passing the outcome to completed,
 * which warns, logs or hands over to the optimisation. Both hold the same run, so what the first
 * leaves in it is what the second reads.
 */
#include "WeCalMeasurementProgressWindow.h"

#include "MeasuringWindow.h"
#include "OptimisationHandOver.h"
#include "WeCalComponent.h"
#include "calibration/Calibration.h"
#include "calibration/CalibrationMeasurementFiles.h"
#include "calibration/WeCalMeasurementRun.h"
#include "controller/MainController.h"
#include "ui/AlertWindowAlerts.h"

#include <memory>

namespace WeCalMeasurementProgressWindow
{
void launch (WeCalComponent& page, bool localOptimiser)
{
    auto* c = myController;
    if (c == nullptr || myCalibration == nullptr)
        return;
    auto files = std::make_shared<CalibrationMeasurementFiles> (*myCalibration);
    // The run works on *files, so both callbacks hold the files too: they last as long as the
    // window keeps either callback.
    auto run = std::make_shared<WeCalMeasurementRun> (*c, *files);
    juce::Component::SafePointer<WeCalComponent> safePage (&page);
    // The run's end steps (gains back, silence) have run when it returns, so
    // before the optimisation's import can start.
    MeasuringWindow::launch ([run, files] (JobProgress& progress) { run->run (progress); },
                             [run, files, safePage, localOptimiser] (bool userCancelled) {
                                 completed (*run, userCancelled, safePage.getComponent(), localOptimiser);
                             });
}

void completed (const WeCalMeasurementRun& run, bool userCancelled, WeCalComponent* page, bool localOptimiser)
{
    auto& alerts = shellAlerts();
    // Tested before the failure: a run cancelled before anything was accepted also has
    // acceptedCount 0 and would otherwise be reported as failed.
    if (run.cancelled || userCancelled)
        return alerts.showWarning (TRANS ("Progress Window"), TRANS ("You pressed cancel!"));
    // A run that measured no woofer system has nothing to optimise.
    if (run.measurementFailed || run.acceptedCount == 0)
        return alerts.showWarning (TRANS ("Progress window"), TRANS ("Failed to measure the system, please try again!"));
    if (page == nullptr)
    {
        juce::Logger::writeToLog ("The woofer-system page closed during the measurement; nothing is optimised");
        return;
    }
    OptimisationHandOver::launchWooferSystem (*page, run.mode, run.acceptedCount, localOptimiser);
}
} // namespace WeCalMeasurementProgressWindow
