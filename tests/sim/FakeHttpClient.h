#pragma once

#include "cloud/HttpClient.h"

#include <functional>
#include <mutex>
#include <vector>

// An HttpClient that records the addresses asked for and answers through a
// handler (no connection when there is none).
class FakeHttpClient : public HttpClient
{
public:
    HttpResponse get (const juce::URL& url, int timeoutMs, HttpAbort* abort = nullptr) override
    {
        if (forwardTo != nullptr)
        {
            record (url);
            return answered (url, forwardTo->get (url, timeoutMs, abort));
        }
        std::function<HttpResponse (const juce::String&)> h;
        {
            std::lock_guard<std::mutex> g (lock);
            requested.push_back (url.toString (true));
            h = handler;
        }
        return h != nullptr ? h (url.toString (true)) : HttpResponse {};
    }

    // Posts and downloads are answered by the same handler; a download's body
    // becomes the file when the status is 200.
    HttpResponse postForm (const juce::URL& url, const HttpFields& fields, int timeoutMs, HttpAbort* abort) override
    {
        if (forwardTo != nullptr)
        {
            record (url);
            return answered (url, forwardTo->postForm (url, fields, timeoutMs, abort));
        }
        return get (url, timeoutMs);
    }

    HttpResponse postMultipart (const juce::URL& url, const HttpFields& fields, const std::vector<HttpFilePart>& files,
                                int timeoutMs, HttpAbort* abort) override
    {
        if (forwardTo != nullptr)
        {
            record (url);
            return answered (url, forwardTo->postMultipart (url, fields, files, timeoutMs, abort));
        }
        return get (url, timeoutMs);
    }

    HttpResponse download (const juce::URL& url, int timeoutMs, const juce::File& target, HttpAbort* abort,
                           juce::int64 maxBytes) override
    {
        if (forwardTo != nullptr)
        {
            record (url);
            return answered (url, forwardTo->download (url, timeoutMs, target, abort, maxBytes));
        }
        auto r = get (url, timeoutMs);
        if (r.opened && r.status == 200)
            target.replaceWithText (r.body);
        r.body = {};
        return r;
    }

    std::vector<juce::String> requests() const
    {
        std::lock_guard<std::mutex> g (lock);
        return requested;
    }

    // The forwarded exchanges that have come back to their caller (answered,
    // failed or timed out), in that order.
    std::vector<juce::String> returned() const
    {
        std::lock_guard<std::mutex> g (lock);
        return cameBack;
    }

    std::function<HttpResponse (const juce::String& address)> handler;
    // When set, every exchange goes to this client (a real one, to the
    // stand-in server) and is still recorded.
    HttpClient* forwardTo = nullptr;

private:
    void record (const juce::URL& url)
    {
        std::lock_guard<std::mutex> g (lock);
        requested.push_back (url.toString (true));
    }

    HttpResponse answered (const juce::URL& url, HttpResponse r)
    {
        std::lock_guard<std::mutex> g (lock);
        cameBack.push_back (url.toString (true));
        return r;
    }

    mutable std::mutex lock;
    std::vector<juce::String> requested;
    std::vector<juce::String> cameBack;
};
