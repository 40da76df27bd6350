#include "LocalHttpServer.h"

namespace sim
{
LocalHttpServer::LocalHttpServer (Handler h) : juce::Thread ("LocalHttpServer"), handler (std::move (h))
{
    if (listener.createListener (0, "127.0.0.1"))
    {
        port = listener.getBoundPort();
        startThread();
    }
}

LocalHttpServer::~LocalHttpServer()
{
    signalThreadShouldExit();
    listener.close();
    stopThread (2000);
}

juce::String LocalHttpServer::root() const { return "http://127.0.0.1:" + juce::String (port) + "/"; }

std::vector<LocalHttpServer::Request> LocalHttpServer::requests() const
{
    std::lock_guard<std::mutex> g (lock);
    return seen;
}

void LocalHttpServer::run()
{
    while (! threadShouldExit())
    {
        if (listener.waitUntilReady (true, 50) != 1)
            continue;
        std::unique_ptr<juce::StreamingSocket> connection (listener.waitForNextConnection());
        if (connection != nullptr)
            serve (*connection);
    }
}

void LocalHttpServer::serve (juce::StreamingSocket& connection)
{
    juce::MemoryBlock received;
    char buffer[1024];
    while (! juce::String::fromUTF8 ((const char*) received.getData(), (int) received.getSize()).contains ("\r\n\r\n"))
    {
        if (connection.waitUntilReady (true, 2000) != 1)
            return;
        const int n = connection.read (buffer, sizeof (buffer), false);
        if (n <= 0)
            return;
        received.append (buffer, (size_t) n);
    }

    const auto text = juce::String::fromUTF8 ((const char*) received.getData(), (int) received.getSize());
    const auto target = text.upToFirstOccurrenceOf ("\r\n", false, false)
                            .fromFirstOccurrenceOf (" ", false, false)
                            .upToLastOccurrenceOf (" ", false, false);
    Request request;
    request.path = target.upToFirstOccurrenceOf ("?", false, false);
    request.query = target.fromFirstOccurrenceOf ("?", false, false);
    {
        std::lock_guard<std::mutex> g (lock);
        seen.push_back (request);
    }

    const Reply reply = handler != nullptr ? handler (request) : Reply {};
    const auto body = reply.body.toStdString();
    const juce::String head = "HTTP/1.1 " + juce::String (reply.status) + " X\r\nContent-Type: text/plain\r\n"
                              + "Content-Length: " + juce::String ((int) body.size())
                              + "\r\nConnection: close\r\n\r\n";
    connection.write (head.toRawUTF8(), (int) head.getNumBytesAsUTF8());
    if (! body.empty())
        connection.write (body.data(), (int) body.size());
    connection.close();
}
} // namespace sim
