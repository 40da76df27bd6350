#pragma once

#include "HttpClient.h"

// HTTP through the framework's URL streams (curl).
class JuceHttpClient : public HttpClient
{
public:
    HttpResponse get (const juce::URL& url, int timeoutMs) override;
};
