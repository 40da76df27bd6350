/*
 * Talks to the calibration service in small steps: each sends a script request, compares the reply
 * with expected words and returns either a fixed success word or a text for the user.
 * InitializingTasks must run first, because it fills in the session id, the machine fields and the
 * queue number that the later requests send. TasksBeforeUpload then starts the server session and
 * the keep-alive timer and builds the archive; FinalizingTasks stops the timers and ends the
 * session. Requests made by the steps follow the run's cancel, while those made by the timer tasks
 * follow timerAbort, so stopping the timers also cuts short their requests.
 */
#include "CloudCalibrationJob.h"

#include "controller/SettingsStore.h"
#include "outside/FolderListing.h"

#include <sys/utsname.h>

namespace
{
// Nominal values: exchange passes each through cloud.scaled before it reaches the transport.
// Requests whose reply decides how the run goes on get the longest time; reports and timer
// requests, whose loss is tolerated, get less.
constexpr int kStepTimeoutMs = 10000;
constexpr int kReportTimeoutMs = 5000;
constexpr int kSessionEndTimeoutMs = 3000;
constexpr int kKeepAliveTimeoutMs = 3000;
constexpr int kProgressTimeoutMs = 2000;

// A sign, a space or a line break makes this false: "12" passes, "-1" and "12 " do not.
bool digitsOnly (const juce::String& s) { return s.containsOnly ("0123456789"); }

// Writes the text whole: a reader never sees half of it.
bool replaceFile (const juce::File& file, const void* data, size_t size)
{
    // JUCE deletes the target when the size is 0, so an empty text removes the file rather than
    // leaving an empty one.
    return file.replaceWithData (data, size);
}
} // namespace

// The cloud reference is bound from the member context, not from the moved-from parameter, so
// context must stay declared before cloud in the class. The two parameters are kept as text
// because they are only sent as form fields.
CloudCalibrationJob::CloudCalibrationJob (Kind k, Context c, int p1, int p2)
    : kind (std::move (k)), context (std::move (c)), cloud (context.cloud), param1 (juce::String (p1)),
      param2 (juce::String (p2))
{
    dspFolder = context.workFolder;
    uploadZip = dspFolder.getChildFile ("ToUpload.zip");
    downloadZip = dspFolder.getChildFile ("ToDownload.zip");
    requestJson = dspFolder.getChildFile (kind.requestFile);
    errorFile = dspFolder.getChildFile ("error.txt");
    progressJson = dspFolder.getChildFile (kind.progressFile);
    calType = kind.calType;
}

CloudCalibrationJob::~CloudCalibrationJob()
{
    // The timer tasks capture this, so they must be over before the members go. Aborting first
    // makes a request in progress return early; otherwise stopAll would wait for it up to its
    // timeout.
    timerAbort.abort();
    timers.stopAll();
}

// Checked before an id is stored, since it then goes into every later request. "ab-12_C" passes;
// an empty id, one of 65 characters or one with a space or a slash does not.
bool CloudCalibrationJob::isPlainSessionId (const juce::String& id)
{
    return id.isNotEmpty() && id.length() <= 64
           && id.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_");
}

juce::String CloudCalibrationJob::computerKind() { return "linux"; }

// Gives for example "Linux 6.1.0", or plain "Linux" when uname fails, so the field is never empty.
juce::String CloudCalibrationJob::operatingSystemName()
{
    struct utsname u {};
    if (::uname (&u) == 0)
        return "Linux " + juce::String (u.release);
    return "Linux";
}

// The one place where the job's own requests meet the transport. The stop object joins the given
// abort with the client's own and must live until the exchange returns, because the transport only
// gets a pointer from it. A null abort is allowed and means that no cancel applies.
HttpResponse CloudCalibrationJob::exchange (const juce::String& script, const HttpFields& fields, int timeoutMs,
                                            bool logFailure, bool isPost, HttpAbort* abort)
{
    const auto address = cloud.calibrationRoot + script;
    CloudClient::ExchangeAbort stop (cloud, abort);
    auto& http = cloud.transport();
    HttpResponse r;
    if (isPost)
        r = http.postForm (HttpClient::exactUrl (address), fields, cloud.scaled (timeoutMs), stop.get());
    else
    {
        // The query is built in a copy so that a failure line logs the bare address without field
        // values. Two fields give "?session_id=ab-1&current_status=Waiting"; with no fields the
        // address stays as it is, without a question mark.
        juce::String withFields = address;
        const char* separator = "?";
        for (const auto& f : fields)
        {
            withFields << separator << HttpClient::percentEncode (f.first) << "=" << HttpClient::percentEncode (f.second);
            separator = "&";
        }
        r = http.get (HttpClient::exactUrl (withFields), cloud.scaled (timeoutMs), stop.get());
    }
    // An exchange the user stopped did not fail.
    if (logFailure && ! r.answered() && ! (abort != nullptr && abort->aborted()))
        CloudClient::logFailure (address, r, false);
    return r;
}

// cancelAbort() is asked anew for each request, so after ignoreCancel() the same call goes out
// without the run's abort.
HttpResponse CloudCalibrationJob::get (const juce::String& script, const HttpFields& fields, int timeoutMs, bool logFailure)
{
    return exchange (script, fields, timeoutMs, logFailure, false, cancelAbort());
}

HttpResponse CloudCalibrationJob::post (const juce::String& script, const HttpFields& fields, int timeoutMs, bool logFailure)
{
    return exchange (script, fields, timeoutMs, logFailure, true, cancelAbort());
}

juce::String CloudCalibrationJob::serverText (const char* text) const
{
    return kind.translateServerTexts ? TRANS (text) : juce::String (text);
}

// Hands the text back so that a step can write the file and return in one statement. After a
// Cancel the text is still returned though no file is written; the run tests for the stop before
// it looks at the text.
juce::String CloudCalibrationJob::errorExit (const juce::String& text)
{
    CreateErrorTXT (text);
    return text;
}

// The order matters: reachability, server load, user, machine, session record, queue number.
// sessionId stays empty until the record is accepted, and a cancelled run uses that to know there
// is nothing to report or end on the server.
juce::String CloudCalibrationJob::InitializingTasks()
{
    if (! cloud.pingCloudServer (cancelAbort()))
        return errorExit (serverText ("Could not communicate with the cloud server!"));

    const auto statusReply = get ("qserverstatus.php", {}, kStepTimeoutMs, true);
    const auto countReply = get ("qnumberofrequests.php", {}, kStepTimeoutMs, true);
    // "NoResponse" is neither a number nor one of the accepted words, so a lost reply and an
    // unexpected one end in the same error below.
    const auto status = statusReply.answered() ? statusReply.body : juce::String ("NoResponse");
    const auto count = countReply.answered() ? countReply.body : juce::String ("NoResponse");
    if ((count != "FULL" && ! digitsOnly (count)) || (status != "FREE" && status != "BUSY"))
        return errorExit (serverText ("Failed to get Cloud server status. Please check your Internet connection and try to calibrate again!"));
    // "FULL" is a valid answer although it is no number, which is why the test above lets it
    // through. The run ends here before any session record is made.
    if (count == "FULL")
        return errorExit (serverText ("Currently Cloud server is full of requests, please try to calibrate a few minutes later!"));
    // Only an idle server with an empty queue is used at once. "FREE" with "0" goes straight on;
    // "FREE" with "3" or "BUSY" with "0" takes a queue number further down.
    if (! (status == "FREE" && count == "0"))
        serverBusy = true;

    auto who = cloud.identity();
    if (who.userName.isEmpty() || who.userId.isEmpty())
    {
        // The anonymous user's registration follows Cancel as the probes do
        // (also while it waits behind the start-up's refresh).
        if (cancelAbort() != nullptr && cancelAbort()->aborted())
            return errorExit (serverText ("Could not communicate with the cloud server!"));
        cloud.initializeUserInfo (cancelAbort());
        // A registration the user stopped did not fail: the run ends as a
        // cancel, and nothing of it is logged as missing.
        if (cancelAbort() != nullptr && cancelAbort()->aborted())
            return errorExit (serverText ("Could not communicate with the cloud server!"));
        // The identity held here is a copy from before the registration. Without reading it again,
        // a newly registered user would still look empty to the next test.
        who = cloud.identity();
    }
    if (who.userName.isEmpty() || who.userId.isEmpty())
    {
        // Which one is missing, never the value of the other.
        juce::Logger::writeToLog ("Username or user ID is empty. User name: "
                                  + juce::String (who.userName.isEmpty() ? "(empty)" : "(given)") + ", User ID: "
                                  + juce::String (who.userId.isEmpty() ? "(empty)" : "(given)"));
        return errorExit ("Username or user ID is empty. Please restart RNX and try to calibrate again!");
    }

    computer = computerKind();
    if (kind.osNameAndReport)
        osName = operatingSystemName();

    // The location is optional: a failed lookup leaves "NotDetected" and the run goes on. A
    // successful reply without a country sends an empty location.
    location = "NotDetected";
    if (const auto reply = cloud.geoLocation (cancelAbort()); reply.isObject() && reply["status"].toString() == "success")
        location = reply.hasProperty ("country") ? reply["country"].toString() : juce::String();

    if (kind.osNameAndReport)
        sendKavro = context.reportRequested ? "yes" : "no";

    const auto mac = findMacAddress();
    if (mac == "NoMacAddress")
        return errorExit ("User mac address could not be detected.");
    macAddress = mac;

    HttpFields record { { "user_id", who.userId }, { "mac_address", macAddress }, { "computer", computer },
                        { "rnx_version", context.applicationVersion }, { "cloud_version", kCloudVersion },
                        { "location", location }, { "param1", param1 }, { "param2", param2 }, { "cal_type", calType } };
    // Kinds without these two fields leave them out of the request altogether; TasksBeforeUpload
    // follows the same rule.
    if (kind.osNameAndReport)
    {
        record.push_back ({ "send_kavro", sendKavro });
        record.push_back ({ "os_name", osName });
    }
    const auto upsert = post ("DbUpsertMachineAndCloudSession.php", record, kStepTimeoutMs, true);
    const auto reply = upsert.answered() ? upsert.body : juce::String ("empty");
    const auto id = reply.replace ("sessionid:", "");
    if (! reply.contains ("sessionid:") || ! isPlainSessionId (id))
    {
        if (reply.contains ("sessionid:"))
            juce::Logger::writeToLog ("In " + kind.logName + ".InitializingTasks(), the session id from the Cloud is not a plain word; it was not used.");
        return errorExit ("An error occurred during database upsert in the Cloud.");
    }
    // Stored only after the check, and before the queue number is asked for, because that request
    // and the status reports send it.
    sessionId = id;

    if (serverBusy)
    {
        const auto numberReply = get ("qgetwaitingnumber.php", { { "session_id", sessionId } }, kStepTimeoutMs, true);
        // "0" doubles as the failure value: a lost reply, a reply that is no number, one of 19
        // digits or a plain "0" all end the run below. The number stays text and is sent back as
        // received.
        juce::String number = "0";
        if (numberReply.answered() && digitsOnly (numberReply.body) && numberReply.body.length() <= 18)
            number = numberReply.body;
        if (number == "0")
        {
            const auto text = juce::String ("An error occurred while getting waiting number from the Cloud, please try to calibrate again!");
            CreateErrorTXT (text);
            if (kind.queueStatusWords)
                UpdateProgressStatusInDB ("WaitingFailed");
            return text;
        }
        // Any value but "0" also tells TasksBeforeUpload that a place in the queue has to be given
        // up.
        waitingNumber = number;
        if (kind.queueStatusWords)
            UpdateProgressStatusInDB ("Waiting");
    }
    return "InitTasksOK";
}

// A stored address wins, so the computer keeps the same identity even if the system later lists
// its adapters in another order.
juce::String CloudCalibrationJob::findMacAddress()
{
    const juce::String stored = context.settings.get (kMacAddressSetting);
    if (stored.isNotEmpty())
        return stored;
    const auto addresses = context.hardwareAddresses != nullptr ? context.hardwareAddresses() : juce::Array<juce::MACAddress>();
    for (const auto& a : addresses)
        if (! a.isNull())
        {
            // Written without separators and in capitals, for example "001A2B3C4D5E". The text is
            // returned directly rather than read back, since storeSetting may store it later on
            // another thread.
            const auto text = a.toString ({}).toUpperCase();
            if (context.storeSetting != nullptr)
                context.storeSetting (kMacAddressSetting, text);
            else
                context.settings.set (kMacAddressSetting, text);
            return text;
        }
    juce::Logger::writeToLog ("In " + kind.logName + ".GetMACAddress(), NoMacAddress");
    // This marker is not stored, so the next run looks at the hardware again.
    return "NoMacAddress";
}

// Needs the fields filled in by InitializingTasks and, on a busy server, the run's turn in the
// queue. The archive comes last, so its outcome can be reported under a session the server has
// accepted.
juce::String CloudCalibrationJob::TasksBeforeUpload()
{
    // Asked again rather than kept from the first step, because the login may have changed during
    // a wait in the queue.
    const auto who = cloud.identity();
    HttpFields fields { { "session_id", sessionId }, { "mac_address", macAddress }, { "computer", computer },
                        { "location", location }, { "param1", param1 }, { "param2", param2 },
                        { "user_id", who.userId }, { "login_status", who.loginStatus }, { "login_id", who.loginId },
                        { "user_name", who.userName } };
    if (kind.osNameAndReport)
    {
        fields.push_back ({ "send_kavro", sendKavro });
        fields.push_back ({ "os_name", osName });
    }
    if (kind.versionsInSessionStart)
    {
        fields.push_back ({ "rnx_version", context.applicationVersion });
        fields.push_back ({ "cloud_version", kCloudVersion });
    }
    fields.push_back ({ "cal_type", calType });
    const auto start = post ("sessionstart.php", fields, kStepTimeoutMs, true);
    const auto echoed = start.answered() ? start.body : juce::String ("empty");
    // The server accepts the session by echoing its id exactly; a lost reply or any other text
    // ends the run before a timer is started.
    if (echoed != sessionId)
        return errorExit ("Invalid session ID found in the Cloud. Please try to calibrate again!");

    // Keeps the session alive until FinalizingTasks or the destructor stops the timers. The task
    // reads sessionId on its own thread, so the id must not change from here on. A period of 20000
    // ms with a scale of 0.01 becomes 200 ms.
    timers.start (2, (int) std::lround (kind.keepAliveMs * context.intervalScale), [this] { KeepAliveSession(); });

    // The place is given up only once the session has been accepted.
    if (waitingNumber != "0")
        DeleteWaitingNumber (waitingNumber);

    const auto folder = get ("createfolder.php", { { "session_id", sessionId } }, kStepTimeoutMs, true);
    UpdateProgressStatusInDB (folder.answered() ? "FolderCreated" : "CreatingFolderFailed");
    if (! folder.answered() || folder.body != "1")
        return errorExit ("Could not create working folder for user in the Cloud. Please try to calibrate again!");

    const auto zipped = zipMeasurements();
    if (zipped != "DataZipped")
        return errorExit (zipped);
    return "TasksBeforeUploadOK";
}

juce::String CloudCalibrationJob::zipMeasurements()
{
    // Removed first, so that a failure further down cannot leave the archive of an earlier
    // measurement to be uploaded.
    uploadZip.deleteFile();
    // Listed by raw names (sorted by them): a recording whose name is not
    // text is not one the measurement wrote, and stays out.
    auto recordings = FolderListing::of (dspFolder).named (dspFolder, FolderListing::Kind::file, "*.wav");
    const bool haveRequest = requestJson.existsAsFile();
    // Three cases: neither input nor recordings gives "AllMeasDataMissing", recordings alone give
    // the kind's own word, and the input alone gives "WavMissing". An empty word means both are
    // there.
    juce::String missing;
    if (! haveRequest)
        missing = recordings.isEmpty() ? "AllMeasDataMissing" : kind.requestMissingStatus;
    else if (recordings.isEmpty())
        missing = "WavMissing";
    if (missing.isNotEmpty())
    {
        UpdateProgressStatusInDB (missing);
        const juce::String text = "Part of measurement data is missing. Please measure the KVO system again!";
        juce::Logger::writeToLog ("In " + kind.logName + ".CopyAndZipMeasData(), " + text);
        return text;
    }

    juce::ZipFile::Builder builder;
    // Level 0 stores the files uncompressed. The builder reads them only in writeToStream, so they
    // must stay in place until then.
    for (const auto& f : recordings)
        builder.addFile (f, 0, "DSP_Cloud/" + f.getFileName());
    builder.addFile (requestJson, 0, "DSP_Cloud/" + requestJson.getFileName());
    // Written beside the archive and put in place whole.
    juce::TemporaryFile temporary (uploadZip);
    bool written = false;
    {
        juce::FileOutputStream out (temporary.getFile(), 16384);
        written = out.openedOk() && builder.writeToStream (out, nullptr);
        // Flushing before the status is read brings out errors still hidden in the 16384-byte
        // buffer, such as a full disk. The stream closes with this block, before the temporary
        // file is moved over the target.
        out.flush();
        written = written && ! out.getStatus().failed();
    }
    if (! written || ! temporary.overwriteTargetFileWithTemporary() || ! uploadZip.existsAsFile())
    {
        UpdateProgressStatusInDB ("CopyZipFailed");
        const juce::String text = "Failed to copy/compress measurement data.";
        juce::Logger::writeToLog ("In " + kind.logName + ".CopyAndZipMeasData(), " + text);
        return text;
    }
    UpdateProgressStatusInDB ("DataZipped");
    return "DataZipped";
}

// A lost report changes nothing: the reply is ignored and the failure is not logged. It follows
// the run's cancel, so a report about the cancel itself needs ignoreCancel() first.
void CloudCalibrationJob::UpdateProgressStatusInDB (const juce::String& status)
{
    get ("DbUpdateStatus.php", { { "session_id", sessionId }, { "current_status", status } }, kReportTimeoutMs, false);
}

void CloudCalibrationJob::DeleteWaitingNumber (const juce::String& number)
{
    // The waiting time is the queue loop's own count, not a clock: it is 5 when the first question
    // is already answered with "YES".
    get ("qdeletewaitingnumber.php",
         { { "waiting_number", number }, { "session_id", sessionId }, { "waiting_time", juce::String (waitedSeconds) } },
         kReportTimeoutMs, false);
}

void CloudCalibrationJob::UpdateDuration()
{
    get (kind.durationScript, { { "session_id", sessionId } }, kReportTimeoutMs, false);
}

// The timers stop first, so no keep-alive can reach the server after the session has ended. In a
// cancelled run ignoreCancel() must come before this, or the last request would follow the used
// abort.
void CloudCalibrationJob::FinalizingTasks()
{
    timerAbort.abort();
    timers.stopAll();
    get ("sessiondestroy.php", { { "session_id", sessionId } }, kSessionEndTimeoutMs, false);
}

// Tests context.cancel directly rather than cancelAbort(), so ignoreCancel() does not bring the
// error file back.
void CloudCalibrationJob::CreateErrorTXT (const juce::String& text)
{
    // After Cancel a step's failure is the cancel's doing: the user is told
    // the run was aborted, and no "error.txt" says otherwise.
    if (context.cancel != nullptr && context.cancel->aborted())
        return;
    // With the old file gone first, a failed write leaves no text of an earlier run behind.
    errorFile.deleteFile();
    replaceFile (errorFile, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

// afterMirror runs on the timer's thread after each attempt, also when the download failed and the
// file is unchanged. Whatever it refers to must live until the timer is stopped.
void CloudCalibrationJob::startProgressTimer (int periodMs, std::function<void()> afterMirror)
{
    timers.start (1, (int) std::lround (periodMs * context.intervalScale), [this, afterMirror] {
        DownloadProgress();
        if (afterMirror != nullptr)
            afterMirror();
    });
}

void CloudCalibrationJob::stopProgressTimer() { timers.stop (1); }

// Uses timerAbort, not the run's cancel, so the session stays alive while a cancelled run sends
// its last reports.
void CloudCalibrationJob::KeepAliveSession()
{
    exchange ("keepalive_sess.php", { { "session_id", sessionId } }, kKeepAliveTimeoutMs, false, false, &timerAbort);
}

void CloudCalibrationJob::DownloadProgress()
{
    const auto r = exchange (kind.progressScript, { { "session_id", sessionId } }, kProgressTimeoutMs, false, false,
                             &timerAbort);
    // A failed poll keeps the last copy, so a reader still finds the previous progress.
    if (r.answered())
        replaceFile (progressJson, r.body.toRawUTF8(), r.body.getNumBytesAsUTF8());
}
