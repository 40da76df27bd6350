#pragma once

#include "HttpClient.h"

// What the community login script's answer means. The outcome is "LoginOK"
// (loginId then holds the user's login id), "WrongCredential", empty for a
// body that is not JSON (or JSON too large or too deep to read), or a text
// that tells what went wrong. A login id that is not plain (see
// isPlainLoginId) is refused: it would be stored and sent on.
struct LoginReply
{
    juce::String outcome;
    juce::String loginId;

    static LoginReply read (const HttpResponse& response);

    // Printable ASCII without blanks, 1 to kMaxLoginIdLength characters.
    static constexpr int kMaxLoginIdLength = 128;
    static bool isPlainLoginId (const juce::String& id);

    bool ok() const { return outcome == "LoginOK"; }
    // True when no connection was made (refused, unknown host, time-out).
    bool unreachable = false;
};
