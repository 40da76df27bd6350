#include "JuceHttpClient.h"

HttpResponse JuceHttpClient::get (const juce::URL& url, int timeoutMs)
{
    HttpResponse r;
    if (! isAllowed (url))
        return r;
    int status = 0;
    auto stream = url.createInputStream (juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                                             .withConnectionTimeoutMs (timeoutMs)
                                             .withStatusCode (&status)
                                             .withNumRedirectsToFollow (0));
    r.status = status;
    if (stream == nullptr)
        return r;
    r.opened = true;
    r.body = stream->readEntireStreamAsString();
    return r;
}
