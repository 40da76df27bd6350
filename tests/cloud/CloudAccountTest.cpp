/*
 * Runs the cloud client against a local HTTP server that gives prepared replies and records what
 * it was asked. A typical test sets a route, makes a client call, then compares the result with
 * the recorded requests and the captured log lines. The settings file is the state shared between
 * steps: it holds the host, from which the service roots are built, and the login id, from which
 * initializeUserInfo() makes the identity that identity() returns. Later tests send oversized,
 * slow, malformed or deeply nested replies and stop calls from a second thread. The identity
 * thread test uses a fake transport instead, and the address rules need no transport.
 */
#include "FakeHttpClient.h"
#include "LocalHttpServer.h"
#include "TestLogger.h"
#include "controller/ControllerFixture.h"

#include "cloud/CloudClient.h"
#include "cloud/JuceHttpClient.h"
#include "controller/SettingsFile.h"
#include "outside/OutsideText.h"

#include <sys/stat.h>

#include <chrono>
#include <thread>

// The account side of the cloud client against the stand-in server, through
// the real HTTP client.
namespace
{
using Reply = sim::LocalHttpServer::Reply;

const juce::String kEmail = "jo.doe+rnx@example.org";
const juce::String kPassword = juce::String::fromUTF8 ("p&ss=w rd?#%\xc3\xbc"); // characters that would change an address
const juce::String kLoginId = "L-77&x=1";

// A port on 127.0.0.1 that nobody listens on.
int closedPort()
{
    // Port 0 lets the system choose a free port. The number is read while the socket is still
    // bound, because close() gives it up.
    juce::StreamingSocket s;
    s.createListener (0, "127.0.0.1");
    const int port = s.getBoundPort();
    s.close();
    return port;
}

// Gives each test its own settings folder, log and server, with a client already pointed at that
// server.
class CloudAccount : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (server.isListening());
        connectTo (server.root());
    }

    // Also called inside a test to move to another host. The host has to be stored before the
    // client and its service roots are made from these settings; the account name set here becomes
    // the user name of an identity without a login.
    void connectTo (const juce::String& host)
    {
        settings = std::make_unique<SettingsFile> (home.get().getChildFile ("conf/Varkelo/RNXv4.cfg"));
        settings->set (CloudClient::kHostSetting, host);
        client = std::make_unique<CloudClient> (http, *settings);
        client->accountName = [] { return juce::String ("Jo Doe"); };
        client->buildServiceRoots();
    }

    static juce::String login() { return sim::LocalHttpServer::servicePath ("Login/ruzidivizarizezu/userlogin.php"); }
    static juce::String userInfo() { return sim::LocalHttpServer::servicePath ("Login/checking/getuserlogininfo.php"); }
    static juce::String registration() { return sim::LocalHttpServer::servicePath ("CloudTunefit/DbInsertUser_nonlogged.php"); }

    // Members are destroyed in reverse order, so the client goes before the settings and the
    // transport it was built with.
    TempFolder home;
    TestLogger logger;
    sim::LocalHttpServer server;
    JuceHttpClient http;
    std::unique_ptr<SettingsFile> settings;
    std::unique_ptr<CloudClient> client;
};
} // namespace

TEST_F (CloudAccount, EveryRequestHasItsAddressMethodAndFieldsInOrder)
{
    server.speakAccountContract (kEmail, kPassword, kLoginId, "Jo");
    server.route (sim::LocalHttpServer::servicePath ("CloudTunefit/checkmicfile.php"), Reply { 200, "MicFileExists" });

    struct Case
    {
        std::function<void()> call;
        const char* path;    // under the service root, "/" for the host itself
        const char* query;   // exactly as sent
    };
    // The two initializeUserInfo() rows set the login id themselves, because it decides the
    // request: a stored id asks for the user record, an empty one for an anonymous registration.
    // The queries are compared in their encoded form, so "+" must appear as %2B, "@" as %40 and
    // the last password character as its two UTF-8 bytes, %C3%BC.
    const Case cases[] = {
        { [&] { EXPECT_TRUE (client->canConnectToServer()); }, "/", "" },
        { [&] { EXPECT_TRUE (client->pingCloudServer()); }, "CloudTunefit/ping.php", "" },
        { [&] { EXPECT_TRUE (client->login (kEmail, kPassword).ok()); }, "Login/ruzidivizarizezu/userlogin.php",
          "emailAddress=jo.doe%2Brnx%40example.org&password=p%26ss%3Dw%20rd%3F%23%25%C3%BC" },
        { [&] { settings->set (CloudClient::kLoginSetting, kLoginId); client->initializeUserInfo(); },
          "Login/checking/getuserlogininfo.php", "login_id=L-77%26x%3D1" },
        { [&] { settings->set (CloudClient::kLoginSetting, ""); client->initializeUserInfo(); },
          "CloudTunefit/DbInsertUser_nonlogged.php", "user_name=Jo%20Doe" },
        { [&] { EXPECT_EQ (client->checkMicFile ("A1B2C3"), "MicFoundInCloud"); }, "CloudTunefit/checkmicfile.php",
          "mic_serial=A1B2C3" },
    };
    for (const auto& c : cases)
    {
        // Cleared for each case, so that a call which sends a second request fails the count below
        // instead of hiding among earlier ones.
        server.clearRequests();
        c.call();
        const auto asked = server.requests();
        ASSERT_EQ (asked.size(), 1u) << c.path;
        const juce::String path (c.path);
        EXPECT_EQ (asked[0].method, "GET") << c.path;
        EXPECT_EQ (asked[0].path, path == "/" ? path : sim::LocalHttpServer::servicePath (path));
        EXPECT_EQ (asked[0].query, juce::String (c.query)) << c.path;
        EXPECT_EQ (asked[0].body, "") << c.path;
    }
    // Looks once more after the loop: no further request has come in since the last case was
    // checked.
    EXPECT_EQ (server.requests().size(), 1u);
}

TEST_F (CloudAccount, ProbesTakeOnlyTheExactAnswer)
{
    // A trailing space or line break is enough for a refusal, so the body has to be compared whole
    // and untrimmed.
    const std::pair<const char*, bool> hostPages[] = {
        { "Varkelo Cloud Server", true }, { "Varkelo Cloud Server ", false },
        { "Varkelo Cloud Server\n", false }, { "<html>Not Found</html>", false },
    };
    for (const auto& [body, ok] : hostPages)
    {
        server.route ("/", Reply { 404, body });   // the status is not looked at
        EXPECT_EQ (client->canConnectToServer(), ok) << body;
    }
    for (const auto& [body, ok] : { std::pair<const char*, bool> { "success", true }, { "success\n", false }, { "", false } })
    {
        server.route (sim::LocalHttpServer::servicePath ("CloudTunefit/ping.php"), Reply { 200, body });
        EXPECT_EQ (client->pingCloudServer(), ok) << body;
    }
    EXPECT_TRUE (logger.lines().empty()) << "an answer that is not the expected one is no failure to log";
}

TEST_F (CloudAccount, LoginOutcomesByStatusAndBody)
{
    const juce::String valid = R"({"sessionId":"s1","extra":3,"user":{"loginId":"L-77","emailAddress":"a@b.c","screenName":"Jo"}})";
    struct Case
    {
        Reply reply;
        const char* outcome;
        bool logged;
    };
    // The status is judged before the body: a 500 with a valid login in it is still a database
    // error. Within a 200, an empty or missing sessionId means wrong credentials, even beside an
    // empty user; with a sessionId present, a missing user or screenName means a missing token. A
    // body that is no JSON gives an empty outcome and no log line.
    const Case cases[] = {
        { { 200, valid }, "LoginOK", false },
        { { 200, R"({"sessionId":"","user":{"loginId":"L","emailAddress":"a","screenName":"b"}})" }, "WrongCredential", true },
        { { 200, R"({"user":{}})" }, "WrongCredential", true },
        { { 200, R"({"sessionId":"s1","user":{"loginId":"L","emailAddress":"a"}})" }, "An error occurred: token missing", true },
        { { 200, R"({"sessionId":"s1"})" }, "An error occurred: token missing", true },
        { { 200, "<html>garbled" }, "", false },
        { { 401, "" }, "An error occurred: unauthorized request", true },
        { { 404, "" }, "An error occurred: service cannot be found in the cloud", true },
        { { 500, valid }, "Database connection error occurred in cloud.", true },
        { { 503, valid }, "An error occurred! status code: 503", true },
    };
    for (const auto& c : cases)
    {
        logger.clear();
        server.route (login(), c.reply);
        const auto reply = client->login (kEmail, kPassword);
        EXPECT_EQ (reply.outcome, juce::String (c.outcome)) << c.reply.body;
        // A refused login must hand out no id, even where the body carried one, as the 500 and 503
        // rows do.
        EXPECT_EQ (reply.loginId, juce::String (reply.ok() ? "L-77" : "")) << c.reply.body;
        EXPECT_EQ (logger.count ("In Utils.Login(), " + juce::String (c.outcome)), c.logged ? 1 : 0) << c.outcome;
        // The total is checked beside the exact message, so an extra line with other wording is
        // caught too.
        EXPECT_EQ ((int) logger.lines().size(), c.logged ? 1 : 0) << c.outcome;
    }
    EXPECT_EQ (settings->get (CloudClient::kLoginSetting), "") << "the login itself stores nothing";
}

TEST_F (CloudAccount, NoAnswerWithinTheTimeOutOrAtAClosedPort)
{
    // The service answers after three seconds; the time-outs are cut to a tenth.
    client->timeoutScale = 0.1;
    // At this scale a ping is allowed 1 s, so a reply held back for 3000 ms comes too late.
    server.route (sim::LocalHttpServer::servicePath ("CloudTunefit/ping.php"), Reply { 200, "success", 3000 });
    EXPECT_FALSE (client->pingCloudServer());
    EXPECT_EQ (logger.count ("Using URL " + client->calibrationRoot + "ping.php failed!"), 1);

    // A connection closed without an answer.
    server.route (login(), Reply { 200, "", 0, true });
    auto reply = client->login (kEmail, kPassword);
    // Status 0 stands for a request that got no answer; unreachable lets a caller tell this from a
    // refusal by the service.
    EXPECT_EQ (reply.outcome, "An error occurred! status code: 0");
    EXPECT_TRUE (reply.unreachable);

    connectTo ("http://127.0.0.1:" + juce::String (closedPort()) + "/");
    // The earlier failures have logged already, and the list below is compared from its first
    // line.
    logger.clear();
    EXPECT_FALSE (client->canConnectToServer());
    EXPECT_FALSE (client->pingCloudServer());
    reply = client->login (kEmail, kPassword);
    EXPECT_EQ (reply.outcome, "An error occurred! status code: 0");
    EXPECT_TRUE (reply.unreachable);
    // With an id stored, the refresh first asks for the user record and, when that fails, falls
    // back to the anonymous registration. This is why the two last expected lines come from one
    // call.
    settings->set (CloudClient::kLoginSetting, kLoginId);
    client->initializeUserInfo();
    const auto user = client->identity();
    EXPECT_FALSE (user.loggedIn);
    EXPECT_EQ (user.userName, "Jo Doe");
    EXPECT_EQ (user.userId, "");
    EXPECT_EQ (settings->get (CloudClient::kLoginSetting), kLoginId) << "kept for the next start";

    const auto lines = logger.lines();
    // The lines stand in the order of the calls above. The login adds two of them, one for the
    // failed request and one for its outcome.
    const juce::String expected[] = {
        "Using URL " + client->cloudHost + " failed!",
        "Using URL " + client->calibrationRoot + "ping.php failed!",
        "Using URL " + client->communityLoginRoot + "userlogin.php failed!",
        "In Utils.Login(), An error occurred! status code: 0",
        "Using URL " + client->loginRoot + "checking/getuserlogininfo.php failed with status code: 0",
        "No user number without a login: no answer from " + client->calibrationRoot
            + "DbInsertUser_nonlogged.php (no connection). Harmless offline: it only serves the cloud's "
              "services, and a cloud calibration asks again.",
    };
    // An ASSERT, because the loop indexes expected by the number of logged lines and would run
    // past its end if there were more.
    ASSERT_EQ (lines.size(), std::size (expected));
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ (lines[i], expected[i]);
}

TEST_F (CloudAccount, UserRecordsAndAnonymousRegistrations)
{
    settings->set (CloudClient::kLoginSetting, kLoginId);
    // The record lacks its third line, the e-mail address. The refresh therefore registers
    // anonymously and takes the number 42 from there, while the identity still carries the stored
    // login id.
    server.route (userInfo(), Reply { 200, "17\nname\n" });
    server.route (registration(), Reply { 200, "42" });
    client->initializeUserInfo();
    auto user = client->identity();
    EXPECT_FALSE (user.loggedIn) << "two lines are no whole record";
    EXPECT_EQ (user.loginStatus, "nonlogged");
    EXPECT_EQ (user.loginId, kLoginId);
    EXPECT_EQ (user.userName, "Jo Doe");
    EXPECT_EQ (user.userId, "42");

    settings->set (CloudClient::kLoginSetting, "");
    // The answer is trimmed but otherwise kept as text: " 42 " becomes "42" and "42abc" stays
    // whole. "0" and "abc" give no number, which leaves the user id empty.
    const std::pair<const char*, const char*> registrations[] = {
        { "0", "" }, { "abc", "" }, { "42", "42" }, { " 42 ", "42" }, { "42abc", "42abc" }, { "-7", "-7" },
    };
    for (const auto& [answer, id] : registrations)
    {
        server.route (registration(), Reply { 200, answer });
        client->initializeUserInfo();
        user = client->identity();
        EXPECT_EQ (user.userId, juce::String (id)) << answer;
        EXPECT_EQ (user.loginId, "");
        EXPECT_EQ (user.userEmail, "");
    }
    // The first refresh asked twice, for the record and for the registration; the six answers
    // after it cost one request each, which makes 8.
    EXPECT_EQ (server.requests().size(), 2u + std::size (registrations)) << "no user-info request without a login";
}

TEST_F (CloudAccount, LoginIdStaysInThePrivateSettingsFileAndNoSecretReachesTheLog)
{
    server.speakAccountContract (kEmail, kPassword, kLoginId, "Jo");

    // A wrong password, then the whole cycle: login, identity, logout, anonymous identity.
    EXPECT_EQ (client->login (kEmail, "wrong").outcome, "WrongCredential");
    const auto reply = client->login (kEmail, kPassword);
    ASSERT_TRUE (reply.ok());
    // login() stores nothing, so the caller has to store the id before the refresh, which reads it
    // from the settings.
    settings->set (CloudClient::kLoginSetting, reply.loginId);
    client->initializeUserInfo();
    auto user = client->identity();
    EXPECT_TRUE (user.loggedIn);
    EXPECT_EQ (user.loginStatus, "loggedin");
    EXPECT_EQ (user.loginId, kLoginId);
    EXPECT_EQ (user.userId, "17");
    EXPECT_EQ (user.userName, "Jo");
    EXPECT_EQ (user.userEmail, kEmail);

    const auto file = settings->getFile();
    // Only the start of the id is looked for. It has no "&" or "=" in it, so the check does not
    // depend on how the file writes those characters.
    EXPECT_TRUE (file.loadFileAsString().contains ("L-77")) << "the login id is stored";
    struct stat st {};
    ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &st), 0);
    // Read and write for the owner and nothing for group or others, since the file holds the login
    // id.
    EXPECT_EQ (st.st_mode & 0777, 0600u);

    EXPECT_TRUE (client->logout());
    EXPECT_TRUE (client->logout()) << "nothing stored is still a success";
    EXPECT_FALSE (file.loadFileAsString().contains ("L-77"));
    client->initializeUserInfo();
    user = client->identity();
    EXPECT_FALSE (user.loggedIn);
    EXPECT_EQ (user.userName, "Jo Doe");
    EXPECT_EQ (user.userId, "42");

    // Failing statuses log their addresses; still no secret.
    server.route (userInfo(), Reply { 500, "" });
    // The logout removed the id. It is stored again so that the failing user-info request carries
    // it in its address, where a careless log line would show it.
    settings->set (CloudClient::kLoginSetting, kLoginId);
    client->initializeUserInfo();
    server.route (login(), Reply { 404, "" });
    client->login (kEmail, kPassword);

    // Without this the loop below would pass on an empty log and prove nothing.
    ASSERT_FALSE (logger.lines().empty());
    // The e-mail address and the login id are also looked for percent-encoded, the form they take
    // in a request address.
    for (const auto& line : logger.lines())
        for (const auto& secret : { kEmail, kPassword, juce::String ("wrong"), kLoginId, juce::String ("L-77"),
                                    HttpClient::percentEncode (kEmail), HttpClient::percentEncode (kLoginId) })
            EXPECT_FALSE (line.contains (secret)) << line;
}

TEST (CloudIdentityThreads, ReadersSeeWholeIdentitiesWhileARefreshRuns)
{
    TempFolder home;
    SettingsFile settings (home.get().getChildFile ("s.cfg"));
    settings.set (CloudClient::kLoginSetting, "abc");
    FakeHttpClient http;
    std::atomic<int> calls { 0 };
    // Runs on the refresher thread. The counter rises only for user-record requests: odd ones get
    // a whole record, even ones the answer that the user is gone, so the identity keeps switching
    // between logged in and anonymous.
    http.handler = [&calls] (const juce::String& address) {
        // Every other refresh finds the user gone.
        if (address.contains ("getuserlogininfo"))
            return HttpResponse { true, 200, (++calls % 2) != 0 ? "17\nJo\njo@example.org" : "UserDoesNotExist" };
        return HttpResponse { true, 200, "42" };
    };
    CloudClient client (http, settings);
    client.accountName = [] { return juce::String ("anon"); };
    client.buildServiceRoots();

    std::atomic<bool> done { false };
    std::thread refresher ([&] {
        for (int i = 0; i < 200; ++i)
            client.initializeUserInfo();
        done = true;
    });
    int seenLoggedIn = 0;
    while (! done)
    {
        // The fields compared below come from one call. If a refresh could be seen half done, a
        // logged-in status might stand beside the name "anon" or an empty e-mail address.
        const auto user = client.identity();
        EXPECT_EQ (user.loggedIn, user.loginStatus == "loggedin");
        if (user.loggedIn)
        {
            ++seenLoggedIn;
            EXPECT_EQ (user.userName, "Jo");
            EXPECT_EQ (user.userEmail, "jo@example.org");
            EXPECT_EQ (user.loginId, "abc");
        }
        else
            EXPECT_TRUE (user.userEmail.isEmpty());
    }
    // Joined before the counter is compared and before the client and settings that the thread
    // uses go out of scope.
    refresher.join();
    // 200 refreshes made 200 record requests, so the answer that the user does not exist leaves
    // the stored login in place; had it been removed, the next refresh would have skipped the
    // record.
    EXPECT_EQ (calls.load(), 200);
}

TEST (CloudQuery, EveryValueIsPercentEncoded)
{
    // Letters, digits and "-._~" pass unchanged.
    EXPECT_EQ (HttpClient::percentEncode ("aZ09-._~"), "aZ09-._~");
    EXPECT_EQ (HttpClient::percentEncode ("a b&c=d?e#f/g+h%i"), "a%20b%26c%3Dd%3Fe%23f%2Fg%2Bh%25i");
    // Encoding goes byte by byte over the UTF-8 text, so one character can become two groups, and
    // a line break cannot reach the request line as it is.
    EXPECT_EQ (HttpClient::percentEncode (juce::String::fromUTF8 ("\xc3\xbc\r\n")), "%C3%BC%0D%0A");
    // An empty value still writes its name and the equals sign.
    EXPECT_EQ (HttpClient::withQuery ("https://h/x.php", { { "a", "1 2" }, { "b", "" } }), "https://h/x.php?a=1%202&b=");
    // An address that is already encoded must not be encoded again, or %2B would turn into %252B
    // and reach the service as other text.
    EXPECT_EQ (HttpClient::exactUrl ("http://127.0.0.1:1/x.php?a=%2B").toString (true), "http://127.0.0.1:1/x.php?a=%2B");
}

// ---- hostile replies: each would crash, flood or hold up the client before

namespace
{
// The unsigned difference stays right when the millisecond counter wraps: from 0xFFFFFF00 to 0x100
// it gives 512 ms.
double secondsSince (juce::uint32 startMs) { return (juce::Time::getMillisecondCounter() - startMs) / 1000.0; }
} // namespace

TEST_F (CloudAccount, DeeplyNestedRepliesAreRefusedNotParsed)
{
    // 60,000 levels overflow the framework parser's stack in a Debug build.
    server.route (login(), Reply { 200, sim::LocalHttpServer::nestedJson (60000) });
    const auto reply = client->login (kEmail, kPassword);
    EXPECT_EQ (reply.outcome, "") << "the same as a reply that is no JSON";
    EXPECT_FALSE (reply.ok());
    // A reply that is merely no JSON logs nothing, so this line is what tells the two cases apart,
    // their outcome being the same empty text.
    EXPECT_EQ (logger.count ("Refusing the login reply: JSON nested deeper than 64 levels"), 1);
    EXPECT_EQ (settings->get (CloudClient::kLoginSetting), "");
}

TEST_F (CloudAccount, ALoginIdIsStoredOnlyWhenItIsPlain)
{
    // The id is pasted into the JSON as it stands, so the rows must be written as the inside of a
    // JSON string. "\\r\\n" in the source thus arrives as an escape, and the parser turns it into
    // a real line break.
    auto replyWith = [] (const juce::String& id) {
        return Reply { 200, R"({"sessionId":"s1","user":{"loginId":")" + id + R"(","emailAddress":"a@b.c","screenName":"Jo"}})" };
    };
    // 128 characters is the longest id accepted and 129 the first refused. Spaces and control
    // characters are refused at whatever length, while "&" and "=" are allowed.
    const std::pair<juce::String, bool> ids[] = {
        { "L-77", true },
        { "L-77&x=1", true },   // percent-encoded wherever it goes
        { juce::String::repeatedString ("a", 128), true },
        { juce::String::repeatedString ("a", 129), false },
        { juce::String::repeatedString ("a", 1024 * 1024), false },   // a larger reply is cut by the body cap
        { "L-77\\r\\nother=1", false },   // a JSON escape: a real line break in the id
        { "L 77", false },
        { "L-77\\u0007", false },
    };
    // These cases are about the body and its cap, not the deadline: a loaded,
    // sanitized run may take long for a reply of a megabyte.
    client->timeoutScale = 6.0;
    for (const auto& [id, plain] : ids)
    {
        logger.clear();
        server.route (login(), replyWith (id));
        const auto reply = client->login (kEmail, kPassword);
        // The message shows only the first 40 characters, as one of the ids is a megabyte long.
        EXPECT_EQ (reply.ok(), plain) << id.substring (0, 40);
        if (! plain)
        {
            EXPECT_EQ (reply.outcome, "An error occurred: invalid login id");
            EXPECT_EQ (reply.loginId, "");
            EXPECT_EQ (logger.countContaining ("Refusing the login reply: the login id is not a plain id"), 1);
        }
    }
}

TEST_F (CloudAccount, EveryRequestEndsByItsDeadlineHoweverSlowlyTheServerSends)
{
    client->timeoutScale = 0.1;   // a 1 s login, a 1 s ping
    // The text is a valid login, so a client that waited for all of it would succeed and fail the
    // test. The padding makes it long enough: the 94 bytes without it would trickle in within half
    // a second at 200 bytes per second, inside the 1 s allowed.
    const juce::String body = R"({"sessionId":"s1","user":{"loginId":"L-77","emailAddress":"a@b.c","screenName":"Jo"},"pad":")"
                              + juce::String::repeatedString ("x", 4000) + "\"}";
    struct Case
    {
        const char* what;
        Reply reply;
        int status;   // 0: the head came, but not the first byte of the body
    };
    Reply trickle { 200, body };
    trickle.bytesPerSecond = 200;   // 20 s for the whole body
    Reply stall { 200, body };
    // The connection stays open and silent after ten bytes, so the deadline has to end the
    // request, not a closed connection.
    stall.stallAfter = 10;
    stall.stallMs = 20000;
    Reply headerOnly { 200, body };
    headerOnly.stallAfter = 0;
    headerOnly.stallMs = 20000;
    for (const auto& c : { Case { "trickle", trickle, 200 }, Case { "stall", stall, 200 }, Case { "head only", headerOnly, 0 } })
    {
        logger.clear();
        server.route (login(), c.reply);
        const auto started = juce::Time::getMillisecondCounter();
        const auto reply = client->login (kEmail, kPassword);
        // Five seconds leaves room for a slow machine above the 1 s deadline, yet is far below the
        // 20 s these replies would take.
        EXPECT_LT (secondsSince (started), 5.0) << c.what;
        EXPECT_FALSE (reply.ok()) << c.what;
        // Once part of the body has arrived the outcome names status 200, though the login failed.
        // Callers must go by ok() and unreachable, not by the number.
        EXPECT_EQ (reply.outcome, "An error occurred! status code: " + juce::String (c.status)) << c.what;
        EXPECT_TRUE (reply.unreachable) << c.what;
        EXPECT_EQ (logger.count ("Refusing the reply of " + client->communityLoginRoot
                                 + "userlogin.php: no whole reply within the time allowed"), 1) << c.what;
    }
}

// A probe stopped by its job's Cancel did not fail: it logs no failed request.
TEST_F (CloudAccount, AProbeStoppedByItsCancelLogsNoFailure)
{
    struct Case
    {
        const char* what;
        juce::String path;
        std::function<bool (HttpAbort&)> probe;
    };
    const std::vector<Case> cases {
        { "the host check", "/", [this] (HttpAbort& a) { return client->canConnectToServer (&a); } },
        { "the ping", sim::LocalHttpServer::servicePath ("CloudTunefit/ping.php"),
          [this] (HttpAbort& a) { return client->pingCloudServer (&a); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        server.clearRequests();
        logger.clear();
        // Held back for a minute, so the probe is still waiting when the abort comes.
        server.route (c.path, Reply { 200, "success", 60000 });
        // A new one for each case, because the one before has already fired.
        HttpAbort abort;
        std::thread stopper ([&] {
            // The abort waits until the server has recorded the request, so it stops one that is
            // under way and not one still to be sent. After 3000 waits of 10 ms, about 30 s, it
            // fires anyway, so join() cannot hang on a request that never came.
            auto seen = [&] {
                for (const auto& r : server.requests())
                    if (r.path == c.path)
                        return true;
                return false;
            };
            for (int i = 0; i < 3000 && ! seen(); ++i)
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            abort.abort();
        });
        EXPECT_FALSE (c.probe (abort));
        stopper.join();
        // Matches the "Using URL ... failed!" line that an unreachable probe writes.
        EXPECT_EQ (logger.countContaining ("failed!"), 0);
    }
}

// A refresh of the identity stopped by its job's Cancel while a request is
// under way did not fail and learnt nothing: no failed request is logged and
// the identity stays as it was, whichever request was stopped.
TEST_F (CloudAccount, ARefreshStoppedByItsCancelLogsNoFailureAndKeepsTheIdentity)
{
    struct Case
    {
        const char* what;
        juce::String storedLogin;   // during the stopped refresh
        juce::String stoppedAt;     // the request under way when Cancel comes
        std::function<void()> before;   // what the identity was made of
    };
    const std::vector<Case> cases {
        // A stored login whose record the service did not give at the last
        // refresh, the anonymous registration not numbered either: a run
        // refreshes again, and its Cancel comes while the record is asked for.
        { "a stored login's user record", kLoginId, userInfo(),
          [&] {
              // The refused record and the registration answer "0" leave an anonymous identity
              // without a number.
              settings->set (CloudClient::kLoginSetting, kLoginId);
              server.route (userInfo(), Reply { 500, "" });
              server.route (registration(), Reply { 200, "0" });
          } },
        // A logged-in user who logged out: the anonymous registration is stopped.
        { "the anonymous registration", "", registration(),
          [&] {
              // The record has its three lines, here ended by CR LF, so the identity starts out
              // logged in as Jo.
              settings->set (CloudClient::kLoginSetting, kLoginId);
              server.route (userInfo(), Reply { 200, "17\r\nJo\r\njo@example.org\r\n" });
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.before();
        client->initializeUserInfo();
        // The snapshot is taken before the settings and routes change. In the second case it still
        // says logged in while the stored login is emptied below, and the stopped refresh must
        // leave even that alone.
        const auto before = client->identity();
        ASSERT_TRUE (before.userName.isNotEmpty());

        settings->set (CloudClient::kLoginSetting, c.storedLogin);
        // Both routes now answer differently and late. A reply used in spite of the abort would
        // show up as Kim or as number 42 in the comparison.
        server.route (userInfo(), Reply { 200, "17\r\nKim\r\nkim@example.org\r\n", 60000 });
        server.route (registration(), Reply { 200, "42", 60000 });
        // Drops the requests of the refresh that built the identity, so that the count below
        // covers just the stopped one.
        server.clearRequests();
        logger.clear();
        HttpAbort abort;
        std::thread stopper ([&] {
            auto seen = [&] {
                for (const auto& r : server.requests())
                    if (r.path == c.stoppedAt)
                        return true;
                return false;
            };
            for (int i = 0; i < 3000 && ! seen(); ++i)
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            abort.abort();
        });
        client->initializeUserInfo (&abort);
        stopper.join();

        // A stopped record request must not be taken for a failed one, which would go on to the
        // anonymous registration.
        ASSERT_EQ (server.requests().size(), 1u) << "nothing asked after the stopped request";
        EXPECT_EQ (server.requests()[0].path, c.stoppedAt);
        // Searched without the exclamation mark, because a failed record request is logged as
        // "failed with status code".
        EXPECT_EQ (logger.countContaining ("failed"), 0);
        const auto after = client->identity();
        EXPECT_EQ (after.loggedIn, before.loggedIn);
        EXPECT_EQ (after.loginStatus, before.loginStatus);
        EXPECT_EQ (after.loginId, before.loginId);
        EXPECT_EQ (after.userId, before.userId);
        EXPECT_EQ (after.userName, before.userName);
        EXPECT_EQ (after.userEmail, before.userEmail);
    }
}

TEST_F (CloudAccount, ALargeBodyIsNotReadBeyondItsCap)
{
    Reply huge;
    huge.bytes = sim::LocalHttpServer::filler (10 * 1024 * 1024);
    client->timeoutScale = 6.0;   // the cap is tested here, not the deadline
    server.route (sim::LocalHttpServer::servicePath ("CloudTunefit/ping.php"), huge);
    EXPECT_FALSE (client->pingCloudServer());
    EXPECT_EQ (logger.count ("Refusing the reply of " + client->calibrationRoot
                             + "ping.php: the reply is larger than allowed"), 1);

    // The same straight from the transport, announced length or not.
    const auto r = http.get (HttpClient::exactUrl (client->calibrationRoot + "ping.php"), kHangLimitMs);
    EXPECT_TRUE (r.opened);
    EXPECT_FALSE (r.complete);
    EXPECT_EQ (r.cut, HttpResponse::Cut::tooLarge);
    EXPECT_TRUE (r.body.isEmpty()) << "no part is taken for the whole";

    Reply justUnder;
    // Exactly the cap, which is still accepted; one byte more is over it. The length below counts
    // characters, so it equals the byte count only because the filler has one byte per character.
    justUnder.bytes = sim::LocalHttpServer::filler ((size_t) HttpClient::kMaxReplyBytes);
    server.route (sim::LocalHttpServer::servicePath ("CloudTunefit/ping.php"), justUnder);
    const auto whole = http.get (HttpClient::exactUrl (client->calibrationRoot + "ping.php"), kHangLimitMs);
    EXPECT_TRUE (whole.answered());
    EXPECT_EQ (whole.body.length(), (int) HttpClient::kMaxReplyBytes);
}

// The framework steps over a character by its lead byte: a body ending in a
// cut character was read past its end by the first substring. Every body is
// strict UTF-8 when it leaves the client, each malformed sequence read as
// U+FFFD and every well-formed character kept.
TEST_F (CloudAccount, EveryReplyBodyIsStrictUtf8)
{
    const std::string r = "\xEF\xBF\xBD";   // U+FFFD
    // A sequence that starts well and is cut off gives one U+FFFD for its whole prefix, as with F0
    // 9F 8E before the "a". Bytes that cannot belong together give one each, so the surrogate ED
    // A0 80 becomes three. The literals are split before "a", "5" and "3" because a hex escape
    // would swallow a following hex digit, and the last row gives its length because a plain
    // literal would end at the zero byte.
    const struct { const char* what; std::string sent, body; } cases[] = {
        { "a two-byte character cut at the end", "42\xC3", "42" + r },
        { "a three-byte character cut at the end", "queue \xE2\x82", "queue " + r },
        { "a four-byte character cut by a letter", "\xF0\x9F\x8E" "a", r + "a" },
        { "an overlong e", "1\xC1\xA5" "5", "1" + r + r + "5" },
        { "a lone continuation byte", "\xAD" "3", r + "3" },
        { "a surrogate", "\xED\xA0\x80", r + r + r },
        { "beyond U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r },
        { "F5 and FF", "\xF5\xFF", r + r },
        { "well-formed characters", "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5", "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5" },
        { "a zero byte ends the text", std::string ("ok\0\xC3", 4), "ok" },
    };
    const auto path = sim::LocalHttpServer::servicePath ("CloudTunefit/ping.php");
    for (const auto& c : cases)
    {
        Reply reply;
        // Sent as bytes with an explicit size, so malformed sequences and the zero byte reach the
        // client unchanged.
        reply.bytes = juce::MemoryBlock (c.sent.data(), c.sent.size());
        server.route (path, reply);
        const auto got = http.get (HttpClient::exactUrl (client->calibrationRoot + "ping.php"), kHangLimitMs);
        ASSERT_TRUE (got.answered()) << c.what;
        EXPECT_TRUE (OutsideText::isStrictUtf8 (got.body)) << c.what;
        EXPECT_EQ (std::string (got.body.toRawUTF8()), c.body) << c.what;
        // These bodies are shorter than 32 characters, so the substring has to walk to the very
        // end and return the whole text.
        EXPECT_EQ (got.body.substring (0, 32), got.body) << c.what;
    }
}

TEST_F (CloudAccount, AGetIsStoppedAtOnceByItsAbortAndByTheClientGoing)
{
    server.route (sim::LocalHttpServer::servicePath ("CloudTunefit/ping.php"), Reply { 200, "success", 20000 });

    // A plain GET on the transport, stopped from another thread.
    HttpAbort abort;
    std::thread stopper ([&abort] {
        // Gives the GET time to get under way before it is stopped.
        juce::Thread::sleep (300);
        abort.abort();
    });
    auto started = juce::Time::getMillisecondCounter();
    // The reply takes 20 s and the time-out is 60 s, so an end within 3 s can only come from the
    // abort.
    const auto r = http.get (HttpClient::exactUrl (client->calibrationRoot + "ping.php"), 60000, &abort);
    stopper.join();
    EXPECT_LT (secondsSince (started), 3.0);
    EXPECT_FALSE (r.answered());
    EXPECT_EQ (r.cut, HttpResponse::Cut::aborted);

    // The client goes while its worker waits for the login: the quit does not wait for the server.
    server.route (login(), Reply { 200, "{}", 20000 });
    std::atomic<bool> answered { false };
    // The job holds the client itself: the test's pointer to it is reset meanwhile.
    auto* running = client.get();
    client->runBeside ([running, &answered] {
        running->login (kEmail, kPassword);
        answered = true;
    });
    juce::Thread::sleep (300);
    started = juce::Time::getMillisecondCounter();
    // Destroying the client has to stop the waiting login and then wait for the job to end, since
    // the job still uses the client. The login's own limit is 10 s at the normal scale, so
    // finishing within 3 s shows that it was stopped and did not time out.
    client.reset();
    EXPECT_LT (secondsSince (started), 3.0);
    EXPECT_TRUE (answered.load()) << "the running job ended on its own";
}

TEST (CloudHosts, PlainHttpOnlyToThisComputer)
{
    const std::pair<const char*, bool> cases[] = {
        { "https://cloud.example.org/", true },
        { "http://127.0.0.1/", true },
        { "http://127.0.0.1:8080/x", true },
        { "http://localhost:1/", true },
        { "http://[::1]/", true },
        { "http://[::1]:8080/a?b", true },
        { "http://[::1]x/", false },
        { "http://[::1]:80x/", false },
        { "http://127.0.0.1@cloud.example.org/", false },
        { "http://127.0.0.1.example.org/", false },
        { "http://cloud.example.org/", false },
        { "ftp://127.0.0.1/", false },
    };
    for (const auto& [address, allowed] : cases)
        EXPECT_EQ (HttpClient::isAllowed (juce::URL (address)), allowed) << address;
    // The checked host ends in a slash, so that service paths can be appended to it directly.
    EXPECT_EQ (CloudClient::checkedHost ("http://[::1]:8080"), "http://[::1]:8080/");
}
