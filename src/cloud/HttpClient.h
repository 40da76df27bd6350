#pragma once

#include <juce_core/juce_core.h>

// One HTTP GET as the cloud client needs it. `opened` is false when no
// connection (or no stream) could be made; status is 0 then.
struct HttpResponse
{
    bool opened = false;
    int status = 0;
    juce::String body;
};

class HttpClient
{
public:
    virtual ~HttpClient() = default;
    virtual HttpResponse get (const juce::URL& url, int timeoutMs) = 0;

    // Only https leaves the computer; plain http is allowed to this computer
    // alone (127.0.0.1, ::1, localhost).
    static bool isAllowed (const juce::URL& url)
    {
        const auto scheme = url.getScheme().toLowerCase();
        if (scheme == "https")
            return url.getDomain().isNotEmpty();
        if (scheme != "http")
            return false;
        const auto host = url.getDomain().toLowerCase();
        return host == "127.0.0.1" || host == "localhost" || host == "[::1]" || host == "::1";
    }

    // The address without its query or fragment: what may be written to the log.
    static juce::String withoutQuery (const juce::String& address)
    {
        return address.upToFirstOccurrenceOf ("?", false, false).upToFirstOccurrenceOf ("#", false, false);
    }
};
