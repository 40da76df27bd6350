#pragma once

#include "OptimisationCompletion.h"
#include "optimisation/LocalOptimiserRun.h"
#include "ui/JobWindow.h"

class RNXSetup;

// What the optimisation windows share for a run of the local optimiser
// package: the job window (title, status, bar, Cancel and an optional body
// such as the live response graph), the script run in the work folder by a
// process runner on the job's worker, and the shared completion step with the
// outcome. Cancel ends the optimiser's process group and the window closes
// once it has gone; the worker is never killed. Everything the run uses is
// owned by the job, so a window closed at shutdown leaves nothing behind.
class LocalOptimisationWindow
{
public:
    struct Run
    {
        juce::String script;
        juce::StringArray arguments;
        juce::String runningStatus;                              // shown once the worker starts
        std::function<juce::StringArray (RNXSetup&)> resultNames;  // read under the controller's lock
        LocalOptimiserRun::Reader reader;                        // on the worker, about once a second
    };

    // The optimisation windows' title, first status and Cancel, with the given bar.
    static JobWindow::Options windowOptions (JobWindow::Bar bar);

    // Opens the window and starts the run (message thread).
    static JobWindow* launch (MainController& controller, JobWindow::Options options, Run run,
                              OptimisationCompletion completion, std::shared_ptr<juce::Component> body = {});
};
