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
    HttpResponse get (const juce::URL& url, int, HttpAbort* = nullptr) override
    {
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
    HttpResponse postForm (const juce::URL& url, const HttpFields&, int timeoutMs, HttpAbort*) override
    {
        return get (url, timeoutMs);
    }

    HttpResponse postMultipart (const juce::URL& url, const HttpFields&, const std::vector<HttpFilePart>&, int timeoutMs,
                                HttpAbort*) override
    {
        return get (url, timeoutMs);
    }

    HttpResponse download (const juce::URL& url, int timeoutMs, const juce::File& target, HttpAbort*, juce::int64) override
    {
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

    std::function<HttpResponse (const juce::String& address)> handler;

private:
    mutable std::mutex lock;
    std::vector<juce::String> requested;
};
