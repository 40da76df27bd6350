#pragma once

#include "HttpClient.h"

// What the community login script's answer means. The outcome is "LoginOK"
// (loginId then holds the user's login id), "WrongCredential", empty for a
// body that is not JSON, or a text that tells what went wrong.
struct LoginReply
{
    juce::String outcome;
    juce::String loginId;

    static LoginReply read (const HttpResponse& response);

    bool ok() const { return outcome == "LoginOK"; }
    // True when no connection was made (refused, unknown host, time-out).
    bool unreachable = false;
};
