#pragma once

#include "CloudIdentity.h"
#include "HttpClient.h"
#include "LoginReply.h"

#include <atomic>
#include <functional>
#include <mutex>

class SettingsStore;

// The cloud client: the service roots built under the configured host, the
// reachability probes, the community login, the user's identity and the
// microphone correction file. Query values are percent-encoded where they go
// into an address and never written to the log.
//
// Threads: every request blocks its caller, so views run them beside the
// message thread (runBeside). The roots are set once before any other thread
// asks; the identity is read and written under a lock and read as a whole.
class CloudClient
{
public:
    static constexpr const char* kHostSetting = "cloudHost";
    static constexpr const char* kDefaultHost = "https://cloud.varkelo.com/";
    static constexpr const char* kLoginSetting = "LoginID";
    static constexpr const char* kServicesVersion = "1.2";
    // The public service that tells the caller's country and city at "json/"
    // (support requests); an https origin, or http to this computer in tests.
    static constexpr const char* kGeoLocationSetting = "geoLocationHost";
    static constexpr const char* kDefaultGeoLocationHost = "https://ip-api.com/";
    // The maker's community web site: accounts, passwords, product registration.
    static constexpr const char* kCommunitySite = "https://community.varkelo.com/";

    CloudClient (HttpClient& http, SettingsStore& settings);
    ~CloudClient();

    // The host setting when it is an https address (or http to this computer),
    // ending with "/"; the fallback (the default host) otherwise.
    static juce::String checkedHost (const juce::String& configured, const juce::String& fallback = kDefaultHost);

    // cloudHost from the settings, then the service roots under it.
    void buildServiceRoots();

    // The host answers its root page with exactly "Varkelo Cloud Server".
    // Each probe follows `abort` (a job's Cancel) as well as stopAll.
    bool canConnectToServer (HttpAbort* abort = nullptr);
    // The calibration service answers its ping with exactly "success".
    bool pingCloudServer (HttpAbort* abort = nullptr);

    // The geolocation service's reply about this computer's address (a JSON
    // object with "status" and "country", among others), void when there was
    // none or it was not a JSON object. Nothing is logged but a refusal.
    juce::var geoLocation (HttpAbort* abort = nullptr);

    // Sends the community login (e-mail address and password as given) and
    // reads the answer. Nothing is stored; outcomes other than "LoginOK" and
    // the empty one are logged (never the fields).
    LoginReply login (const juce::String& emailAddress, const juce::String& password);

    // Rebuilds the user's identity: the logged-in user of the stored login id,
    // or an anonymous user named after the computer account. Readers see the
    // reset identity while it runs, then the new one; two refreshes never mix.
    // It follows `abort` (a job's Cancel), also while it waits for another
    // refresh: a stopped refresh logs no failure and leaves the identity as
    // it was.
    void initializeUserInfo (HttpAbort* abort = nullptr);

    // A copy of the identity as it stands.
    CloudIdentity identity() const;

    // Forgets the stored login id (nothing is sent); true when it reads back empty.
    bool logout();

    // "MicFoundInCloud" when the service holds the correction file of the serial,
    // "NoValue" when it did not answer, else "NotFoundInCloud".
    juce::String checkMicFile (const juce::String& serial);

    // Fetches the correction file into `microphones`; a body that is empty or
    // cut short never replaces the file there. Without a usable answer from
    // the service, copies the file of the same name from `desktop` (unless one
    // is there). True when the file is there afterwards.
    bool downloadMicFile (const juce::String& serial, const juce::File& microphones, const juce::File& desktop);

    // Runs a job on the client's own worker, one after the other; a job still
    // running when the client goes is waited for, queued ones are dropped.
    // Called on the message thread.
    void runBeside (std::function<void()> job);

    // Stops every exchange of this client and of the service clients built on
    // it, and refuses new ones: the client is going (the destructor does it
    // first, so a slow server never holds up the quit).
    void stopAll() { closing.abort(); }

    // The abort one exchange of a service client passes on: it follows the
    // caller's own (Cancel, or none) and the client's stopAll.
    class ExchangeAbort
    {
    public:
        ExchangeAbort (CloudClient& client, HttpAbort* caller)
            : fromClient (&client.closing, mine), fromCaller (caller, mine)
        {
        }
        HttpAbort* get() { return &mine; }

    private:
        HttpAbort mine;
        HttpAbortLink fromClient, fromCaller;
    };

    // The name the anonymous user is registered under; tests replace it.
    std::function<juce::String()> accountName = [] { return systemLogonName(); };
    static juce::String systemLogonName();

    // Stay logged in when the application ends; set at start-up, cleared by a
    // login without the keep-logged-in choice.
    std::atomic<bool> keepLoggedIn { true };

    // Tests shorten the requests' time-outs with this factor.
    double timeoutScale = 1.0;

    juce::String geoLocationHost;
    juce::String cloudHost, servicesRoot, calibrationRoot, backupRoot, supportRoot, loginRoot, communityLoginRoot;

    // For the service clients built on this one (setups, support): the
    // transport, a time-out as the tests scale it, and the failure log line
    // ("Using URL " and the address without its query).
    HttpClient& transport() { return http; }
    int scaled (int timeoutMs) const;
    static void logFailure (const juce::String& address, const HttpResponse& r, bool withStatus);

private:
    HttpResponse get (const juce::String& address, int timeoutMs, HttpAbort* abort = nullptr);
    static bool isPlainName (const juce::String& name);
    void publish (const CloudIdentity& next);

    HttpClient& http;
    SettingsStore& settings;

    mutable std::mutex identityLock;
    CloudIdentity current;
    std::mutex refreshLock;   // one identity refresh at a time

    HttpAbort closing;
    std::unique_ptr<juce::ThreadPool> worker;
};

// The one cloud client; set by the application next to myController.
extern CloudClient* myCloud;
