#include "CloudClient.h"

#include "controller/AtomicFile.h"
#include "controller/MicCorrectionFiles.h"
#include "controller/SettingsStore.h"

namespace
{
constexpr int kUserTimeoutMs = 10000;
constexpr int kMicCheckTimeoutMs = 5000;
constexpr int kMicDownloadTimeoutMs = 10000;
constexpr int kMaxQueryValueLength = 256;
} // namespace

CloudClient::CloudClient (HttpClient& h, SettingsStore& s) : http (h), settings (s) {}

juce::String CloudClient::checkedHost (const juce::String& configured)
{
    auto host = configured.trim();
    if (host.isEmpty())
        return kDefaultHost;
    if (! host.endsWithChar ('/'))
        host << "/";
    const juce::URL url (host);
    const bool plain = ! host.containsAnyOf ("?#") && host.containsOnly (
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~:/[]%");
    if (! plain || ! HttpClient::isAllowed (url))
    {
        juce::Logger::writeToLog ("Ignoring the cloud host setting: only https addresses are used.");
        return kDefaultHost;
    }
    return host;
}

void CloudClient::buildServiceRoots()
{
    cloudHost = checkedHost (settings.get (kHostSetting));
    const juce::String services = cloudHost + "VarkeloCloud/CloudServices/" + "1.2" + "/";
    calibrationRoot = services + "CloudTunefit/";
    backupRoot = services + "BackupService/";
    supportRoot = services + "SupportService/";
    loginRoot = services + "Login/";
    communityLoginRoot = loginRoot + "ruzidivizarizezu/";
}

void CloudClient::logFailure (const juce::String& address, const HttpResponse& r, bool withStatus)
{
    const auto shown = HttpClient::withoutQuery (address);
    if (withStatus && r.status != 200)
        juce::Logger::writeToLog ("Using URL " + shown + " failed with status code: " + juce::String (r.status));
    else
        juce::Logger::writeToLog ("Using URL " + shown + " failed!");
}

HttpResponse CloudClient::request (const juce::String& root, const juce::String& script, const juce::String& field,
                                   const juce::String& value, int timeoutMs)
{
    const juce::String address = root + script + "?" + field + "=" + juce::URL::addEscapeChars (value, true);
    return http.get (juce::URL (address), timeoutMs);
}

bool CloudClient::isPlainName (const juce::String& name)
{
    if (name.isEmpty() || name.length() > kMaxQueryValueLength)
        return false;
    for (auto c : name)
        if (c < 0x20 || c == 0x7F)
            return false;
    return true;
}

void CloudClient::initializeUserInfo()
{
    loggedIn = false;
    loginStatus = "nonlogged";
    loginId = userId = userName = userEmail = {};

    const juce::String storedLogin = settings.get (kLoginSetting);
    if (storedLogin.isNotEmpty() && isPlainName (storedLogin))
    {
        const juce::String script = "checking/getuserlogininfo.php";
        const auto r = request (loginRoot, script, "login_id", storedLogin, kUserTimeoutMs);
        juce::String data = "NoUserData";
        if (r.status == 200 && r.opened)
        {
            data = r.body;
            if (data == "error" || data == "UserDoesNotExist")
                data = "NoUserData";
        }
        else
            logFailure (loginRoot + script, r, r.status != 200);

        if (data != "NoUserData")
        {
            loginId = storedLogin;
            juce::StringArray lines;
            for (const auto& line : juce::StringArray::fromTokens (data, "\r\n", ""))
                if (line.trim().isNotEmpty())
                    lines.add (line);
            userId = lines[0];
            userName = lines[1];
            userEmail = lines[2];
        }
        if (userId.isNotEmpty() && userName.isNotEmpty() && userEmail.isNotEmpty())
        {
            loggedIn = true;
            loginStatus = "loggedin";
        }
    }

    if (loggedIn)
        return;

    userName = accountName != nullptr ? accountName() : juce::String();
    if (! isPlainName (userName))
        return;
    const juce::String script = "DbInsertUser_nonlogged.php";
    const auto r = request (calibrationRoot, script, "user_name", userName, kUserTimeoutMs);
    if (! r.opened)
    {
        logFailure (calibrationRoot + script, r, false);
        return;
    }
    const auto reply = r.body.trim();
    if (reply.getLargeIntValue() != 0)
        userId = reply;
}

juce::String CloudClient::checkMicFile (const juce::String& serial)
{
    if (! MicCorrectionFiles::isUsableSerial (serial))
        return "NotFoundInCloud";
    const juce::String script = "checkmicfile.php";
    const auto r = request (calibrationRoot, script, "mic_serial", serial, kMicCheckTimeoutMs);
    if (! r.opened)
    {
        logFailure (calibrationRoot + script, r, false);
        return "NotFoundInCloud";
    }
    return r.body == "MicFileExists" ? "MicFoundInCloud" : "NotFoundInCloud";
}

bool CloudClient::downloadMicFile (const juce::String& serial, const juce::File& microphones,
                                   const juce::File& desktop)
{
    // The serial names a file and goes into the address: six letters or digits only.
    if (! MicCorrectionFiles::isUsableSerial (serial))
        return false;
    const auto name = MicCorrectionFiles::fileName (serial);
    const auto target = microphones.getChildFile (name);

    const juce::String script = "micDownload.php";
    const auto r = request (calibrationRoot, script, "mic_sn", serial, kMicDownloadTimeoutMs);
    if (r.opened && r.status == 200)
    {
        microphones.createDirectory();
        AtomicFile::write (target, [&r] (juce::OutputStream& out) { return out.writeText (r.body, false, false, nullptr); });
        return target.existsAsFile();
    }
    if (! r.opened)
        logFailure (calibrationRoot + script, r, false);

    const auto onDesktop = desktop.getChildFile (name);
    if (onDesktop.existsAsFile())
    {
        microphones.createDirectory();
        AtomicFile::copy (onDesktop, target);
    }
    return target.existsAsFile();
}
