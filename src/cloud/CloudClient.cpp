#include "CloudClient.h"
#include "controller/SystemUser.h"

#include "controller/MicCorrectionFiles.h"
#include "controller/SettingsStore.h"
#include "outside/OutsideJson.h"

#include <chrono>
#include <cstdio>
#include <thread>

CloudClient* myCloud = nullptr;

namespace
{
constexpr int kProbeTimeoutMs = 5000;
constexpr int kPingTimeoutMs = 10000;
constexpr int kLoginTimeoutMs = 10000;
constexpr int kUserTimeoutMs = 10000;
constexpr int kMicCheckTimeoutMs = 5000;
constexpr int kMicDownloadTimeoutMs = 10000;
constexpr int kMaxQueryValueLength = 256;
constexpr int kLocationTimeoutMs = 3000;

// Whether the framework reads a whole number other than 0 from the start of
// a trimmed reply. Its sign does not change that, and read without it the
// framework never negates -9223372036854775808 in 64 bits (undefined).
bool isNonZeroWholeNumber (const juce::String& reply)
{
    const auto digits = reply.startsWithChar ('-') ? reply.substring (1) : reply;
    return digits[0] >= '0' && digits[0] <= '9' && digits.getLargeIntValue() != 0;
}
} // namespace

CloudClient::CloudClient (HttpClient& h, SettingsStore& s) : http (h), settings (s) {}

CloudClient::~CloudClient()
{
    stopAll();
    if (worker != nullptr)
        worker->removeAllJobs (false, -1);   // waits for the job that runs
}

juce::String CloudClient::checkedHost (const juce::String& configured, const juce::String& fallback)
{
    auto host = configured.trim();
    if (host.isEmpty())
        return fallback;
    if (! host.endsWithChar ('/'))
        host << "/";
    const juce::URL url (host);
    const bool plain = ! host.containsAnyOf ("?#") && host.containsOnly (
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~:/[]%");
    if (! plain || ! HttpClient::isAllowed (url))
    {
        juce::Logger::writeToLog ("Ignoring the cloud host setting: only https addresses are used.");
        return fallback;
    }
    return host;
}

void CloudClient::buildServiceRoots()
{
    cloudHost = checkedHost (settings.get (kHostSetting));
    servicesRoot = cloudHost + "VarkeloCloud/CloudServices/" + kServicesVersion + "/";
    calibrationRoot = servicesRoot + "CloudTunefit/";
    backupRoot = servicesRoot + "BackupService/";
    supportRoot = servicesRoot + "SupportService/";
    loginRoot = servicesRoot + "Login/";
    communityLoginRoot = loginRoot + "ruzidivizarizezu/";
    geoLocationHost = checkedHost (settings.get (kGeoLocationSetting), kDefaultGeoLocationHost);
}

void CloudClient::logFailure (const juce::String& address, const HttpResponse& r, bool withStatus)
{
    const auto shown = HttpClient::withoutQuery (address);
    if (withStatus && r.status != 200)
        juce::Logger::writeToLog ("Using URL " + shown + " failed with status code: " + juce::String (r.status));
    else
        juce::Logger::writeToLog ("Using URL " + shown + " failed!");
    // A reply refused for its size or its time says so on a line of its own.
    if (r.cut == HttpResponse::Cut::deadline || r.cut == HttpResponse::Cut::tooLarge)
        juce::Logger::writeToLog ("Refusing the reply of " + shown + ": " + r.cutText());
}

int CloudClient::scaled (int timeoutMs) const
{
    return juce::jmax (1, (int) std::lround (timeoutMs * timeoutScale));
}

HttpResponse CloudClient::get (const juce::String& address, int timeoutMs, HttpAbort* abort)
{
    ExchangeAbort stop (*this, abort);
    return http.get (HttpClient::exactUrl (address), scaled (timeoutMs), stop.get());
}

bool CloudClient::canConnectToServer (HttpAbort* abort)
{
    const auto r = get (cloudHost, kProbeTimeoutMs, abort);
    if (! r.answered())
    {
        if (abort == nullptr || ! abort->aborted())   // a stopped exchange did not fail
            logFailure (cloudHost, r, false);
        return false;
    }
    return r.body == "Varkelo Cloud Server";
}

bool CloudClient::pingCloudServer (HttpAbort* abort)
{
    const auto address = calibrationRoot + "ping.php";
    const auto r = get (address, kPingTimeoutMs, abort);
    if (! r.answered())
    {
        if (abort == nullptr || ! abort->aborted())   // a stopped exchange did not fail
            logFailure (address, r, false);
        return false;
    }
    return r.body == "success";
}

juce::var CloudClient::geoLocation (HttpAbort* abort)
{
    const auto r = get (geoLocationHost + "json/", kLocationTimeoutMs, abort);
    if (! r.answered() || (abort != nullptr && abort->aborted()))
        return {};
    const auto reply = OutsideJson::parseOrVoid (r.body, "the location reply");
    return reply.isObject() ? reply : juce::var();
}

LoginReply CloudClient::login (const juce::String& emailAddress, const juce::String& password)
{
    const auto script = communityLoginRoot + "userlogin.php";
    const auto r = get (HttpClient::withQuery (script, { { "emailAddress", emailAddress }, { "password", password } }),
                        kLoginTimeoutMs);
    if (! r.answered())
        logFailure (script, r, false);
    auto reply = LoginReply::read (r);
    if (reply.outcome.isNotEmpty() && ! reply.ok())
        juce::Logger::writeToLog ("In Utils.Login(), " + reply.outcome);
    return reply;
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

CloudIdentity CloudClient::identity() const
{
    std::lock_guard<std::mutex> g (identityLock);
    return current;
}

void CloudClient::publish (const CloudIdentity& next)
{
    std::lock_guard<std::mutex> g (identityLock);
    current = next;
}

void CloudClient::initializeUserInfo (HttpAbort* abort)
{
    auto stopped = [this, abort] { return closing.aborted() || (abort != nullptr && abort->aborted()); };
    // A refresh in progress (the start-up's) is waited for only as long as
    // nobody stops this one. Plain tries rather than a timed lock: the
    // race checker does not see a timed lock taken, and would report its
    // release as the release of a lock nobody holds.
    std::unique_lock<std::mutex> one (refreshLock, std::defer_lock);
    while (! one.try_lock())
    {
        if (stopped())
            return;
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
    if (stopped())
        return;
    const auto before = identity();
    CloudIdentity next;
    publish (next);

    const juce::String storedLogin = settings.get (kLoginSetting);
    if (storedLogin.isNotEmpty() && isPlainName (storedLogin))
    {
        const juce::String script = loginRoot + "checking/getuserlogininfo.php";
        const auto r = get (HttpClient::withQuery (script, { { "login_id", storedLogin } }), kUserTimeoutMs, abort);
        juce::String data = "NoUserData";
        if (r.status == 200 && r.answered())
        {
            data = r.body;
            if (data == "error" || data == "UserDoesNotExist")
                data = "NoUserData";
        }
        else if (! stopped())
            logFailure (script, r, r.status != 200);

        if (data != "NoUserData")
        {
            next.loginId = storedLogin;
            juce::StringArray lines;
            for (const auto& line : juce::StringArray::fromTokens (data, "\r\n", ""))
                if (line.trim().isNotEmpty())
                    lines.add (line);
            next.userId = lines[0];
            next.userName = lines[1];
            next.userEmail = lines[2];
        }
        if (next.userId.isNotEmpty() && next.userName.isNotEmpty() && next.userEmail.isNotEmpty())
        {
            next.loggedIn = true;
            next.loginStatus = "loggedin";
        }
    }

    if (! next.loggedIn && ! stopped())
    {
        next.userName = accountName != nullptr ? accountName() : juce::String();
        if (isPlainName (next.userName))
        {
            const juce::String script = calibrationRoot + "DbInsertUser_nonlogged.php";
            const auto r = get (HttpClient::withQuery (script, { { "user_name", next.userName } }), kUserTimeoutMs, abort);
            if (! r.answered())
            {
                // No answer is no fault here (a start offline meets it every
                // time): the number only serves the cloud's services, and a
                // cloud calibration asks for it again. Said so, not as a failure.
                if (! stopped())
                    juce::Logger::writeToLog ("No user number without a login: no answer from "
                                              + HttpClient::withoutQuery (script) + " ("
                                              + (r.cut != HttpResponse::Cut::none ? r.cutText() : juce::String ("no connection"))
                                              + "). Harmless offline: it only serves the cloud's services, "
                                                "and a cloud calibration asks again.");
            }
            else if (const auto reply = r.body.trim(); isNonZeroWholeNumber (reply))
                next.userId = reply;
        }
    }
    // A stopped refresh learnt nothing: the identity stays as it was.
    publish (stopped() ? before : next);
}

bool CloudClient::logout()
{
    settings.set (kLoginSetting, {});
    return settings.get (kLoginSetting).isEmpty();
}

juce::String CloudClient::checkMicFile (const juce::String& serial)
{
    if (! MicCorrectionFiles::isUsableSerial (serial))
        return "NotFoundInCloud";
    const juce::String script = calibrationRoot + "checkmicfile.php";
    const auto r = get (HttpClient::withQuery (script, { { "mic_serial", serial } }), kMicCheckTimeoutMs);
    if (! r.answered())
    {
        logFailure (script, r, false);
        return "NoValue";   // no answer: the service was not asked
    }
    return r.body == "MicFileExists" ? "MicFoundInCloud" : "NotFoundInCloud";
}

bool CloudClient::downloadMicFile (const juce::String& serial, const juce::File& microphones,
                                   const juce::File& desktop)
{
    // The serial names a file and goes into the address: six letters or digits only.
    if (! MicCorrectionFiles::isUsableSerial (serial))
        return false;
    const auto target = microphones.getChildFile (MicCorrectionFiles::fileName (serial));

    const juce::String script = calibrationRoot + "micDownload.php";
    microphones.createDirectory();
    // The body goes to a file of its own beside the target and replaces the
    // target only when it arrived whole and is not empty: an answer cut short
    // never replaces a good correction file.
    juce::TemporaryFile part (target, juce::TemporaryFile::useHiddenFile);
    ExchangeAbort stop (*this, nullptr);
    const auto r = http.download (HttpClient::exactUrl (HttpClient::withQuery (script, { { "mic_sn", serial } })),
                                  scaled (kMicDownloadTimeoutMs), part.getFile(), stop.get(), HttpClient::kMaxReplyBytes);
    if (r.opened && r.status == 200)
    {
        if (r.complete && MicCorrectionFiles::isUsableDownload (part.getFile())
            && std::rename (part.getFile().getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
            return target.existsAsFile();
        juce::Logger::writeToLog ("The downloaded microphone correction file was empty or incomplete; it was not used.");
    }
    if (! r.answered())
        logFailure (script, r, false);
    return MicCorrectionFiles::copyFromDesktop (serial, microphones, desktop);
}

void CloudClient::runBeside (std::function<void()> job)
{
    if (worker == nullptr)
        worker = std::make_unique<juce::ThreadPool> (1);
    worker->addJob (std::move (job));
}

juce::String CloudClient::systemLogonName()
{
    return SystemUser::logonName();
}
