#include "ControllerFixture.h"

#include "cloud/CloudClient.h"
#include "controller/SetupFileOwner.h"

// What quitting does on the controller's side: the open setup written to its
// file, a login the user did not keep forgotten, the units put to standby.
class ControllerQuit : public ControllerFixture
{
protected:
    // A controller whose start-up found a logged-in user, with its thread
    // stopped so that only quitting sends frames.
    void startLoggedIn()
    {
        settings->set (CloudClient::kLoginSetting, "login 42");
        http.handler = [] (const juce::String& address) {
            if (address.contains ("getuserlogininfo"))
                return HttpResponse { true, 200, "17\r\nJo\r\n\r\njo@example.org\r\n" };
            return HttpResponse { true, 404, {} };
        };
        start();
        controller->waitForStartupWork();
        ASSERT_TRUE (waitFor ([this] { return controller->adapterWasOnline.load(); }));
        controller->stopControllerThread();
        controller->waitForStartupWork();   // the start-up worker also touches the setup
        network.clearLog();
    }

    int standbyFrames() const
    {
        int n = 0;
        for (const auto& f : network.sentFrames (0xFF, 0x3A))
            n += f.size() == 4 && f[2] == 0x03 && (f[3] == 0x02 || f[3] == 0x00) ? 1 : 0;
        return n;
    }
};

TEST_F (ControllerQuit, WritesTheSetupLogsOutAndPutsTheUnitsToStandby)
{
    struct Case
    {
        bool stayLoggedIn, automaticShutDown;
    };
    for (const auto c : { Case { false, true }, Case { true, false } })
    {
        startLoggedIn();
        const auto file = controller->setupFilesFolder.getChildFile ("quit.kvo");
        ASSERT_TRUE (controller->files().WriteSetup (file.getFullPathName(), false));
        controller->setup->Setup_Name = "Changed before quitting";
        controller->setup->AutomaticShutDown = c.automaticShutDown;
        cloud().keepLoggedIn = c.stayLoggedIn;

        controller->prepareForQuit();

        EXPECT_TRUE (file.loadFileAsString().contains ("\r\nSetup_Name: Changed before quitting\r\n"));
        EXPECT_EQ (settings->get (CloudClient::kLoginSetting), c.stayLoggedIn ? "login 42" : "")
            << "the login is kept only when asked to";
        EXPECT_EQ (standbyFrames(), c.automaticShutDown ? 4 : 0);
        endRun();
    }
}

TEST_F (ControllerQuit, ASetupWithoutAFileWritesNothing)
{
    startLoggedIn();
    const auto before = controller->setupFilesFolder.getNumberOfChildFiles (juce::File::findFiles);
    controller->prepareForQuit();
    EXPECT_EQ (controller->setupFilesFolder.getNumberOfChildFiles (juce::File::findFiles), before);
    EXPECT_TRUE (alerts.shown().empty()) << "no save was tried";
}

// The poll runs up to the quit (the shell's idle quit): it ends before the
// standby, so after the first standby frame nothing but standby goes out,
// neither a poll step under way nor the next one.
TEST_F (ControllerQuit, ThePollEndsBeforeTheStandbyAndNothingElseFollowsIt)
{
    startLoggedIn();
    controller->setup->AutomaticShutDown = true;
    controller->startControllerThread();
    ASSERT_TRUE (waitFor ([this] { return network.sentFrames().size() > 20; })) << "the poll runs";

    controller->prepareForQuit();
    EXPECT_FALSE (controller->isThreadRunning());
    // A fixed time only shows that nothing more comes: several poll steps' worth.
    std::this_thread::sleep_for (std::chrono::milliseconds (300));

    const auto frames = network.sentFrames();
    auto isStandby = [] (const sim::Bytes& f) {
        return f.size() == 4 && f[0] == 0xFF && f[1] == 0x3A && f[2] == 0x03 && (f[3] == 0x02 || f[3] == 0x00);
    };
    const auto first = std::find_if (frames.begin(), frames.end(), isStandby);
    ASSERT_NE (first, frames.end());
    EXPECT_EQ (std::count_if (first, frames.end(), [&] (const sim::Bytes& f) { return ! isStandby (f); }), 0);
    EXPECT_EQ (standbyFrames(), 4);
}

// A quit right after the start (a logout then) comes before the adapter
// link's first open: the quit opens it, so the standby still goes out.
TEST_F (ControllerQuit, AQuitBeforeTheLinkHasOpenedStillPutsTheUnitsToStandby)
{
    linkReopenMs = 600000;   // the link's own first open never comes in the test
    start();
    controller->waitForStartupWork();
    controller->stopControllerThread();
    {
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        controller->setup->AutomaticShutDown = true;
    }
    ASSERT_FALSE (controller->engine->link->connected.load());

    controller->prepareForQuit();
    EXPECT_EQ (standbyFrames(), 4);
}
