#pragma once

#include <juce_core/juce_core.h>

class WorkFolderSnapshot;

// How an optimisation run ended, as its completion step needs it. Every run
// (the local optimiser, the cloud jobs) leaves its outcome in the work folder:
// "error.txt" for a failure, result files for a success. Only files this run
// wrote count: an earlier run's leftovers are neither its failure nor its
// results.
struct OptimisationOutcome
{
    enum class Kind
    {
        cancelled,    // the user pressed Cancel
        notStarted,   // the optimiser could not be run; `message` says why
        failed,       // the run wrote "error.txt"; `message` is its first line (may be empty)
        noResult,     // the run ended without "error.txt" and without results
        results       // the run wrote results
    };

    Kind kind = Kind::noResult;
    juce::String message;

    static constexpr const char* kErrorFile = "error.txt";

    // The outcome of a run that has ended: its "error.txt" first, then any of
    // `resultFiles` (names inside the folder), each only when written since
    // `before` was taken.
    static OptimisationOutcome read (const juce::File& workFolder, const WorkFolderSnapshot& before,
                                     const juce::StringArray& resultFiles);
};
