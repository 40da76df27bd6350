/*
 * Runs one microphone position of the room calibration from start to follow-up, and loops when
 * more positions are wanted. launch builds the run and gives it to the measuring window, whose end
 * callback calls completed. That either reports why nothing goes on, passes the counts to the
 * optimisation, or asks for another position; a yes goes through measureNextPosition, which
 * repeats the hardware and noise checks before calling launch again. Nothing is kept between
 * rounds except the arguments, so position, pointMode and mode travel through the callbacks.
 */
#include "MeasurementProgressWindow.h"

#include "CalibrateComponent.h"
#include "MeasuringWindow.h"
#include "OptimisationHandOver.h"
#include "WizardControls.h"
#include "calibration/Calibration.h"
#include "calibration/CalibrationMeasurementFiles.h"
#include "calibration/TuneFitChecks.h"
#include "calibration/TuneFitMeasurementRun.h"
#include "controller/MainController.h"
#include "jobs/CheckSequence.h"
#include "ui/AlertWindowAlerts.h"

#include <memory>

namespace MeasurementProgressWindow
{
namespace
{
void log (const juce::String& line) { juce::Logger::writeToLog (line); }

// The checks before one more position; then the next window.
void measureNextPosition (juce::Component::SafePointer<CalibrateComponent> page, int position, int pointMode, int mode)
{
    auto* c = myController;
    if (c == nullptr || page == nullptr)
        return;
    // Shared because the steps run later, on different threads, after this function has returned:
    // the hardware step writes it, and the noise question and the final callback read it.
    auto outcome = std::make_shared<TuneFitChecks::Hardware> (TuneFitChecks::Hardware::ok);
    CheckSequence()
        .onTaskThread ("hardware", [c, outcome] { return TuneFitChecks::hardwareStep (*c, false, *outcome); })
        .question ("background noise",
                   [outcome] (std::function<void (bool)> answered) {
                       WizardControls::goOnDespiteNoise (*outcome == TuneFitChecks::Hardware::noisy, std::move (answered));
                   })
        .start ([page] { return page != nullptr; },
                [page, outcome, position, pointMode, mode] (bool passed) {
                    // Tested before passed, so a hardware stop is explained to the user, while a
                    // sequence that ended at the noise question closes without a message.
                    if (TuneFitChecks::stops (*outcome))
                    {
                        const auto text = TuneFitChecks::textOf (*outcome);
                        return shellAlerts().showMessage (text.title, text.message);
                    }
                    if (passed)
                        launch (*page, position, pointMode, mode);
                });
}
} // namespace

void launch (CalibrateComponent& page, int position, int pointMode, int mode)
{
    auto* c = myController;
    if (c == nullptr || myCalibration == nullptr)
        return;
    // The run is built on *files, so both callbacks hold files next to the run; it must live until
    // completed has returned.
    auto files = std::make_shared<CalibrationMeasurementFiles> (*myCalibration);
    auto run = std::make_shared<TuneFitMeasurementRun> (*c, *files, position, pointMode, mode);
    juce::Component::SafePointer<CalibrateComponent> safePage (&page);
    MeasuringWindow::launch ([run, files] (JobProgress& progress) { run->run (progress); },
                             // A Cancel after the last loudspeaker still cancels: nothing is optimised.
                             [run, files, safePage] (bool userCancelled) {
                                 completed (*run, userCancelled, safePage.getComponent());
                             });
}

void completed (const TuneFitMeasurementRun& run, bool userCancelled, CalibrateComponent* page)
{
    auto& alerts = shellAlerts();
    // Cancel comes first: a cancelled run may have measured fewer loudspeakers and would otherwise
    // be reported as a failure.
    if (run.cancelled || userCancelled)
        return alerts.showWarning (TRANS ("Progress Window"), TRANS ("Measurement canceled!"));
    if (run.deviceCount == 0)
        return alerts.showWarning (TRANS ("Progress window"), TRANS ("There is no monitor/subwoofer in the system to be measured!"));
    // The empty system has to be ruled out above, since 0 measured of 0 would pass here. With 6
    // loudspeakers, 5 measured fails, and so does 6 measured with a stop requested.
    if (run.measuredCount != run.deviceCount || run.stopRequested)
        return alerts.showWarning (TRANS ("Progress window"), TRANS ("Failed to measure the system, please try again!"));
    if (page == nullptr)
    {
        log ("The calibration page closed during the measurement; nothing is optimised");
        return;
    }

    // Positions count from 0, so this is both the number measured so far and the index of the next
    // one: after position 2 it is 3, and another measurement launches as position 3.
    const int positions = run.position + 1;
    if (run.pointMode < 1)
        return OptimisationHandOver::launch (*page, positions, run.deviceCount, run.mode);

    const auto title = run.position == 0 ? TRANS ("Primary position measurement completed.")
                                         : TRANS ("Optional position") + " " + juce::String (run.position) + " "
                                               + TRANS ("measurement completed");
    // Answered while the page is still there (else nothing follows).
    juce::Component::SafePointer<CalibrateComponent> asking (page);
    // The answer comes after this call may have returned, so the needed values are copied out of
    // run instead of capturing the reference. measuredCount equals deviceCount by now.
    alerts.askOkCancel (title,
                        TRANS ("Do you want to make optional measurements around the Primary listening position, or start optimizing?"),
                        TRANS ("Measure"), TRANS ("Start Optimization"),
                        [asking, positions, measured = run.measuredCount, pointMode = run.pointMode, mode = run.mode] (bool another) {
                            auto* p = asking.getComponent();
                            if (p == nullptr)
                                return log ("The calibration page closed under the question; nothing is optimised");
                            // False means Start Optimization, not a cancel: the positions measured
                            // so far go on to the optimiser.
                            if (! another)
                                return OptimisationHandOver::launch (*p, positions, measured, mode);
                            measureNextPosition (p, positions, pointMode, mode);
                        });
}
} // namespace MeasurementProgressWindow
