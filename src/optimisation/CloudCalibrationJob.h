#pragma once

#include "CloudJobTimers.h"
#include "cloud/CloudClient.h"

#include <atomic>
#include <functional>

// One cloud calibration job against the maker's calibration service: the
// server status check, the session record, the queue number, the session
// start, the server work folder, the measurement archive, status reports, the
// queue-place removal, the end-of-run report and the session end. While the
// job runs it keeps the session alive and mirrors the server's progress file
// into the work folder, on a thread of its own (CloudJobTimers).
//
// The three kinds (TuneFit 2, the legacy TuneFit, LowReach) are one design:
// CloudTuneFit2, CloudTunefit and CloudLowReach only fill in a `Kind`.
//
// Every request goes to the calibration service root and follows the job's
// cancel abort and the cloud client's stopAll, so Cancel or the quit stops an
// exchange in progress. Field values are percent-encoded and never logged; a
// request without a reply logs its address without fields. The session id the
// service hands out is used only when it is a plain word.
//
// Threads: the steps run on the run's worker; the timer tasks read only
// what the steps wrote before they started them.
class CloudCalibrationJob
{
public:
    struct Kind
    {
        juce::String calType;              // "cal_type"
        juce::String requestFile;          // the optimiser's input, packed last into the archive
        juce::String progressFile;         // mirrored from the service while the run request waits
        juce::String progressScript;
        juce::String durationScript;       // the end-of-run report
        juce::String requestMissingStatus; // recordings but no input file
        juce::String logName;              // "CloudTunefit" or "CloudLowReach" in log lines
        bool osNameAndReport = false;      // "os_name" and "send_kavro" are sent
        bool versionsInSessionStart = true;
        bool queueStatusWords = true;      // "Waiting" and "WaitingFailed"
        bool translateServerTexts = false; // the reachability, full and status texts
        int keepAliveMs = 20000;
    };

    // What the job needs of the application.
    struct Context
    {
        Context (CloudClient& c, SettingsStore& s, juce::File work, juce::String version)
            : cloud (c), settings (s), workFolder (std::move (work)), applicationVersion (std::move (version))
        {
        }

        CloudClient& cloud;
        SettingsStore& settings;
        juce::File workFolder;
        juce::String applicationVersion;    // "rnx_version"
        bool reportRequested = false;       // the room-acoustics report
        HttpAbort* cancel = nullptr;        // Cancel of the run
        // This computer's hardware addresses in the order the system lists them.
        std::function<juce::Array<juce::MACAddress>()> hardwareAddresses = [] { return juce::MACAddress::getAllAddresses(); };
        double intervalScale = 1.0;         // the timers' periods (tests shorten them)
        // Stores a setting the job found (the MAC address); empty: at once.
        // The application hands it to the message thread, where settings change.
        std::function<void (const juce::String& key, const juce::String& value)> storeSetting;
    };

    static constexpr const char* kMacAddressSetting = "MacAddress";
    static constexpr const char* kCloudVersion = "1.2";

    CloudCalibrationJob (Kind kind, Context context, int param1, int param2);
    virtual ~CloudCalibrationJob();

    // Job step 1: "InitTasksOK" or the user-facing error text (also in "error.txt").
    juce::String InitializingTasks();
    // Job step 2: "TasksBeforeUploadOK" or the user-facing error text.
    juce::String TasksBeforeUpload();
    void UpdateProgressStatusInDB (const juce::String& status);
    void DeleteWaitingNumber (const juce::String& number);
    void UpdateDuration();
    // Stops both timers (waiting for a task in progress) and ends the session.
    void FinalizingTasks();
    void CreateErrorTXT (const juce::String& text);

    // Timer 1: the progress mirror every `periodMs`, then `afterMirror`.
    void startProgressTimer (int periodMs, std::function<void()> afterMirror);
    void stopProgressTimer();
    void KeepAliveSession();
    void DownloadProgress();

    // After Cancel: the cancel reports are sent even though the run's abort
    // has been used; they still follow the client's stopAll.
    void ignoreCancel() { cancelIgnored = true; }

    // A GET or POST to the service root; `logFailure` writes the failed-request line.
    HttpResponse get (const juce::String& script, const HttpFields& fields, int timeoutMs, bool logFailure);
    HttpResponse post (const juce::String& script, const HttpFields& fields, int timeoutMs, bool logFailure);
    HttpAbort* cancelAbort() const { return cancelIgnored ? nullptr : context.cancel; }

    // A session id the job uses: letters, digits, "-" and "_", at most 64.
    static bool isPlainSessionId (const juce::String& id);
    static juce::String computerKind();
    static juce::String operatingSystemName();

    const Kind kind;
    Context context;
    CloudClient& cloud;

    juce::String param1, param2;
    std::atomic<bool> serverBusy { false };
    bool waitingTimedOut = false;
    juce::String placeInQueue;
    juce::String waitingNumber { "0" };
    bool retrieving = false;
    juce::String sessionId;
    juce::File dspFolder, uploadZip, downloadZip, requestJson, errorFile, progressJson;
    juce::String location, macAddress, computer, osName;
    juce::String sendKavro { "no" };
    juce::String calType;
    int waitedSeconds = 0;

private:
    juce::String errorExit (const juce::String& text);
    juce::String serverText (const char* text) const;
    juce::String findMacAddress();
    juce::String zipMeasurements();
    HttpResponse exchange (const juce::String& script, const HttpFields& fields, int timeoutMs, bool logFailure, bool post,
                           HttpAbort* abort);

    bool cancelIgnored = false;
    HttpAbort timerAbort;   // stops a timer request when the timers stop
    CloudJobTimers timers;
};
