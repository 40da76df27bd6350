#pragma once

#include "HttpClient.h"

class SettingsStore;

// The least of the cloud client that start-up needs: the service roots built
// under the configured host, the user's identity, and the microphone
// correction file (is it there, fetch it). Query values are checked and
// escaped where they go into an address, and never written to the log.
class CloudClient
{
public:
    static constexpr const char* kHostSetting = "cloudHost";
    static constexpr const char* kDefaultHost = "https://cloud.varkelo.com/";
    static constexpr const char* kLoginSetting = "LoginID";

    CloudClient (HttpClient& http, SettingsStore& settings);

    // The host setting when it is an https address (or http to this computer),
    // ending with "/"; the default host otherwise.
    static juce::String checkedHost (const juce::String& configured);

    // cloudHost from the settings, then the service roots under it.
    void buildServiceRoots();

    // Rebuilds the user's identity: the logged-in user of the stored login id,
    // or an anonymous user named after the computer account.
    void initializeUserInfo();

    // "MicFoundInCloud" when the service holds the correction file of the serial, else "NotFoundInCloud".
    juce::String checkMicFile (const juce::String& serial);

    // Fetches the correction file into `microphones`; without an answer from the
    // service, copies the file of the same name from `desktop`. True when the
    // file is there afterwards.
    bool downloadMicFile (const juce::String& serial, const juce::File& microphones, const juce::File& desktop);

    // The name the anonymous user is registered under; tests replace it.
    std::function<juce::String()> accountName = [] { return juce::SystemStats::getLogonName(); };

    juce::String cloudHost, calibrationRoot, backupRoot, supportRoot, loginRoot, communityLoginRoot;

    bool loggedIn = false;
    juce::String userEmail, loginId, userId, loginStatus { "nonlogged" }, userName;

private:
    // A GET of root + script + "?" + field + "=" + escaped value.
    HttpResponse request (const juce::String& root, const juce::String& script, const juce::String& field,
                          const juce::String& value, int timeoutMs);
    static void logFailure (const juce::String& address, const HttpResponse& r, bool withStatus);
    static bool isPlainName (const juce::String& name);

    HttpClient& http;
    SettingsStore& settings;
};
