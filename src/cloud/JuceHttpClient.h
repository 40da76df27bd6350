#pragma once

#include "HttpClient.h"

// HTTP through the framework's web streams (curl). No redirect is followed.
// An abort, and the exchange's deadline, cancel the stream in progress
// through the framework's own cancel, which is made to be called from
// another thread; the exchange then returns on its own thread (within about
// a second: the stream looks between its waits of at most that).
class JuceHttpClient : public HttpClient
{
public:
    HttpResponse get (const juce::URL& url, int timeoutMs, HttpAbort* abort = nullptr) override;
    HttpResponse postForm (const juce::URL& url, const HttpFields& fields, int timeoutMs, HttpAbort* abort) override;
    HttpResponse postMultipart (const juce::URL& url, const HttpFields& fields, const std::vector<HttpFilePart>& files,
                                int timeoutMs, HttpAbort* abort) override;
    HttpResponse download (const juce::URL& url, int timeoutMs, const juce::File& target, HttpAbort* abort,
                           juce::int64 maxBytes) override;
};
