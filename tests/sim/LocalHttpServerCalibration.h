#pragma once

#include "LocalHttpServer.h"
#include "ZipBytes.h"

namespace sim
{
// The calibration service as the stand-in speaks it: the job steps of every
// kind, the queue, the upload, the runs (a long poll: `runDelayMs`, or no
// answer at all), the retrieve words, the downloads and the progress
// documents, with states the test sets under `lock`. The root page, the ping
// and the anonymous registration answer as the account contract does, and
// "json/" as the geolocation service.
struct LocalHttpServer::CalibrationService
{
    mutable std::mutex lock;

    juce::String status { "FREE" }, count { "0" };
    juce::String sessionId { "s4711" };
    juce::String upsertReply;                 // empty: "sessionid:" + sessionId
    juce::String sessionStartReply;           // empty: the session id echoed
    juce::String waitingNumber { "7" };
    int notYet = 0;                           // "NotYet" answers before "YES"; -1: for ever
    juce::String place { "3" };
    juce::String folderReply { "1" };
    juce::String uploadReply { "success" };
    juce::String runWord { "TunefitDone" };   // the run scripts' reply
    int runDelayMs = 0;
    bool runHangsUp = false;                  // the run request gets no answer
    std::deque<juce::String> retrieveWords;   // one per retrieve request; then `runWord`
    juce::String progress;                    // the progress document while the run waits
    juce::MemoryBlock result;                 // "ToDownload.zip"
    juce::String errorText { "The room is too noisy.\nSecond line" };
    bool downloadHangsUp = false;
    int downloadDelayMs = 0;                  // the downloads wait this long before answering
    // Called with each status word reported, before the report is answered
    // (outside `lock`): a test's Cancel lands exactly at that step.
    std::function<void (const juce::String& status)> onStatus;
    // Called before the session's end ("sessiondestroy.php") is answered
    // (outside `lock`): a test holds the answer there.
    std::function<void()> onSessionEnd;
    juce::String country { "Finland" };

    juce::MemoryBlock uploaded;               // the archive received
    juce::String uploadedFileName, uploadedMime;

    // Scripts under the calibration root.
    static juce::String script (const juce::String& name) { return servicePath ("CloudTunefit/" + name); }
    // The log's requests to one script.
    static std::vector<Request> to (const LocalHttpServer& server, const juce::String& name);
    // The script names of the log, in order (without the root page, ping, geolocation).
    static juce::StringArray scripts (const LocalHttpServer& server);
    // The status words reported, in order.
    static juce::StringArray statuses (const LocalHttpServer& server);
};
} // namespace sim
