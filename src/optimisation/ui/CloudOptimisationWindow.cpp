/*
 * Starts a cloud run in a job window and passes its outcome to the completion step. The job
 * callback may check the host first, then gathers names from the setup and runs the cloud job. It
 * shares one outcome object with the finish callback, which reads it after the job. Failures
 * travel in that object, while the job's returned string stays empty.
 */
#include "CloudOptimisationWindow.h"

#include "controller/MainController.h"
#include "controller/SettingsStore.h"
#include "optimisation/OptimiserResultNames.h"
#include "cloud/CloudClient.h"

CloudCalibrationRun::Timing CloudOptimisationWindow::timing;
double CloudOptimisationWindow::intervalScale = 1.0;
std::function<juce::Array<juce::MACAddress>()> CloudOptimisationWindow::hardwareAddresses;

JobWindow* CloudOptimisationWindow::launch (MainController& controller, JobWindow::Options options, Run run,
                                            OptimisationCompletion completion, std::shared_ptr<juce::Component> body)
{
    options.withCancel = true;
    options.body = body.get();
    auto outcome = std::make_shared<OptimisationOutcome>();
    auto* c = &controller;
    auto* cloud = myCloud;
    const auto version = controller.applicationVersion;
    const auto unreachable = TRANS ("Could not communicate with the cloud server!");
    // Copied here so that the job does not read the static members, which may change while it
    // runs.
    const auto runTiming = timing;
    const auto scale = intervalScale;
    const auto addresses = hardwareAddresses;

    auto job = [c, cloud, run, outcome, version, unreachable, runTiming, scale, addresses] (JobControl& control) -> juce::String {
        auto cancel = std::make_shared<HttpAbort>();
        control.onStop ([cancel] { cancel->abort(); });
        if (run.hostCheckFirst && ! cloud->canConnectToServer (cancel.get()))
        {
            // An aborted check can also read as no connection, so the stop request is asked first;
            // otherwise Cancel would be recorded as a failure.
            if (control.stopRequested())
                *outcome = { OptimisationOutcome::Kind::cancelled, {} };
            else
            {
                // Said, not left to whatever results the work folder holds.
                c->workFolder.getChildFile (OptimisationOutcome::kErrorFile).replaceWithText (unreachable);
                *outcome = { OptimisationOutcome::Kind::failed, unreachable };
            }
            return {};
        }
        CloudCalibrationJob::Context context { *cloud, c->settingsStore(), c->workFolder, version };
        context.reportRequested = run.reportRequested;
        context.cancel = cancel.get();
        context.intervalScale = scale;
        if (addresses != nullptr)
            context.hardwareAddresses = addresses;
        // Posts the write to the message thread and returns at once, so the new value may not be
        // stored yet when the caller goes on.
        context.storeSetting = [store = &c->settingsStore()] (const juce::String& key, const juce::String& value) {
            juce::MessageManager::callAsync ([store, key, value] { store->set (key, value); });
        };
        auto flavour = run.flavour;
        // The lock is released again before the run starts. Without a setup the flavour keeps its
        // own names.
        if (run.resultNames != nullptr)
        {
            std::lock_guard<std::mutex> g (c->controllerMutex);
            if (c->setup != nullptr)
                flavour.resultNames = run.resultNames (*c->setup);
        }
        {
            std::lock_guard<std::mutex> g (c->controllerMutex);
            if (c->setup != nullptr)
                flavour.alsoTaken = OptimiserResultNames::companions (*c->setup);
        }
        if (run.checkResult != nullptr)
            flavour.checkResult = [c, check = run.checkResult] {
                // Taken here, so the check must be called with the lock free: a std::mutex cannot
                // be locked twice by one thread.
                std::lock_guard<std::mutex> g (c->controllerMutex);
                return c->setup != nullptr ? check (*c->setup) : juce::String ("no setup");
            };
        auto cloudJob = run.makeJob (context);
        *outcome = CloudCalibrationRun (*cloudJob, flavour, runTiming).run (control, run.reader);
        return {};
    };
    // Holds body because the options carry only a raw pointer to it.
    auto done = [outcome, body, finish = std::make_shared<OptimisationCompletion> (std::move (completion))] (
                    const juce::String&) { finish->complete (*outcome); };
    return JobWindow::launch (std::move (options), std::move (job), std::move (done));
}
