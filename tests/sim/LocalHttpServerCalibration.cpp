/*
 * Answers the calibration scripts from one CalibrationService that the test and the routes share.
 * speakCalibrationContract() registers a handler for each script; most of them read or change that
 * state under its `lock`, so a test steers the next answers by setting fields. The helpers above
 * it work the other way round: they filter the server's request log to show which scripts were
 * called and which status words were reported.
 */
#include "LocalHttpServerCalibration.h"

namespace sim
{
namespace
{
// Ends in a slash, so cutting its length off a logged path leaves the bare script name.
const juce::String kRoot = LocalHttpServer::servicePath ("CloudTunefit/");
}

std::vector<LocalHttpServer::Request> LocalHttpServer::CalibrationService::to (const LocalHttpServer& server,
                                                                               const juce::String& name)
{
    std::vector<Request> found;
    // Works on the copy that requests() returns, so later requests do not appear in the result.
    for (const auto& r : server.requests())
        if (r.path == script (name))
            found.push_back (r);
    return found;
}

juce::StringArray LocalHttpServer::CalibrationService::scripts (const LocalHttpServer& server)
{
    juce::StringArray names;
    // Paths outside the root, such as "/" and "/json/", fail the prefix test. A script called
    // twice is listed twice.
    for (const auto& r : server.requests())
        if (r.path.startsWith (kRoot) && r.path != script ("ping.php"))
            names.add (r.path.substring (kRoot.length()));
    return names;
}

juce::StringArray LocalHttpServer::CalibrationService::statuses (const LocalHttpServer& server)
{
    juce::StringArray words;
    // Requests are logged before they are answered, so a word is already listed here while its
    // onStatus hook runs.
    for (const auto& r : to (server, "DbUpdateStatus.php"))
        words.add (r.field ("current_status"));
    return words;
}

// The handlers hold the shared pointer by value, so the state lives as long as the routes or the
// test's own copy of the pointer.
std::shared_ptr<LocalHttpServer::CalibrationService> LocalHttpServer::speakCalibrationContract()
{
    auto s = std::make_shared<CalibrationService>();
    using C = CalibrationService;
    // Turns a function of the state into a handler that runs under `lock`. The function may change
    // the state, as the queue and retrieve scripts do, but must not take `lock` itself: the mutex
    // is not recursive.
    auto text = [s] (std::function<juce::String (C&)> f) {
        return [s, f] (const Request&) {
            std::lock_guard<std::mutex> g (s->lock);
            return Reply { 200, f (*s) };
        };
    };
    route ("/", Reply { 200, "Varkelo Cloud Server" });
    route ("/json/", text ([] (C& c) { return "{\"status\":\"success\",\"country\":\"" + c.country + "\"}"; }));
    route (C::script ("ping.php"), Reply { 200, "success" });
    route (C::script ("DbInsertUser_nonlogged.php"), Reply { 200, "42" });
    route (C::script ("qserverstatus.php"), text ([] (C& c) { return c.status; }));
    route (C::script ("qnumberofrequests.php"), text ([] (C& c) { return c.count; }));
    route (C::script ("DbUpsertMachineAndCloudSession.php"),
           text ([] (C& c) { return c.upsertReply.isNotEmpty() ? c.upsertReply : "sessionid:" + c.sessionId; }));
    route (C::script ("qgetwaitingnumber.php"), text ([] (C& c) { return c.waitingNumber; }));
    route (C::script ("qisitmyturn.php"), text ([] (C& c) {
               // With notYet = 2 the answers are "NotYet", "NotYet", "YES", and "YES" from then
               // on. A negative value is not counted down and so never reaches 0.
               if (c.notYet == 0)
                   return juce::String ("YES");
               if (c.notYet > 0)
                   --c.notYet;
               return juce::String ("NotYet");
           }));
    route (C::script ("qplaceinlist.php"), text ([] (C& c) { return c.place; }));
    // Written out instead of using text(), because the default answer echoes a field of the
    // request.
    route (C::script ("sessionstart.php"), [s] (const Request& r) {
        std::lock_guard<std::mutex> g (s->lock);
        return Reply { 200, s->sessionStartReply.isNotEmpty() ? s->sessionStartReply : r.field ("session_id") };
    });
    route (C::script ("createfolder.php"), text ([] (C& c) { return c.folderReply; }));
    route (C::script ("DbUpdateStatus.php"), [s] (const Request& r) {
        std::function<void (const juce::String&)> hook;
        {
            std::lock_guard<std::mutex> g (s->lock);
            // The hook is copied under `lock` and called after its release, so it can lock the
            // state itself. The reply waits until the hook returns, and since the server runs one
            // handler at a time, a hook that blocks also delays the answers to other requests.
            hook = s->onStatus;
        }
        if (hook != nullptr)
            hook (r.field ("current_status"));
        return Reply { 200, "1" };
    });
    for (auto* quiet : { "qdeletewaitingnumber.php", "DbUpdateTunefitDuration.php",
                         "DbUpdateLowreachDuration.php", "keepalive_sess.php" })
        route (C::script (quiet), Reply { 200, "1" });
    route (C::script ("sessiondestroy.php"), [s] (const Request&) {
        // Same pattern as onStatus: copy under the lock, call outside it, answer afterwards.
        std::function<void()> hook;
        {
            std::lock_guard<std::mutex> g (s->lock);
            hook = s->onSessionEnd;
        }
        if (hook != nullptr)
            hook();
        return Reply { 200, "1" };
    });
    route (C::script ("uploaduserdata.php"), [s] (const Request& r) {
        std::lock_guard<std::mutex> g (s->lock);
        // The last file part named "file" wins. A request without one leaves the earlier upload in
        // place and still gets uploadReply.
        for (const auto& part : r.parts())
            if (part.isFile() && part.name == "file")
            {
                s->uploaded = part.data;
                s->uploadedFileName = part.fileName;
                s->uploadedMime = part.contentType;
            }
        return Reply { 200, s->uploadReply };
    });
    for (auto* run : { "tunefitv2Run.php", "lowreachrun.php", "tunefitrun.php" })
        route (C::script (run), [s] (const Request&) {
            std::lock_guard<std::mutex> g (s->lock);
            // The delay is only noted in the Reply; serve() waits it out after this handler has
            // returned. `lock` is therefore free during the long poll, and status or progress
            // requests are answered meanwhile. The word is fixed when the request arrives, so
            // changing runWord later does not affect a run already waiting.
            Reply reply { 200, s->runWord, s->runDelayMs };
            reply.hangUp = s->runHangsUp;
            return reply;
        });
    // Both scripts draw from the same queue: with the words "A" and "B" the first two requests get
    // those, whichever script they name, and later ones get runWord.
    for (auto* retrieve : { "tunefitv2Retrieve.php", "lowreachRetrieve.php" })
        route (C::script (retrieve), text ([] (C& c) {
                   if (c.retrieveWords.empty())
                       return c.runWord;
                   auto word = c.retrieveWords.front();
                   c.retrieveWords.pop_front();
                   return word;
               }));
    for (auto* progress : { "tornxJSON.php", "wecalprogresstxt.php", "tunefittxt.php" })
        route (C::script (progress), text ([] (C& c) { return c.progress; }));
    for (auto* download : { "tunefitDownload.php", "lowreachDownload.php" })
        route (C::script (download), [s] (const Request& r) {
            std::lock_guard<std::mutex> g (s->lock);
            Reply reply;
            // Set before the file is chosen, so the delay and the hang-up apply to unknown file
            // names as well.
            reply.hangUp = s->downloadHangsUp;
            reply.delayMs = s->downloadDelayMs;
            if (r.field ("file_to_download") == "ToDownload.zip")
                reply.bytes = juce::MemoryBlock (s->result);   // built, not assigned: an empty block assigned hands memcpy a null pointer
            else if (r.field ("file_to_download") == "error.txt")
                reply.body = s->errorText;
            else
                reply.status = 404;
            return reply;
        });
    return s;
}
} // namespace sim
