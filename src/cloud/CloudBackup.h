#pragma once

#include "CloudSetupArchive.h"
#include "HttpClient.h"

class CloudClient;

// The backup service: the user's setups in the cloud (at most three, the
// service keeps count). Every request names the user by the identity's user
// id and login id; no reply is judged by its HTTP status except the
// archive's, which must be 200 before it may become a file. Called on
// workers and on the cloud client's own worker, never on the message thread.
// Every request stops with the caller's abort and with the client's stopAll.
class CloudBackup
{
public:
    explicit CloudBackup (CloudClient& cloud);

    // The body of "setupOpen.php" as it came: entries joined by "***",
    // "NoSetupFound", or empty when no answer came.
    juce::String getSetupsInCloud (HttpAbort* abort = nullptr);

    // The entries of a list reply that name setup files: split at every "*",
    // blank pieces dropped, only those containing ".kvo" (case-sensitive), in
    // reply order.
    static juce::StringArray listFilter (const juce::String& reply);

    // The entry without every ".kvo", in any letter case.
    static juce::String setupNameOf (const juce::String& entry);

    // "NotFull", "Full", another text, or empty when no answer came.
    juce::String checkUserSpace (const juce::String& setupName, HttpAbort* abort = nullptr);

    // Fetches the archive of the setup into `archive`: true only for status
    // 200 and the whole body, of at most the limits' archive size. Otherwise
    // no archive is left.
    bool downloadSetup (const juce::String& setupName, const juce::File& archive, HttpAbort* abort = nullptr);

    // Uploads the archive as the setup `setupName`; the reply as it came
    // ("FileUploaded" on success), empty when no answer came.
    juce::String saveSetupToCloud (const juce::String& userId, const juce::String& loginId,
                                   const juce::String& setupName, const juce::File& archive, HttpAbort* abort = nullptr);

    // Deletes the setup in the cloud; the reply ("SetupDeleted" on success),
    // empty when no answer came.
    juce::String deleteSetup (const juce::String& setupName, HttpAbort* abort = nullptr);

    // The caps of a downloaded archive; tests lower them.
    CloudSetupArchive::Limits archiveLimits;

private:
    juce::String script (const char* name) const;
    // The address with the user's ids and the setup name as its query.
    juce::URL setupAddress (const juce::String& address, const juce::String& setupName) const;
    // A GET of the script about one setup; its body, or empty without an answer.
    juce::String askAboutSetup (const char* scriptName, const juce::String& setupName, int timeoutMs, HttpAbort* abort);

    CloudClient& cloud;
};
