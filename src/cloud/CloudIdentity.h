#pragma once

#include <juce_core/juce_core.h>

// The current cloud user as every request names it: a logged-in community
// user, or an anonymous one registered under the computer account's name.
// After a refresh, loggedIn is true exactly when loginStatus is "loggedin",
// and then loginId, userId, userName and userEmail are all set.
struct CloudIdentity
{
    bool loggedIn = false;
    juce::String userEmail;             // logged in: from the service; anonymous: empty
    juce::String loginId;               // the logged-in user's login id, else empty; never logged
    juce::String userId;                // the service's decimal user id; empty when unknown
    juce::String loginStatus { "nonlogged" }; // "loggedin" or "nonlogged"
    juce::String userName;              // logged in: from the service; anonymous: the account name
};
