#pragma once

#include "OptimisationCompletion.h"
#include "optimisation/CloudCalibrationRun.h"
#include "ui/JobWindow.h"

class RNXSetup;

// What the optimisation windows share for a cloud run: the job window (title,
// status, bar, Cancel and an optional body), the cloud job built and run on
// the job's worker with its progress reader, and the shared completion step
// with the run's outcome. Cancel stops the exchange in progress at once; the
// run then reports the cancel to the service and ends the session before the
// window closes. Everything the run uses is owned by the job.
class CloudOptimisationWindow
{
public:
    struct Run
    {
        std::function<std::unique_ptr<CloudCalibrationJob> (CloudCalibrationJob::Context)> makeJob;
        CloudCalibrationRun::Flavour flavour;
        // The result names, read under the controller's lock (empty: the flavour's own).
        std::function<juce::StringArray (RNXSetup&)> resultNames;
        // Why the extracted result cannot be applied (empty: it can), read
        // under the controller's lock before the run reports completion.
        std::function<juce::String (RNXSetup&)> checkResult;
        CloudCalibrationRun::Reader reader;
        bool reportRequested = false;
        // The host's root page is asked first (the woofer-system run).
        bool hostCheckFirst = false;
    };

    // Opens the window and starts the run (message thread).
    static JobWindow* launch (MainController& controller, JobWindow::Options options, Run run,
                              OptimisationCompletion completion, std::shared_ptr<juce::Component> body = {});

    // Tests shorten the runs' waits, long time-outs and timer periods, and
    // give the hardware addresses (empty: this computer's own).
    static CloudCalibrationRun::Timing timing;
    static double intervalScale;
    static std::function<juce::Array<juce::MACAddress>()> hardwareAddresses;
};
