#pragma once

#include "CloudCalibrationJob.h"
#include "OptimisationOutcome.h"
#include "jobs/JobProgress.h"

#include <functional>

// One cloud optimisation run on the job's worker: the job's first step, the
// wait in the server queue, the job's second step, the upload, the run
// request (the progress mirror running beside it), the retrieve loop when the
// run request gave no answer, the download of the result archive or of the
// server's "error.txt", and the extraction. The three runs (TuneFit 2,
// LowReach, the legacy TuneFit) differ only in a `Flavour`.
//
// The outcome comes from what this run received: results only when the
// archive held one of the result names (a progress document mirrored under
// the same name never counts), a failure with the text that was also written
// to "error.txt", or a cancel. Every wait and loop looks at the stop request
// and has a bound; Cancel stops the exchange in progress (through the job's
// cancel abort, which the caller links to the stop request), then the cancel
// is reported to the service and the session ended.
class CloudCalibrationRun
{
public:
    struct Flavour
    {
        juce::String runScript, retrieveScript, downloadScript;   // no retrieve script: no retrieve loop
        juce::String doneWord, runningWord;
        juce::StringArray failedWords;
        int runTimeoutMs = 1200000;
        int progressPeriodMs = 1000;
        int queueGiveUpSeconds = 301;
        juce::String queueTimeoutStatus { "WaitingTimeout" };
        juce::String uploadingStatus, runningStatus;   // untranslated keys
        juce::String noValueText, noValueStatus, exceptionStatus;
        juce::String runLogName, retrieveLogName, logName;
        juce::String downloadNoStreamText { "Failed to download calibration data from the Cloud." };
        // The legacy run: a run request without a reply is a failure.
        juce::String runExceptionText;
        // The names of which at least one must come out of the archive.
        juce::StringArray resultNames;
        juce::String resultMissingStatus;   // reported when none did (may be empty)
        // Taken from the archive too when there, but no result on their own
        // (the units' response curves, a woofer extension's main's result).
        juce::StringArray alsoTaken;
        // Reads the extracted result as the import will: why it cannot be
        // applied, empty when it can. Asked before the run reports completion.
        std::function<juce::String()> checkResult;
    };

    // Tests shorten the waits (5 s queue steps, 10 s retrieve passes) and the
    // long time-outs (upload, run, download).
    struct Timing
    {
        double waitScale = 1.0;
        double longTimeoutScale = 1.0;
    };

    static Flavour tuneFit2();
    static Flavour lowReach();
    static Flavour legacy();

    static constexpr int kMaxRetrievePasses = 360;   // an hour of asking every 10 s

    CloudCalibrationRun (CloudCalibrationJob& job, Flavour flavour);
    CloudCalibrationRun (CloudCalibrationJob& job, Flavour flavour, Timing timing);

    // Reads the mirrored progress file into the window (on the timer's thread).
    using Reader = std::function<void (JobProgress&)>;
    OptimisationOutcome run (JobProgress& progress, const Reader& reader);

private:
    OptimisationOutcome runSteps (JobProgress& progress, const Reader& reader);
    OptimisationOutcome failed (const juce::String& text, bool writeErrorFile = true);
    OptimisationOutcome end (OptimisationOutcome outcome);
    OptimisationOutcome cancelled();
    bool stopped (JobProgress& progress) const;
    juce::String address (const juce::String& script) const;
    int longTimeout (int ms) const;
    bool known (const juce::String& word) const;
    juce::String retrieve (JobProgress& progress);
    OptimisationOutcome download (JobProgress& progress, const juce::String& word);
    OptimisationOutcome extract (JobProgress& progress);
    void dropTaken();

    CloudCalibrationJob& job;
    Flavour flavour;
    Timing timing;
    bool mirrored = false;
    bool sessionToEnd = true;             // false once the queue gave up before the session started
    JobProgress* current = nullptr;       // the run's progress while `run` is on
    juce::StringArray taken;              // result files this run put into the work folder
};
