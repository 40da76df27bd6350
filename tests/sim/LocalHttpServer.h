#pragma once

#include <juce_core/juce_core.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <vector>
#include <atomic>
#include <thread>

namespace sim
{
// A small HTTP/1.1 server on 127.0.0.1 that stands in for the cloud service
// in tests. Every request is logged (method, path, query, body) and answered
// by, in this order: the next scripted reply of its path, the route of its
// path, the handler given at construction, else 404. A reply may come late
// (delayMs) or not at all (hangUp: the connection is closed unanswered),
// trickle in (bytesPerSecond) or stall half-way (stallAfter, stallMs).
// Requests are served side by side, each on a thread of its own (a long
// poll does not hold up the requests that follow it); the handlers and
// routes are called one at a time, so they need no lock of their own. Each
// connection is closed after its reply; a client that goes away ends its
// reply.
class LocalHttpServer : private juce::Thread
{
public:
    struct Request
    {
        juce::String method;  // "GET", "POST", ...
        juce::String path;    // without the query
        juce::String query;   // as sent, still escaped
        juce::String body;    // as sent
        juce::MemoryBlock raw;       // the body's bytes as sent
        juce::String contentType;    // the Content-Type header

        // The decoded value of a query field (a form body's or a multipart
        // text part's for a POST); empty when absent.
        juce::String field (const juce::String& name) const;
        // The decoded names of the query's (or form body's, or multipart
        // text parts') fields, in order.
        juce::StringArray fieldNames() const;

        // The parts of a multipart/form-data body, in order.
        struct Part
        {
            juce::String name, fileName, contentType;
            juce::MemoryBlock data;
            bool isFile() const { return fileName.isNotEmpty(); }
        };
        std::vector<Part> parts() const;
    };
    struct Reply
    {
        int status = 200;
        juce::String body;
        int delayMs = 0;       // wait this long before answering
        bool hangUp = false;   // close the connection without an answer
        juce::MemoryBlock bytes {};   // a binary body, sent instead of `body` when not empty
        int cutAfter = -1;     // send only this many bytes of the body, then close (a torn transfer)
        int bytesPerSecond = 0;   // trickle the body at this rate (a tenth of it every 100 ms)
        int stallAfter = -1;      // after this many bytes of the body, send nothing for stallMs
        int stallMs = 0;
    };

    // Hostile bodies: "[" nested `depth` times (and closed), and `size` bytes of filler.
    static juce::String nestedJson (int depth);
    static juce::MemoryBlock filler (size_t size);
    using Handler = std::function<Reply (const Request&)>;

    LocalHttpServer();
    explicit LocalHttpServer (Handler handler);
    ~LocalHttpServer() override;

    bool isListening() const { return port > 0; }
    // "http://127.0.0.1:<port>/"
    juce::String root() const;

    // Every request to the path gets this reply (or the handler's).
    void route (const juce::String& path, Reply reply);
    void route (const juce::String& path, Handler handler);
    // The next requests to the path get these replies, one each, before its route.
    void script (const juce::String& path, std::vector<Reply> replies);
    // Requests to the path wait (unanswered) until `letAnswersGo`, or the hang
    // limit: a test sees what the program shows while a transfer is under way.
    void holdAnswersTo (const juce::String& path);
    void letAnswersGo();

    // The request log.
    std::vector<Request> requests() const;
    void clearRequests();

    // The path of a cloud service script: "/VarkeloCloud/CloudServices/1.2/" + rest.
    static juce::String servicePath (const juce::String& rest);

    // Answers as the cloud service does for the account scripts: its root page,
    // the ping, the community login for the one user given (any other
    // address/password pair: an empty session id), that user's record and the
    // anonymous registration (user id "42").
    void speakAccountContract (const juce::String& emailAddress, const juce::String& password,
                               const juce::String& loginId, const juce::String& screenName);

    // The backup and support services for one logged-in user: setups kept
    // by name (three slots), listed by "setupOpen.php", served by
    // "setupDownload.php", counted by "checkuserspace.php", deleted by
    // "deletesetup.php" and received by "setupUpload.php"; support
    // attachments and requests received and answered "FileUploaded" and
    // "MessageSent". Requests that name another user get "error".
    struct CloudStore
    {
        std::map<juce::String, juce::MemoryBlock> setups;   // by setup name
        std::vector<Request> attachments, supportRequests;
        mutable std::mutex lock;
    };
    std::shared_ptr<CloudStore> speakSetupContract (const juce::String& userId, const juce::String& loginId);

    // The calibration service (the job steps, the three runs' scripts) with
    // scripted states; see LocalHttpServerCalibration.cpp.
    struct CalibrationService;
    std::shared_ptr<CalibrationService> speakCalibrationContract();

private:
    void run() override;
    void serve (juce::StreamingSocket& connection);
    // How long the server waits for a silent peer before it drops the exchange.
    static constexpr int kPeerWaitMs = 30000;
    bool waitReady (juce::StreamingSocket& connection, bool forReading);
    Reply answer (const Request& request);
    void reapConnections (bool all);

    Handler handler;
    juce::StreamingSocket listener;
    int port = 0;
    mutable std::mutex lock;
    std::vector<Request> seen;
    std::map<juce::String, Handler> routes;
    std::map<juce::String, std::deque<Reply>> scripted;
    std::mutex answering;   // one handler at a time
    std::condition_variable heldChanged;
    juce::String heldPath;   // under `lock`

    struct Connection
    {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<Connection> connections;   // the listener's thread only
};
} // namespace sim
