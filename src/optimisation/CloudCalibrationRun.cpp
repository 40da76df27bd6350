/*
 * Drives one CloudCalibrationJob from the first server check to unpacked results: queue, upload,
 * run request, download, extraction. A Flavour supplies the scripts, words and texts, so the steps
 * are the same for each kind. The word the server gives after the run decides what follows: the
 * done word fetches the archive, a failed word fetches the server's error text, and anything else
 * fails the run. Each step returns an outcome, and all outcomes pass through end, which settles a
 * late Cancel, removes files that must not stay and ends the session. The members taken and
 * mirrored record which files that clean-up concerns.
 */
#include "CloudCalibrationRun.h"

#include "CloudResultArchive.h"
#include "calibration/CalibrationFileOps.h"
#include "outside/OutsideFile.h"
#include "outside/OutsideText.h"

namespace
{
constexpr int kQueueStepSeconds = 5;
constexpr int kTurnTimeoutMs = 10000;
constexpr int kPlaceTimeoutMs = 5000;
constexpr int kRetrieveTimeoutMs = 5000;
constexpr int kTransferTimeoutMs = 300000;
// 65536 bytes, the most that is accepted of an error text sent by the server.
constexpr juce::int64 kMaxErrorTextBytes = 64 * 1024;

const char* const kExtractionText = "An error occurred while extracting calibration data to your computer.";
const char* const kUnusableText = "No result of the optimiser could be applied to the loudspeakers.";
} // namespace

// Fields not assigned here keep the defaults of Flavour. The status texts are translated when the
// flavour is built, so a later change of language does not reach them.
CloudCalibrationRun::Flavour CloudCalibrationRun::tuneFit2()
{
    Flavour f;
    f.runScript = "tunefitv2Run.php";
    // With a retrieve script, a lost reply to the run request leads to polling for the result
    // instead of ending the run.
    f.retrieveScript = "tunefitv2Retrieve.php";
    f.downloadScript = "tunefitDownload.php";
    f.doneWord = "TunefitDone";
    f.runningWord = "TunefitRunning";
    // Each of these words means that the server has an error text to fetch. A word that is neither
    // here nor the done word counts as no usable answer.
    f.failedWords = { "PreCalibrationFailed", "TunefitFailed", "TunefitCrashed" };
    f.uploadingStatus = TRANS ("Uploading measurement data to the Varkelo Cloud...");
    f.runningStatus = TRANS ("TuneFit is running in the Varkelo Cloud...");
    f.noValueText = "There is no ToDownload.zip nor error.txt in server after TuneFit.";
    f.noValueStatus = "TunefitRunNoValue";
    f.exceptionStatus = "TunefitRunException";
    f.runLogName = "CloudTunefit.RunCloudTuneFit()";
    f.retrieveLogName = "CloudTuneFit2.RetrieveCalibration()";
    f.logName = "CloudTunefit";
    f.resultNames = { "tornx.json" };
    f.resultMissingStatus = "ToRNXJsonMissing";
    return f;
}

// resultNames is left to the default or to the caller; extract accepts an archive only if it holds
// one of those names.
CloudCalibrationRun::Flavour CloudCalibrationRun::lowReach()
{
    Flavour f;
    f.runScript = "lowreachrun.php";
    f.retrieveScript = "lowreachRetrieve.php";
    f.downloadScript = "lowreachDownload.php";
    f.doneWord = "LowreachDone";
    f.runningWord = "LowreachRunning";
    f.failedWords = { "PreCalibrationFailed", "LowreachFailed", "LowreachCrashed" };
    // 900000 ms is 15 minutes for the one request that waits for the whole calculation.
    f.runTimeoutMs = 900000;
    f.progressPeriodMs = 2000;
    f.uploadingStatus = TRANS ("Uploading measurement data to Varkelo Cloud...");
    f.runningStatus = TRANS ("LowReach is running in the Varkelo Cloud...");
    f.noValueText = "There is no ToDownload.zip nor error.txt in server after Lowreach.";
    f.noValueStatus = "LowreachRunNoValue";
    f.exceptionStatus = "LowreachRunException";
    f.runLogName = "CloudLowReach.RunCloudLowReach()";
    f.retrieveLogName = "CloudLowReach.RetrieveCalibration()";
    f.logName = "CloudLowReach";
    f.downloadNoStreamText = "Exception occurred calling lowreachDownload function!";
    return f;
}

// Sets a text for a lost run request, so in that case the run fails at once with this text and
// does not poll.
CloudCalibrationRun::Flavour CloudCalibrationRun::legacy()
{
    Flavour f;
    f.runScript = "tunefitrun.php";
    f.downloadScript = "tunefitDownload.php";
    f.doneWord = "TunefitDone";
    f.failedWords = { "PreCalibrationFailed", "TunefitFailed", "TunefitCrashed" };
    f.progressPeriodMs = 2000;
    // The count grows in steps of 5: round 100 reaches 500 and still asks the server, round 101
    // reaches 505 and gives up. That makes 100 questions and about 500 seconds of waiting.
    f.queueGiveUpSeconds = 501;
    f.queueTimeoutStatus = "QueueTimeout";
    f.uploadingStatus = TRANS ("Uploading measurement data to the Varkelo Cloud...");
    f.runningStatus = TRANS ("TuneFit is running in the Varkelo Cloud...");
    f.noValueText = "There is no ToDownload.zip nor error.txt in server after TuneFit.";
    f.noValueStatus = "TunefitRunNoValue";
    f.exceptionStatus = "TunefitRunException";
    f.runLogName = "CloudTunefit.RunCloudTuneFit()";
    f.logName = "CloudTunefit";
    f.runExceptionText = "Exception occurred calling RunTunefit function!";
    return f;
}

CloudCalibrationRun::CloudCalibrationRun (CloudCalibrationJob& j, Flavour f) : CloudCalibrationRun (j, std::move (f), Timing())
{
}

// The job is held by reference and must outlive this object.
CloudCalibrationRun::CloudCalibrationRun (CloudCalibrationJob& j, Flavour f, Timing t)
    : job (j), flavour (std::move (f)), timing (t)
{
}

// A stop can come from the progress window or through the abort used for HTTP requests. The abort
// is read directly, so this stays true after ignoreCancel().
bool CloudCalibrationRun::stopped (JobProgress& progress) const
{
    return progress.stopRequested() || (job.context.cancel != nullptr && job.context.cancel->aborted());
}

juce::String CloudCalibrationRun::address (const juce::String& script) const { return job.cloud.calibrationRoot + script; }

// At least 1 ms: 300000 with a scale of 0.000001 would round to 0. These timeouts go to the
// transport as they are, without cloud.scaled.
int CloudCalibrationRun::longTimeout (int ms) const
{
    return juce::jmax (1, (int) std::lround (ms * timing.longTimeoutScale));
}

// True when the server has a file to fetch for this word, either the archive or the error text.
bool CloudCalibrationRun::known (const juce::String& word) const
{
    return word == flavour.doneWord || flavour.failedWords.contains (word);
}

// The file gets the whole text, the outcome only its first line: "Disk full\r\nDetails" is shown
// as "Disk full". Callers pass false when the error file has been written already, so that it is
// not replaced.
OptimisationOutcome CloudCalibrationRun::failed (const juce::String& text, bool writeErrorFile)
{
    if (writeErrorFile)
        job.CreateErrorTXT (text);
    return { OptimisationOutcome::Kind::failed, text.upToFirstOccurrenceOf ("\n", false, false).trimCharactersAtEnd ("\r") };
}

// Failures are checked for a Cancel too, since a stopped request looks like a failed one.
// handOver() is asked only when no stop has been seen, and a refusal turns even finished results
// into a cancel. This has to be settled first, because the clean-up below depends on the final
// outcome.
OptimisationOutcome CloudCalibrationRun::end (OptimisationOutcome outcome)
{
    // A Cancel is honoured at every step up to the hand-over of results,
    // whatever the step found meanwhile; from the hand-over on the window
    // takes no Cancel (one decision, so a Cancel taken is never ignored).
    if (outcome.kind != OptimisationOutcome::Kind::cancelled && current != nullptr
        && (stopped (*current) || ! current->handOver()))
        outcome = cancelled();
    if (outcome.kind == OptimisationOutcome::Kind::cancelled)
    {
        // Results taken by a cancelled run are no results, whichever step saw the stop.
        dropTaken();
        if (job.sessionId.isEmpty())
            sessionToEnd = false;   // the service never gave the session an id: nothing to report or end
        else
        {
            // The cancel abort has been used: the reports go out on their own.
            job.ignoreCancel();
            // The mirror has to be quiet before the progress file may be deleted below, or a late
            // poll could write it again.
            job.stopProgressTimer();
            // serverBusy is still set only while the run waits for its turn, so it tells a Cancel
            // in the queue from one during the calibration.
            job.UpdateProgressStatusInDB (job.serverBusy ? "WaitingCanceled" : "CalCanceled");
        }
    }
    // A progress document mirrored under a result's name is no result.
    if (mirrored && outcome.kind != OptimisationOutcome::Kind::results && flavour.resultNames.contains (job.progressJson.getFileName()))
        job.progressJson.deleteFile();
    // Comes after the status report, which still concerns a live session. Successful runs end here
    // too, and this is where their keep-alive timer stops.
    if (sessionToEnd)
        job.FinalizingTasks();
    return outcome;
}

OptimisationOutcome CloudCalibrationRun::cancelled() { return { OptimisationOutcome::Kind::cancelled, {} }; }

// Clearing the list makes a second call harmless: a step may drop the files itself before end does
// so again.
void CloudCalibrationRun::dropTaken()
{
    for (const auto& name : taken)
        job.dspFolder.getChildFile (name).deleteFile();
    taken.clear();
}

OptimisationOutcome CloudCalibrationRun::run (JobProgress& progress, const Reader& reader)
{
    // end needs the progress object to ask for a stop and for the hand-over. The pointer is
    // cleared afterwards because the object belongs to the caller.
    current = &progress;
    const auto outcome = end (runSteps (progress, reader));
    current = nullptr;
    juce::Logger::writeToLog ("The cloud optimisation has ended: "
                              + juce::String (outcome.kind == OptimisationOutcome::Kind::results     ? "results"
                                              : outcome.kind == OptimisationOutcome::Kind::cancelled ? "cancelled"
                                                                                                     : "failed"));
    return outcome;
}

// After each request that can block, the stop is tested before the reply is judged; otherwise a
// Cancel would be taken for a network error. The bar moves to 0.2 when ready for upload, then 0.4,
// 0.6 and 0.8 after upload, run and download, and to 1.0 only with results.
OptimisationOutcome CloudCalibrationRun::runSteps (JobProgress& progress, const Reader& reader)
{
    progress.setProgress (0.0);
    progress.setStatusMessage (TRANS ("Initializing tasks..."));
    if (stopped (progress))
        return cancelled();
    const auto init = job.InitializingTasks();
    if (stopped (progress))
        return cancelled();
    // The job has written the error file itself, here and in TasksBeforeUpload, hence the false.
    if (init != "InitTasksOK")
        return failed (init, false);

    if (job.serverBusy)
    {
        progress.setStatusMessage (TRANS ("Cloud server is busy, please wait..."));
        while (job.serverBusy)
        {
            // Counted before the question, so the limit is tested first and a run that gives up
            // does not ask again.
            job.waitedSeconds += kQueueStepSeconds;
            if (job.waitedSeconds >= flavour.queueGiveUpSeconds)
            {
                job.DeleteWaitingNumber (job.waitingNumber);
                job.UpdateProgressStatusInDB (flavour.queueTimeoutStatus);
                job.waitingTimedOut = true;
                // The server session was never started: nothing to end.
                sessionToEnd = false;
                return failed ("Waiting time is up but Cloud is still busy. Please try to calibrate a few minutes later!");
            }
            // Only "YES" ends the wait. A lost or unknown reply is treated like another round of
            // waiting, so a short network failure does not cost the place in the queue.
            const auto turn = job.get ("qisitmyturn.php", { { "waiting_number", job.waitingNumber } }, kTurnTimeoutMs, true);
            if (turn.answered() && turn.body == "YES")
                job.serverBusy = false;
            else if (turn.answered() && turn.body == "NotYet")
            {
                const auto place = job.get ("qplaceinlist.php", { { "waiting_number", job.waitingNumber } }, kPlaceTimeoutMs, true);
                // At most 32 characters are kept for the status line. If this request fails, the
                // previous place stays on display.
                if (place.answered())
                    job.placeInQueue = place.body.substring (0, 32);
            }
            if (stopped (progress))
                return cancelled();
            if (! job.serverBusy)
                break;
            // False means the wait was broken off by a stop. Unscaled, the wait is 5 * 1000 = 5000
            // ms.
            if (! progress.wait ((int) std::lround (kQueueStepSeconds * 1000 * timing.waitScale)))
                return cancelled();
            progress.setStatusMessage (TRANS ("Your place in queue: ") + job.placeInQueue);
        }
    }

    progress.setStatusMessage (TRANS ("Getting ready for upload..."));
    const auto before = job.TasksBeforeUpload();
    if (stopped (progress))
        return cancelled();
    if (before != "TasksBeforeUploadOK")
        return failed (before, false);
    progress.setProgress (0.2);

    progress.setStatusMessage (flavour.uploadingStatus);
    {
        const auto script = address ("uploaduserdata.php");
        CloudClient::ExchangeAbort stop (job.cloud, job.cancelAbort());
        // Sent directly rather than through the job's post, because it carries a file and needs
        // the long timeout; the abort and the failure log are therefore handled here.
        const auto r = job.cloud.transport().postMultipart (
            HttpClient::exactUrl (script), { { "session_id", job.sessionId } },
            { { "file", job.uploadZip, "ToUpload.zip", "application/zip" } }, longTimeout (kTransferTimeoutMs), stop.get());
        if (stopped (progress))
            return cancelled();
        if (! r.answered())
        {
            CloudClient::logFailure (script, r, false);
            auto outcome = failed ("An exception occurred while uploading data to the cloud. Please check your Internet connection and try to calibrate again!");
            job.UpdateProgressStatusInDB ("UploadFailed");
            return outcome;
        }
        // Any reply but the exact word "success" is the server's own explanation. Up to 4096
        // characters go to the error file, the first line goes to the user, and the log gets a
        // form made for logging.
        if (r.body != "success")
        {
            auto outcome = failed (r.body.substring (0, 4096));
            job.UpdateProgressStatusInDB ("UploadFailed");
            juce::Logger::writeToLog ("In " + flavour.logName + ".UploadMeasurementData(), response from server: "
                                      + OutsideText::forLog (r.body));
            return outcome;
        }
        job.UpdateProgressStatusInDB ("Uploaded");
    }
    progress.setProgress (0.4);

    progress.setStatusMessage (flavour.runningStatus);
    // Set before the timer starts: from now on a progress file may lie under the name of a result,
    // and both end and extract have to know it.
    mirrored = true;
    // The task holds progress by reference and runs on the timer's thread, so the timer must be
    // stopped before this function returns. The stop right after the run request covers all paths
    // from here.
    job.startProgressTimer (flavour.progressPeriodMs, [reader, &progress] {
        if (reader != nullptr)
            reader (progress);
    });
    // Sent before the run request, because that one does not return until the server has finished
    // or the timeout is reached.
    job.UpdateProgressStatusInDB ("Calibrating...");
    juce::String word;
    {
        const auto script = address (flavour.runScript);
        CloudClient::ExchangeAbort stop (job.cloud, job.cancelAbort());
        const auto r = job.cloud.transport().get (
            HttpClient::exactUrl (HttpClient::withQuery (script, { { "session_id", job.sessionId } })),
            longTimeout (flavour.runTimeoutMs), stop.get());
        // Stopped before the reply is looked at, so that the mirror cannot write its file again
        // once extract has deleted it.
        job.stopProgressTimer();
        if (stopped (progress))
            return cancelled();
        if (r.answered())
        {
            word = r.body.trim();
            job.UpdateDuration();
            // Only the error text and the reports are made here. The word stays unknown, and the
            // test after the retrieve step turns it into a failure with the text just written.
            if (! known (word))
            {
                job.CreateErrorTXT (flavour.noValueText);
                job.UpdateProgressStatusInDB (flavour.noValueStatus);
                juce::Logger::writeToLog ("In " + flavour.runLogName + ", response from server: " + OutsideText::forLog (r.body));
            }
        }
        else if (flavour.runExceptionText.isNotEmpty())
        {
            CloudClient::logFailure (script, r, false);
            job.UpdateProgressStatusInDB (flavour.exceptionStatus);
            return failed (flavour.runExceptionText);
        }
        else
        {
            CloudClient::logFailure (script, r, false);
            job.UpdateProgressStatusInDB (flavour.exceptionStatus);
            // Not a word from the server but a marker that the connection was lost while the
            // calculation may still be going on; it leads to retrieve when the flavour has a
            // script for it.
            word = flavour.exceptionStatus;
        }
    }
    progress.setProgress (0.6);

    if (word == flavour.exceptionStatus && flavour.retrieveScript.isNotEmpty())
    {
        word = retrieve (progress);
        if (stopped (progress))
            return cancelled();
    }

    // Covers the word of the run request as well as that of retrieve, which returns an empty one
    // after giving up.
    if (! known (word))
    {
        // The reason is in "error.txt" already.
        const auto text = CalibrationFileOps::readTextFileLine (job.errorFile);
        return { OptimisationOutcome::Kind::failed, text };
    }
    return download (progress, word);
}

// Polls until the server gives a word other than the running word. An empty result means either a
// stop or giving up; the caller tells them apart with stopped(), and in the second case the error
// text is already written.
juce::String CloudCalibrationRun::retrieve (JobProgress& progress)
{
    job.retrieving = true;
    juce::String word;
    for (int pass = 0; job.retrieving; ++pass)
    {
        // Each full pass waits twice 5 seconds besides its request, so the limit bounds the total
        // time to about 10 seconds per pass plus the requests.
        if (pass >= kMaxRetrievePasses)
        {
            // Bounded: the user is not left waiting for ever.
            job.CreateErrorTXT ("Failed to download calibration data from the Cloud.");
            juce::Logger::writeToLog ("In " + flavour.retrieveLogName + ", no result after " + juce::String (pass) + " passes");
            job.retrieving = false;
            return {};
        }
        progress.setStatusMessage (TRANS ("Retrieving calibration data from the Cloud"));
        const auto r = job.get (flavour.retrieveScript, { { "session_id", job.sessionId } }, kRetrieveTimeoutMs, true);
        if (stopped (progress))
            return {};
        word = r.answered() ? r.body.trim() : juce::String();
        // The running word and a lost reply both lead to another pass. An unknown word ends the
        // polling too, with the error text written here.
        if (word.isNotEmpty() && word != flavour.runningWord)
        {
            job.UpdateDuration();
            if (! known (word))
            {
                job.CreateErrorTXT (flavour.noValueText);
                job.UpdateProgressStatusInDB (flavour.noValueStatus);
                juce::Logger::writeToLog ("In " + flavour.retrieveLogName + ", response from server: " + OutsideText::forLog (r.body));
            }
            job.retrieving = false;
            break;
        }
        // The pass is split in two so that the status line can show the state found by this poll
        // for the second half.
        const int half = (int) std::lround (5000 * timing.waitScale);
        if (! progress.wait (half))
            return {};
        progress.setStatusMessage (word == flavour.runningWord ? TRANS ("Retrieving calibration data from the Cloud...")
                                                               : TRANS ("Cannot connect to the cloud!"));
        if (! progress.wait (half))
            return {};
    }
    return word;
}

// Needs a word that known() accepts: the done word picks the archive, and any other is taken as a
// failure with an error text to fetch. Only the archive can lead to results.
OptimisationOutcome CloudCalibrationRun::download (JobProgress& progress, const juce::String& word)
{
    progress.setStatusMessage (TRANS ("Downloading calibration data from Varkelo Cloud..."));
    const bool archive = word == flavour.doneWord;
    const auto fileName = juce::String (archive ? "ToDownload.zip" : "error.txt");
    const auto script = address (flavour.downloadScript);
    const auto url = HttpClient::exactUrl (
        HttpClient::withQuery (script, { { "session_id", job.sessionId }, { "file_to_download", fileName } }));
    CloudClient::ExchangeAbort stop (job.cloud, job.cancelAbort());

    if (! archive)
    {
        // The server's text: taken whole or not at all.
        juce::TemporaryFile part (job.errorFile);
        const auto r = job.cloud.transport().download (url, longTimeout (kTransferTimeoutMs), part.getFile(), stop.get(),
                                                       kMaxErrorTextBytes);
        if (stopped (progress))
            return cancelled();
        // The status must be 200, or the page of a server error could pass for the error text. The
        // old error file is replaced only after a complete download; the outcome is a failure
        // either way, and only its text differs.
        if (r.answered() && r.status == 200 && part.getFile().existsAsFile() && part.overwriteTargetFileWithTemporary())
            return failed (CalibrationFileOps::readTextFileLine (job.errorFile), false);
        if (! r.answered())
            CloudClient::logFailure (script, r, false);
        const juce::String text = "Failed to download error.txt from the Cloud.";
        juce::Logger::writeToLog ("In " + flavour.logName + ".DownloadCalData(), " + text);
        return failed (text);
    }

    // Without this, an archive left by an earlier run could pass the existence test below.
    job.downloadZip.deleteFile();
    const auto r = job.cloud.transport().download (url, longTimeout (kTransferTimeoutMs), job.downloadZip, stop.get(),
                                                   CloudResultArchive::limits().maxArchiveBytes);
    if (stopped (progress))
        return cancelled();
    if (! r.opened)
    {
        CloudClient::logFailure (script, r, false);
        auto outcome = failed (flavour.downloadNoStreamText);
        job.UpdateProgressStatusInDB ("DownloadFailed");
        return outcome;
    }
    // The order of the tests matters: the file is opened as an archive only after a good reply has
    // put it there. A body that is no archive shows 0 entries and is refused. The ZipFile owns the
    // stream and is gone after this expression, so the file is closed again before extraction.
    const bool usable = r.answered() && r.status == 200 && job.downloadZip.existsAsFile()
                        && juce::ZipFile (OutsideFile::open (job.downloadZip).release(), true).getNumEntries() > 0;
    if (! usable)
    {
        const juce::String text = "Failed to download calibration data from the Cloud.";
        auto outcome = failed (text);
        job.UpdateProgressStatusInDB ("DownloadFailed");
        juce::Logger::writeToLog ("In " + flavour.logName + ".DownloadCalData(): " + text
                                  + (r.answered() ? juce::String() : " (" + r.cutText() + ")"));
        return outcome;
    }
    job.UpdateProgressStatusInDB ("Downloaded");
    if (stopped (progress))
        return cancelled();
    progress.setProgress (0.8);

    progress.setStatusMessage (TRANS ("Extracting files..."));
    auto outcome = extract (progress);
    if (outcome.kind == OptimisationOutcome::Kind::results)
        progress.setProgress (1.0);
    return outcome;
}

// Unpacks into the work folder and then decides whether the content counts: an error text
// outweighs results, at least one result name must be present, and the optional check must accept
// it. A refusal after unpacking removes the files taken.
OptimisationOutcome CloudCalibrationRun::extract (JobProgress& progress)
{
    // Only what comes out of the archive counts: the progress document
    // mirrored under the result's name goes first.
    if (mirrored && flavour.resultNames.contains (job.progressJson.getFileName()))
        job.progressJson.deleteFile();

    // Only what the run expects comes out: never the run's own request files.
    auto wanted = flavour.resultNames;
    wanted.addArray (flavour.alsoTaken);
    // The error file is asked for as well, because the server may put its failure text into the
    // archive.
    wanted.add (OptimisationOutcome::kErrorFile);
    juce::StringArray names;
    const auto result = CloudResultArchive::extract (job.downloadZip, job.dspFolder, wanted, names);
    if (result != CloudResultArchive::Outcome::extracted)
    {
        auto outcome = failed (kExtractionText);
        job.UpdateProgressStatusInDB ("UnzippingFailed");
        juce::Logger::writeToLog ("In " + flavour.logName + ".ExtractCalData(): UnzippingFailed ("
                                  + juce::String (result == CloudResultArchive::Outcome::refused    ? "refused"
                                                  : result == CloudResultArchive::Outcome::tooLarge ? "too large"
                                                  : result == CloudResultArchive::Outcome::failed   ? "not written"
                                                                                                    : "unreadable")
                                  + ")");
        return outcome;
    }
    taken = names;
    // The error file is kept out of the list, so dropTaken leaves it in place to be read and kept.
    taken.removeString (OptimisationOutcome::kErrorFile);
    // An archive with both "tornx.json" and the error file therefore fails: the result is deleted
    // and the first line of the error text is shown.
    if (names.contains (OptimisationOutcome::kErrorFile))
    {
        dropTaken();
        return failed (CalibrationFileOps::readTextFileLine (job.errorFile), false);
    }

    // Files from alsoTaken alone are not enough: they accompany a result but do not make one.
    bool holdsResult = false;
    for (const auto& n : names)
        holdsResult = holdsResult || flavour.resultNames.contains (n);
    if (! holdsResult)
    {
        dropTaken();   // nothing of a result-less archive stays
        auto outcome = failed (kExtractionText);
        if (flavour.resultMissingStatus.isNotEmpty())
            job.UpdateProgressStatusInDB (flavour.resultMissingStatus);
        juce::Logger::writeToLog ("In " + flavour.logName + ".ExtractCalData(): the archive holds no result");
        return outcome;
    }
    if (stopped (progress))
        return cancelled();   // end() drops what was taken
    // The check is optional and runs after the files are in place. An empty answer means the
    // result can be used; any other text is the reason, which goes only to the log.
    if (flavour.checkResult != nullptr)
        if (const auto why = flavour.checkResult(); why.isNotEmpty())
        {
            // Said now, not after the user agreed to save it.
            dropTaken();
            job.CreateErrorTXT (kUnusableText);
            if (flavour.resultMissingStatus.isNotEmpty())
                job.UpdateProgressStatusInDB (flavour.resultMissingStatus);
            juce::Logger::writeToLog ("In " + flavour.logName + ".ExtractCalData(): the result cannot be applied ("
                                      + OutsideText::forLog (why) + ")");
            // Built directly rather than through failed, because the user gets the translated text
            // while the error file holds the untranslated one.
            return { OptimisationOutcome::Kind::failed, TRANS (kUnusableText) };
        }
    // Sent before end asks for the hand-over, so a Cancel taken in between is still honoured and
    // then reports "CalCanceled" after this word.
    job.UpdateProgressStatusInDB ("Completed");
    return { OptimisationOutcome::Kind::results, {} };
}
