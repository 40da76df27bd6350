#pragma once

#include "OptimisationOutcome.h"
#include "ProcessRunner.h"
#include "jobs/JobProgress.h"

#include <functional>

// One run of the local optimiser package: its entry script started in the
// work folder with the given arguments, its output drained while it runs, a
// progress reader called about once a second, and the outcome read from the
// work folder when it has ended. A stop request (Cancel) ends the script's
// whole process group (terminate, then kill after the grace period) and the
// run reports a cancel: nothing the optimiser writes afterwards can be taken
// for this run's results.
class LocalOptimiserRun
{
public:
    struct Settings
    {
        juce::File workFolder;
        juce::String script;              // the entry script's name inside the work folder
        juce::StringArray arguments;
        juce::StringArray resultFiles;    // names whose appearance means the run produced results
        int pollMs = 500;
        int readEveryMs = 1000;
        int graceMs = 3000;
    };

    // Reads the optimiser's progress file and reports it (on the job's thread).
    using Reader = std::function<void (JobProgress& job)>;

    LocalOptimiserRun (ProcessRunner& runner, Settings settings);

    OptimisationOutcome run (JobProgress& job, const Reader& reader);

private:
    ProcessRunner& runner;
    Settings settings;
};
