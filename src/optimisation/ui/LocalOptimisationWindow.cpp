/*
 * Starts a local optimiser script in a job window and hands its outcome to the completion step.
 * The job callback collects the result names, runs the script and stores the outcome in an object
 * shared with the finish callback, which reads it after the job.
 */
#include "LocalOptimisationWindow.h"

#include "controller/MainController.h"

JobWindow::Options LocalOptimisationWindow::windowOptions (JobWindow::Bar bar)
{
    JobWindow::Options options;
    options.title = TRANS ("Optimizing");
    options.bar = bar;
    options.withCancel = true;
    options.firstStatus = TRANS ("Preparing...");
    return options;
}

JobWindow* LocalOptimisationWindow::launch (MainController& controller, JobWindow::Options options, Run run,
                                            OptimisationCompletion completion, std::shared_ptr<juce::Component> body)
{
    options.withCancel = true;
    options.body = body.get();
    auto outcome = std::make_shared<OptimisationOutcome>();
    auto runner = std::shared_ptr<ProcessRunner> (ProcessRunner::make());
    auto* c = &controller;

    auto job = [c, run, runner, outcome, body] (JobControl& control) -> juce::String {
        // Leaves the shared outcome at its default, noResult, which is what the completion then
        // receives.
        if (run.script.isEmpty())
            return {};   // no local run: nothing to apply
        control.setStatusMessage (run.runningStatus);
        LocalOptimiserRun::Settings settings;
        settings.workFolder = c->workFolder;
        settings.script = run.script;
        settings.arguments = run.arguments;
        {
            // Held only while the names are read, so a long run does not keep the controller
            // locked.
            std::lock_guard<std::mutex> g (c->controllerMutex);
            if (c->setup != nullptr && run.resultNames != nullptr)
                settings.resultFiles = run.resultNames (*c->setup);
        }
        *outcome = LocalOptimiserRun (*runner, settings).run (control, run.reader);
        return {};
    };
    // Captures body to keep it alive, as the options hold only a raw pointer to it.
    auto done = [outcome, body, finish = std::make_shared<OptimisationCompletion> (std::move (completion))] (
                    const juce::String&) { finish->complete (*outcome); };
    return JobWindow::launch (std::move (options), std::move (job), std::move (done));
}
