#pragma once

#include "HttpClient.h"

// HTTP through the framework's web streams (curl). No redirect is followed.
// An abort is looked at while the body is sent and between the pieces of the
// reply; a stream is never cancelled from another thread.
class JuceHttpClient : public HttpClient
{
public:
    HttpResponse get (const juce::URL& url, int timeoutMs) override;
    HttpResponse postForm (const juce::URL& url, const HttpFields& fields, int timeoutMs, HttpAbort* abort) override;
    HttpResponse postMultipart (const juce::URL& url, const HttpFields& fields, const std::vector<HttpFilePart>& files,
                                int timeoutMs, HttpAbort* abort) override;
    HttpResponse download (const juce::URL& url, int timeoutMs, const juce::File& target, HttpAbort* abort) override;
};
