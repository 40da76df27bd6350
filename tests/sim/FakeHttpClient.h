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
    HttpResponse get (const juce::URL& url, int) override
    {
        std::function<HttpResponse (const juce::String&)> h;
        {
            std::lock_guard<std::mutex> g (lock);
            requested.push_back (url.toString (true));
            h = handler;
        }
        return h != nullptr ? h (url.toString (true)) : HttpResponse {};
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
