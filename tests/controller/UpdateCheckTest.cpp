/*
 * Checks how a cloud service's newest-version reply becomes "yes", "no" or an empty string, and
 * how that answer reaches the caller. The parsing runs against a fake client with canned replies,
 * then against a real client and a server on the local machine. The remaining tests leave HTTP out
 * and pass lambdas as the question. An empty string means no usable answer, which is kept apart
 * from "no".
 */
#include "FakeHttpClient.h"
#include "LocalHttpServer.h"
#include "MessageLoopFixture.h"
#include "TestLogger.h"

#include "cloud/JuceHttpClient.h"
#include "cloud/UpdateCheck.h"

#include <gtest/gtest.h>

namespace
{
const juce::String root = "https://cloud.example.org/VarkeloCloud/CloudServices/1.2/CloudTunefit/";

// Each URL gets the same reply, so the result depends on the body, measured against an installed
// version of 4.2.2.
juce::String answerFor (const juce::String& body, bool opened = true)
{
    FakeHttpClient http;
    http.handler = [&] (const juce::String&) { return HttpResponse { opened, opened ? 200 : 0, body }; };
    return UpdateCheck::isRNXUpdateAvailable (http, root, "4.2.2");
}
} // namespace

TEST (UpdateCheck, ComparesTheServicesVersionFieldByField)
{
    const std::pair<const char*, const char*> cases[] = {
        { "4.2.3", "yes" }, { "4.2.2", "no" }, { "4.1.9", "no" }, { "4.10.0", "yes" },
        { "4.2", "no" }, { "4.2.2.1", "yes" }, { "5", "yes" }, { "4.2.02", "no" },
        { "4.2.2.0", "no" }, { "3.99999999999999999999", "no" }, { "4.2.99999999999999999999", "yes" },
        // Blanks and a line break around the version are not part of it.
        { "4.2.3\n", "yes" }, { " 4.2.3\r\n", "yes" },
        // Anything else is no answer: error pages, words, signs, empty.
        { "", "" }, { "\r\n", "" }, { "<html>404 Not Found</html>", "" }, { "4.2.3-beta", "" },
        { "4.2.-1", "" }, { "4,2,3", "" }, { "version 5", "" },
    };
    for (auto& [body, expected] : cases)
        EXPECT_EQ (answerFor (body), expected) << juce::String (body).quoted();
}

TEST (UpdateCheck, AsksTheCalibrationServiceAndLogsAFailedConnection)
{
    TestLogger logger;
    FakeHttpClient http;
    // With no handler set, the fake's request ends as a failed connection.
    EXPECT_EQ (UpdateCheck::isRNXUpdateAvailable (http, root, "4.2.2"), "");
    ASSERT_EQ (http.requests().size(), 1u);
    EXPECT_EQ (http.requests()[0], root + "getnewestrnx4version.php");
    EXPECT_EQ (logger.count ("Using URL " + root + "getnewestrnx4version.php failed!"), 1);

    // No root (no controller) or a host the client refuses: nothing is asked.
    EXPECT_EQ (UpdateCheck::isRNXUpdateAvailable (http, "", "4.2.2"), "");
    EXPECT_EQ (UpdateCheck::isRNXUpdateAvailable (http, "http://cloud.example.org/", "4.2.2"), "");
    // Still one request: both calls above were turned down before reaching the client's request
    // list.
    EXPECT_EQ (http.requests().size(), 1u);
}

TEST (UpdateCheck, RealRequestAgainstTheLocalServer)
{
    sim::LocalHttpServer server ([] (const sim::LocalHttpServer::Request& r) {
        return r.path == "/CloudTunefit/getnewestrnx4version.php" ? sim::LocalHttpServer::Reply { 200, "4.3.0\n" }
                                                             : sim::LocalHttpServer::Reply { 404, "" };
    });
    ASSERT_TRUE (server.isListening());
    JuceHttpClient http;
    // The script name is appended directly, so the root passed in must end with a slash.
    EXPECT_EQ (UpdateCheck::isRNXUpdateAvailable (http, server.root() + "CloudTunefit/", "4.2.2"), "yes");
    EXPECT_EQ (UpdateCheck::isRNXUpdateAvailable (http, server.root() + "Elsewhere/", "4.2.2"), "");
}

TEST (UpdateCheck, TheAboutRemarkAsksOnceForYesAndTwiceOtherwise)
{
    struct Case { std::vector<juce::String> answers; UpdateCheck::Remark remark; size_t asked; };
    // A first "yes" settles it. Otherwise the second answer decides alone: "" then "no" is
    // upToDate, "no" then "yes" is noConnection.
    const Case cases[] = {
        { { "yes" }, UpdateCheck::Remark::updateAvailable, 1 },
        { { "no", "no" }, UpdateCheck::Remark::upToDate, 2 },
        { { "no", "yes" }, UpdateCheck::Remark::noConnection, 2 },   // the service changed between the two
        { { "", "" }, UpdateCheck::Remark::noConnection, 2 },
        { { "", "no" }, UpdateCheck::Remark::upToDate, 2 },
    };
    for (auto& c : cases)
    {
        size_t asked = 0;
        // The counter also picks the next answer, so each row needs as many answers as questions.
        const auto remark = UpdateCheck::aboutRemark ([&] { return c.answers[asked++]; });
        EXPECT_EQ (remark, c.remark);
        EXPECT_EQ (asked, c.asked);
    }
}

TEST (UpdateCheck, RunsBesideTheMessageThreadAndDropsAnAnswerNobodyWaitsFor)
{
    ScopedMessageLoop loop;
    // Atomic because this thread sets it while the worker polls it.
    std::atomic<bool> release { false };
    juce::String got;
    bool called = false;
    auto pending = UpdateCheck::runBeside ([&] {
        while (! release)
            juce::Thread::sleep (1);
        return juce::String ("yes");
    }, [&] (const juce::String& a) { got = a; called = true; });

    loop.dispatch (30); // the message thread goes on while the question runs
    EXPECT_FALSE (called);
    release = true;
    ASSERT_TRUE (loop.dispatchUntil ([&] { return called; }));
    EXPECT_EQ (got, "yes");
    EXPECT_TRUE (called);

    called = false;
    auto dropped = UpdateCheck::runBeside ([] { return juce::String ("no"); },
                                           [&] (const juce::String&) { called = true; });
    dropped.reset();
    // Waiting for the worker first gives a wrongly delivered answer its chance to arrive in the
    // dispatch below; otherwise the check could pass merely by being early.
    EXPECT_TRUE (UpdateCheck::waitForRunning (2000));
    loop.dispatch (30);
    EXPECT_FALSE (called);
}
