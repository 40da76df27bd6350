/*
 * Keeps setups and support messages in memory and answers the backup and support scripts from
 * them. The handlers share one CloudStore with the test, which can fill it beforehand or inspect
 * it afterwards under the store's `lock`. Setups are keyed by name, so an upload, a download and a
 * deletion meet in the same map entry.
 */
#include "LocalHttpServer.h"

namespace sim
{
std::shared_ptr<LocalHttpServer::CloudStore> LocalHttpServer::speakSetupContract (const juce::String& userId,
                                                                                  const juce::String& loginId)
{
    auto store = std::make_shared<CloudStore>();
    // Both ids must match. The ids are captured by value, since the handlers outlive this call.
    auto known = [=] (const Request& r) { return r.field ("user_id") == userId && r.field ("login_id") == loginId; };
    const auto backup = [] (const char* script) { return servicePath (juce::String ("BackupService/") + script); };
    const auto support = [] (const char* script) { return servicePath (juce::String ("SupportService/") + script); };

    route (backup ("setupOpen.php"), [=] (const Request& r) {
        if (r.method != "POST" || ! known (r))
            return Reply { 200, "error" };
        std::lock_guard<std::mutex> g (store->lock);
        if (store->setups.empty())
            return Reply { 200, "NoSetupFound" };
        juce::StringArray names;
        // The names come in the map's sorted order, not in order of upload: setups "B" and "A"
        // give "A.kvo***B.kvo".
        for (const auto& s : store->setups)
            names.add (s.first + ".kvo");
        return Reply { 200, names.joinIntoString ("***") };
    });
    route (backup ("setupDownload.php"), [=] (const Request& r) {
        // Held until the bytes are copied into the reply, because `found` would dangle if another
        // thread erased the setup.
        std::lock_guard<std::mutex> g (store->lock);
        const auto found = store->setups.find (r.field ("setup_name"));
        if (! known (r) || found == store->setups.end())
            return Reply { 404, "<html>No such setup</html>" };
        Reply reply;
        reply.bytes = found->second;
        return reply;
    });
    route (backup ("checkuserspace.php"), [=] (const Request& r) {
        if (! known (r))
            return Reply { 200, "error" };
        std::lock_guard<std::mutex> g (store->lock);
        return Reply { 200, store->setups.size() >= 3 ? "Full" : "NotFull" };
    });
    route (backup ("deletesetup.php"), [=] (const Request& r) {
        std::lock_guard<std::mutex> g (store->lock);
        // The ids are checked first, so a request for another user does not reach erase(). Erasing
        // an unknown name returns 0 and is answered as an error.
        if (! known (r) || store->setups.erase (r.field ("setup_name")) == 0)
            return Reply { 200, "error" };
        return Reply { 200, "SetupDeleted" };
    });
    route (backup ("setupUpload.php"), [=] (const Request& r) {
        const auto name = r.field ("setup_name");
        std::lock_guard<std::mutex> g (store->lock);
        // The limit applies to new names only: with "A", "B" and "C" stored, an upload of "B"
        // replaces it while "D" gets "error".
        if (! known (r) || name.isEmpty() || (store->setups.size() >= 3 && store->setups.count (name) == 0))
            return Reply { 200, "error" };
        for (const auto& part : r.parts())
            if (part.isFile() && part.name == "file")
            {
                store->setups[name] = part.data;
                return Reply { 200, "FileUploaded" };
            }
        // Reached when the request has no file part named "file"; nothing has been stored then.
        return Reply { 200, "error" };
    });
    route (support ("attachmentUpload.php"), [=] (const Request& r) {
        std::lock_guard<std::mutex> g (store->lock);
        // Recorded before the ids are checked, so a test also sees the requests that were answered
        // "error". The whole request is kept, so field() and parts() work on it later.
        store->attachments.push_back (r);
        return Reply { 200, known (r) ? "FileUploaded" : "error" };
    });
    route (support ("SendRequest.php"), [=] (const Request& r) {
        std::lock_guard<std::mutex> g (store->lock);
        store->supportRequests.push_back (r);
        return Reply { 200, known (r) ? "MessageSent" : "error" };
    });
    return store;
}
} // namespace sim
