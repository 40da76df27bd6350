#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <mutex>
#include <vector>

namespace sim
{
// A small HTTP/1.1 server on 127.0.0.1 for the cloud client's tests: every GET
// is recorded and answered by the handler (status and body), then the
// connection is closed.
class LocalHttpServer : private juce::Thread
{
public:
    struct Request
    {
        juce::String path;    // without the query
        juce::String query;   // as sent, still escaped
    };
    struct Reply
    {
        int status = 200;
        juce::String body;
    };
    using Handler = std::function<Reply (const Request&)>;

    explicit LocalHttpServer (Handler handler);
    ~LocalHttpServer() override;

    bool isListening() const { return port > 0; }
    // "http://127.0.0.1:<port>/"
    juce::String root() const;
    std::vector<Request> requests() const;

private:
    void run() override;
    void serve (juce::StreamingSocket& connection);

    Handler handler;
    juce::StreamingSocket listener;
    int port = 0;
    mutable std::mutex lock;
    std::vector<Request> seen;
};
} // namespace sim
