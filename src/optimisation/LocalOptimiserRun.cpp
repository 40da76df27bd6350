/*
 * Runs one script to its end on the calling thread and turns what it leaves in the work folder
 * into an outcome. The folder is recorded first, then the child is started and polled, its output
 * being discarded as it goes. Cancel can win at three points: before the start, during a wait, and
 * at the final hand-over.
 */
#include "LocalOptimiserRun.h"

#include "WorkFolderSnapshot.h"

LocalOptimiserRun::LocalOptimiserRun (ProcessRunner& r, Settings s) : runner (r), settings (std::move (s))
{
}

OptimisationOutcome LocalOptimiserRun::run (JobProgress& job, const Reader& reader)
{
    using Kind = OptimisationOutcome::Kind;
    if (job.stopRequested())
        return { Kind::cancelled, {} };

    // Must come before the start: results are recognised by differing from this record, so one
    // taken later could hide files the script writes early.
    const auto before = WorkFolderSnapshot::of (settings.workFolder);
    ProcessRunner::Request request;
    request.program = settings.workFolder.getChildFile (settings.script);
    request.programName = "./" + settings.script;
    request.arguments = settings.arguments;
    request.workingFolder = settings.workFolder;

    juce::Logger::writeToLog ("Starting the local optimiser: ./" + settings.script + " "
                              + settings.arguments.joinIntoString (" "));
    const auto started = runner.start (request);
    if (started.failed())
    {
        juce::Logger::writeToLog ("\tThe local optimiser did not start: " + started.getErrorMessage());
        return { Kind::notStarted, started.getErrorMessage() };
    }

    int sinceRead = 0;
    while (runner.isRunning())
    {
        if (! job.wait (settings.pollMs))
        {
            runner.stop (settings.graceMs);
            juce::Logger::writeToLog ("\tThe local optimiser was ended by Cancel.");
            return { Kind::cancelled, {} };
        }
        runner.drainOutput();
        sinceRead += settings.pollMs;
        // With the defaults, 500 ms per pass reaches 1000 on every second pass. Time spent in the
        // reader is not counted, so the real interval can be longer.
        if (sinceRead >= settings.readEveryMs && reader != nullptr)
        {
            sinceRead = 0;
            reader (job);
        }
    }
    runner.drainOutput();
    // The outcome stands from here on: a Cancel taken first is honoured, a
    // later one is refused.
    if (! job.handOver())
        return { Kind::cancelled, {} };

    auto outcome = OptimisationOutcome::read (settings.workFolder, before, settings.resultFiles);
    juce::Logger::writeToLog ("\tThe local optimiser has ended: "
                              + juce::String (outcome.kind == Kind::results ? "results"
                                              : outcome.kind == Kind::failed ? "error.txt"
                                                                             : "no results"));
    return outcome;
}
