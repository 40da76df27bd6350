/*
 * Sends the backup requests that list, check, download, upload and delete setups, each as one
 * blocking exchange over the shared client's transport. Script addresses come from the client's
 * backup root, so CloudClient::buildServiceRoots has to run first. Text replies go back
 * uninterpreted, so an empty string can mean no answer or an empty body; a download is judged here
 * and ends in a file.
 */
#include "CloudBackup.h"

#include "CloudClient.h"

namespace
{
// CloudClient::scaled multiplies these by timeoutScale, rounds, and never goes below 1: 1000 at a
// scale of 0.0001 gives 1, not 0.
constexpr int kListTimeoutMs = 10000;
constexpr int kDownloadTimeoutMs = 300000;
constexpr int kSpaceTimeoutMs = 1000;
constexpr int kUploadTimeoutMs = 300000;
constexpr int kDeleteTimeoutMs = 10000;
} // namespace

CloudBackup::CloudBackup (CloudClient& c) : cloud (c) {}

juce::String CloudBackup::script (const char* name) const { return cloud.backupRoot + name; }

juce::URL CloudBackup::setupAddress (const juce::String& address, const juce::String& setupName) const
{
    // One copy supplies both ids, so a refresh that publishes in between cannot mix two users.
    // During a refresh both can be empty.
    const auto user = cloud.identity();
    return HttpClient::exactUrl (HttpClient::withQuery (
        address, { { "user_id", user.userId }, { "login_id", user.loginId }, { "setup_name", setupName } }));
}

juce::String CloudBackup::getSetupsInCloud (HttpAbort* abort)
{
    const auto user = cloud.identity();
    const auto address = script ("setupOpen.php");
    CloudClient::ExchangeAbort stop (cloud, abort);
    const auto r = cloud.transport().postForm (HttpClient::exactUrl (address),
                                               { { "user_id", user.userId }, { "login_id", user.loginId } },
                                               cloud.scaled (kListTimeoutMs), stop.get());
    if (! r.answered())
    {
        CloudClient::logFailure (address, r, false);
        return {};
    }
    return r.body;
}

juce::StringArray CloudBackup::listFilter (const juce::String& reply)
{
    juce::StringArray kept;
    // "A.kvo***B.kvo" splits into "A.kvo", two empty pieces and "B.kvo". Kept pieces are not
    // trimmed.
    for (const auto& piece : juce::StringArray::fromTokens (reply, "*", ""))
        if (piece.trim().isNotEmpty() && piece.contains (".kvo"))
            kept.add (piece);
    return kept;
}

juce::String CloudBackup::setupNameOf (const juce::String& entry)
{
    juce::String name = entry;
    // The search restarts from the front after each cut, so an extension formed by joining the
    // halves goes too: "a.k.kvovo" becomes "a.kvo", then "a".
    for (int at; (at = name.indexOfIgnoreCase (".kvo")) >= 0;)
        name = name.substring (0, at) + name.substring (at + 4);
    return name;
}

juce::String CloudBackup::askAboutSetup (const char* scriptName, const juce::String& setupName, int timeoutMs,
                                          HttpAbort* abort)
{
    const auto address = script (scriptName);
    CloudClient::ExchangeAbort stop (cloud, abort);
    const auto r = cloud.transport().get (setupAddress (address, setupName), cloud.scaled (timeoutMs), stop.get());
    if (! r.answered())
    {
        CloudClient::logFailure (address, r, false);
        return {};
    }
    return r.body;
}

juce::String CloudBackup::checkUserSpace (const juce::String& setupName, HttpAbort* abort)
{
    return askAboutSetup ("checkuserspace.php", setupName, kSpaceTimeoutMs, abort);
}

bool CloudBackup::downloadSetup (const juce::String& setupName, const juce::File& archive, HttpAbort* abort)
{
    const auto address = script ("setupDownload.php");
    // Clears any earlier archive first, so that the existence check at the end cannot be met by an
    // old file.
    archive.deleteFile();
    CloudClient::ExchangeAbort stop (cloud, abort);
    const auto r = cloud.transport().download (setupAddress (address, setupName), cloud.scaled (kDownloadTimeoutMs),
                                               archive, stop.get(), archiveLimits.maxArchiveBytes);
    if (! r.opened || r.status != 200)
    {
        // The status is logged only if the connection opened; otherwise there is none worth
        // reporting.
        CloudClient::logFailure (address, r, r.opened);
        archive.deleteFile();
        return false;
    }
    if (! r.complete)
    {
        // Only a deadline or size cut is logged; other incomplete bodies, such as a cancelled one,
        // just return false.
        if (r.cut == HttpResponse::Cut::deadline || r.cut == HttpResponse::Cut::tooLarge)
            CloudClient::logFailure (address, r, false);
        archive.deleteFile();
        return false;
    }
    return archive.existsAsFile();
}

// The ids come from the caller here, not from the client's current identity as in the other
// requests.
juce::String CloudBackup::saveSetupToCloud (const juce::String& userId, const juce::String& loginId,
                                            const juce::String& setupName, const juce::File& archive, HttpAbort* abort)
{
    const auto address = script ("setupUpload.php");
    CloudClient::ExchangeAbort stop (cloud, abort);
    const auto r = cloud.transport().postMultipart (
        HttpClient::exactUrl (address),
        { { "user_id", userId }, { "login_id", loginId }, { "setup_name", setupName } },
        { { "file", archive, "setup.zip", "application/zip" } }, cloud.scaled (kUploadTimeoutMs), stop.get());
    if (! r.answered())
    {
        CloudClient::logFailure (address, r, false);
        return {};
    }
    return r.body;
}

juce::String CloudBackup::deleteSetup (const juce::String& setupName, HttpAbort* abort)
{
    return askAboutSetup ("deletesetup.php", setupName, kDeleteTimeoutMs, abort);
}
