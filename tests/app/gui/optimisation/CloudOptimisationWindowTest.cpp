#include "OptimisationFixture.h"

#include "LocalHttpServerCalibration.h"
#include "TestLogger.h"
#include "app/DURe4Zododovuded.h"
#include "app/MainComponent.h"
#include "calibration/ui/CalibrateComponent.h"
#include "ui/WindowWrapper.h"
#include "cloud/JuceHttpClient.h"
#include "optimisation/ui/CloudOptimisationWindow.h"
#include "optimisation/ui/OptimizationProgressWindow.h"
#include "optimisation/ui/TuneFit2ProgressWindow.h"
#include "optimisation/ui/WeCalOptimizationProgressWindow.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <utility>
#include <thread>
#include <tuple>

// The cloud optimisation windows with a started controller on the simulated
// room, its cloud the stand-in calibration service on 127.0.0.1.
namespace
{
using Service = sim::LocalHttpServer::CalibrationService;
using sim::ZipBytes;

struct CloudOptimisationWindowTest : OptimisationFixture
{
    sim::LocalHttpServer server;
    std::shared_ptr<Service> service = server.speakCalibrationContract();
    JuceHttpClient real;
    TestLogger logger;

    void beforeStart() override
    {
        http.forwardTo = &real;
        settings().setValue ("cloudHost", server.root());
        settings().setValue ("geoLocationHost", server.root());
        CloudOptimisationWindow::timing = { 0.01, 1.0 };
        CloudOptimisationWindow::intervalScale = 0.02;
        // Never this computer's own: a build machine may have no network
        // interface with a hardware address at all.
        CloudOptimisationWindow::hardwareAddresses = [] { return juce::Array<juce::MACAddress> { juce::MACAddress (address) }; };
    }

    void TearDown() override
    {
        OptimisationFixture::TearDown();
        CloudOptimisationWindow::timing = {};
        CloudOptimisationWindow::intervalScale = 1.0;
        CloudOptimisationWindow::hardwareAddresses = nullptr;
    }

    static constexpr juce::uint8 address[6] { 0x02, 0x00, 0x5e, 0x10, 0x20, 0x30 };

    void set (const std::function<void (Service&)>& change)
    {
        std::lock_guard<std::mutex> g (service->lock);
        change (*service);
    }

    // Holds the message thread until the run has ended its session: the job
    // has handed over its outcome, and the window's timer has not passed it
    // on yet.
    bool runEndedUnseen()
    {
        for (int i = 0; i < 6000 && Service::to (server, "sessiondestroy.php").empty(); ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        return ! Service::to (server, "sessiondestroy.php").empty();
    }

    // Recordings and the optimiser's request, as the measurement leaves them.
    void measured (const char* request)
    {
        work().getChildFile ("A1.wav").replaceWithText ("recording");
        work().getChildFile (request).replaceWithText ("request");
    }

    void resultArchive (const std::vector<ZipBytes::Entry>& entries)
    {
        set ([&] (Service& s) { s.result = ZipBytes::make (entries); });
    }

    // A cloud result for every unit that takes one.
    juce::String tornx()
    {
        juce::StringArray entries;
        for (const auto& s : importedSerials())
            entries.add ("{\"uid\":\"" + s + "\",\"delayrel\":0.001,\"levelcorrdb\":1}");
        return "{\"speaker\":[" + entries.joinIntoString (",") + "]}";
    }
};
} // namespace

TEST_F (CloudOptimisationWindowTest, TuneFit2FollowsTheServiceAndAppliesTheResultOnSave)
{
    measured ("totunefit.json");
    resultArchive ({ ZipBytes::file ("tornx.json", tornx()) });
    set ([] (Service& s) {
        s.runDelayMs = 1500;
        s.progress = R"({"status":{"currentstate":"2","description":"Fitting the filters"}})";
    });
    const auto stamp = calibratedStamp();
    alerts.answers = { Alerts::Answer::yes };

    WindowRef window = TuneFit2ProgressWindow::launch (page.get(), 3, 5, true);
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->title(), "Optimizing");
    EXPECT_TRUE (window->hasCancel());
    EXPECT_TRUE (dispatchUntil ([&] { return statusOf (window) == "Fitting the filters"; }, 20000))
        << statusOf (window);
    ASSERT_TRUE (waitForWindowToEnd());
    settle();

    EXPECT_EQ (titles(), juce::StringArray ({ "Calibration Completed" }));
    EXPECT_EQ (page->completed, 1);
    EXPECT_NE (calibratedStamp(), stamp);
    const auto upsert = Service::to (server, "DbUpsertMachineAndCloudSession.php").at (0);
    EXPECT_EQ (upsert.field ("param1"), "5");
    EXPECT_EQ (upsert.field ("param2"), "3");
    EXPECT_EQ (upsert.field ("send_kavro"), "yes");
    EXPECT_EQ (upsert.field ("mac_address"), "02005E102030") << "the address given";
    EXPECT_EQ (settings().getValue ("MacAddress"), "02005E102030") << "kept for the next run";
    EXPECT_EQ (Service::to (server, "sessiondestroy.php").size(), 1u);
}

TEST_F (CloudOptimisationWindowTest, TheServicesErrorIsShownUnderEachWindowsTitleAndNothingApplied)
{
    struct Case
    {
        int window;   // 0 TuneFit 2, 1 LowReach, 2 legacy
        const char* word;
        const char* title;
    };
    for (const auto c : { Case { 0, "TunefitFailed", "TuneFit2 cloud calibration failed" },
                          Case { 1, "LowreachFailed", "Cloud calibration failed" },
                          Case { 2, "TunefitFailed", "Cloud calibration failed" } })
    {
        measured (c.window == 0 ? "totunefit.json" : c.window == 1 ? "we_cal_config.txt" : "stereo.txt");
        set ([&] (Service& s) { s.runWord = c.word; });
        const auto before = alerts.shown().size();
        const auto stamp = calibratedStamp();
        if (c.window == 0)
            TuneFit2ProgressWindow::launch (page.get(), 1, 2, false);
        else if (c.window == 1)
            WeCalOptimizationProgressWindow::launch (page.get(), 4, 3, false);
        else
            OptimizationProgressWindow::launch (page.get(), 1, 2, OptimizationProgressWindow::legacyCloud);
        ASSERT_TRUE (waitForWindowToEnd());
        settle();
        ASSERT_EQ (alerts.shown().size(), before + 1) << c.title;
        EXPECT_EQ (alerts.last().title, c.title);
        EXPECT_EQ (alerts.last().message, "The room is too noisy.");
        EXPECT_EQ (page->completed, 0);
        EXPECT_EQ (calibratedStamp(), stamp);
    }
    EXPECT_EQ (Service::to (server, "lowreachrun.php").size(), 1u);
    EXPECT_EQ (Service::to (server, "tunefitrun.php").size(), 1u);
    EXPECT_EQ (Service::to (server, "DbUpsertMachineAndCloudSession.php").at (1).field ("cal_type"), "WeCal");
    EXPECT_EQ (Service::to (server, "DbUpsertMachineAndCloudSession.php").at (2).field ("cal_type"), "TuneFit");
}

TEST_F (CloudOptimisationWindowTest, CancelWhileTheServiceWorksStopsAtOnceAndEndsTheSession)
{
    measured ("totunefit.json");
    set ([] (Service& s) { s.runDelayMs = 120000; });
    WindowRef window = TuneFit2ProgressWindow::launch (page.get(), 1, 2, false);
    ASSERT_TRUE (dispatchUntil ([&] { return ! Service::to (server, "tunefitv2Run.php").empty(); }, 20000));
    ASSERT_NE (window, nullptr) << "the job ended before Cancel";
    window->cancel();
    ASSERT_TRUE (waitForWindowToEnd (20000)) << "the long run request was stopped";
    settle();
    EXPECT_EQ (titles(), juce::StringArray ({ "Progress" }));
    EXPECT_EQ (alerts.last().message, "Optimization Aborted!");
    EXPECT_EQ (Service::statuses (server).strings.getLast(), "CalCanceled");
    EXPECT_EQ (Service::to (server, "sessiondestroy.php").size(), 1u);
    EXPECT_EQ (page->completed, 0);
}

// After Cancel the window says "Cancelling..." until the run has ended: the
// progress mirror in flight at the Cancel still brings the service's step,
// and the session takes its time to end, yet neither text nor bar follow it.
TEST_F (CloudOptimisationWindowTest, AfterCancelTheWindowShowsCancellingUntilTheRunEnds)
{
    measured ("totunefit.json");
    const juce::String doc = R"({"status":{"currentstate":"2","description":"Step 1/5 : Fitting"}})";
    set ([&] (Service& s) {
        s.runDelayMs = 120000;
        s.progress = doc;
    });
    server.script (Service::script ("tornxJSON.php"), std::vector<sim::LocalHttpServer::Reply> (200, { 200, doc, 400 }));
    server.script (Service::script ("sessiondestroy.php"), { { 200, "1", 600 } });
    WindowRef window = TuneFit2ProgressWindow::launch (page.get(), 1, 2, false);
    ASSERT_TRUE (dispatchUntil ([&] { return statusOf (window) == "Step 1/5 : Fitting"; }, 20000)) << statusOf (window);
    // Cancel while a mirror is on its way.
    const auto mirrors = Service::to (server, "tornxJSON.php").size();
    ASSERT_TRUE (dispatchUntil ([&] { return Service::to (server, "tornxJSON.php").size() > mirrors; }, 20000));
    ASSERT_NE (window, nullptr);
    const double bar = window->fractionShown();
    window->cancel();
    juce::StringArray seen;
    bool barMoved = false;
    EXPECT_TRUE (dispatchUntil ([&] {
        if (window == nullptr)
            return true;
        seen.addIfNotAlreadyThere (window->statusText());
        barMoved = barMoved || window->fractionShown() != bar;
        return false;
    }, 20000));
    EXPECT_EQ (seen, juce::StringArray ({ "Cancelling..." }));
    EXPECT_FALSE (barMoved);
    settle();
    EXPECT_EQ (alerts.last().message, "Optimization Aborted!");
}

TEST_F (CloudOptimisationWindowTest, TheLegacyRunAppliesThePerUnitResultsAndLowReachFollowsItsProgress)
{
    measured ("stereo.txt");
    std::vector<ZipBytes::Entry> results;
    for (const auto& s : importedSerials())
        results.push_back (ZipBytes::file (s + ".txt", "[Time_of_Flight_s] 0.02\n[Level_dB] -1\n"));
    resultArchive (results);
    const auto stamp = calibratedStamp();
    alerts.answers = { Alerts::Answer::yes };
    OptimizationProgressWindow::launch (page.get(), 3, 5, OptimizationProgressWindow::legacyCloud);
    ASSERT_TRUE (waitForWindowToEnd());
    settle();
    EXPECT_EQ (titles(), juce::StringArray ({ "Calibration Completed" }));
    EXPECT_EQ (page->completed, 1);
    EXPECT_NE (calibratedStamp(), stamp);
    const auto start = Service::to (server, "sessionstart.php").at (0);
    EXPECT_EQ (start.field ("cal_type"), "TuneFit");
    EXPECT_FALSE (start.fieldNames().contains ("rnx_version"));

    measured ("we_cal_config.txt");
    set ([] (Service& s) {
        s.runWord = "LowreachDone";
        s.runDelayMs = 1500;
        s.progress = R"({"CurrentStep": 2, "TotalSteps": 6, "StepString": "Fitting", "StepPercent": 35})";
    });
    WindowRef window = WeCalOptimizationProgressWindow::launch (page.get(), 4, 3, false);
    EXPECT_TRUE (dispatchUntil ([&] { return statusOf (window) == "Step  2/6 : Fitting"; }, 20000))
        << statusOf (window);
    ASSERT_TRUE (waitForWindowToEnd());
    EXPECT_EQ (Service::to (server, "DbUpsertMachineAndCloudSession.php").back().field ("param2"), "5");
}

TEST_F (CloudOptimisationWindowTest, AnUnreachableHostIsAFailureShownToTheUser)
{
    server.route ("/", sim::LocalHttpServer::Reply { 200, "Under maintenance" });
    WeCalOptimizationProgressWindow::launch (page.get(), 0, 3, false);
    ASSERT_TRUE (waitForWindowToEnd());
    ASSERT_EQ (titles(), juce::StringArray ({ "Cloud calibration failed" }));
    EXPECT_EQ (alerts.at (0).message, "Could not communicate with the cloud server!");
    EXPECT_TRUE (Service::to (server, "lowreachrun.php").empty());
}

// A result the import cannot use is read and refused before the run reports
// completion and before the user is asked to save it (a gateway's page, a
// result naming no unit of the group), in the TuneFit 2 and the legacy run.
TEST_F (CloudOptimisationWindowTest, AnUnusableResultIsAFailureBeforeAnyQuestion)
{
    struct Case
    {
        bool legacy;
        const char* result;   // "tornx.json", or every unit's "<serial>.txt"
        const char* title;
    };
    const Case cases[] = {
        { false, "<html>502 Bad Gateway</html>", "TuneFit2 cloud calibration failed" },
        { false, R"({"speaker":[{"uid":"999","delayrel":0.001}]})", "TuneFit2 cloud calibration failed" },
        { true, "<html>502 Bad Gateway</html>", "Cloud calibration failed" },
        { true, "Level_dB -1\nTime_of_Flight_s 0.02\n", "Cloud calibration failed" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.legacy ? "legacy: " : "TuneFit 2: ") + c.result);
        server.clearRequests();
        juce::StringArray names;
        if (c.legacy)
            for (const auto& serial : importedSerials())
                names.add (serial + ".txt");
        else
            names.add ("tornx.json");
        std::vector<ZipBytes::Entry> entries;
        for (const auto& name : names)
            entries.push_back (ZipBytes::file (name, c.result));
        measured (c.legacy ? "stereo.txt" : "totunefit.json");
        resultArchive (entries);
        const auto before = alerts.shown().size();
        const auto stamp = calibratedStamp();
        alerts.answers = { Alerts::Answer::yes };

        if (c.legacy)
            OptimizationProgressWindow::launch (page.get(), 1, 2, OptimizationProgressWindow::legacyCloud);
        else
            TuneFit2ProgressWindow::launch (page.get(), 1, 2, false);
        ASSERT_TRUE (waitForWindowToEnd());
        settle();

        ASSERT_EQ (alerts.shown().size(), before + 1);
        EXPECT_EQ (alerts.last().title, c.title);
        EXPECT_EQ (alerts.last().message, "No result of the optimiser could be applied to the loudspeakers.");
        EXPECT_FALSE (Service::statuses (server).contains ("Completed"));
        EXPECT_EQ (page->completed, 0);
        EXPECT_EQ (calibratedStamp(), stamp);
        for (const auto& name : names)
            EXPECT_FALSE (work().getChildFile (name).exists()) << name;
        alerts.answers.clear();
    }
}

// Once the run has handed over its result, Cancel is no longer offered: the
// button the user sees goes grey while the session's end is still on its way
// to the service, a press then is not taken (never "Cancelling..." and then
// ignored), and the result is offered as it is. A Cancel taken earlier ends
// the run as a cancel (above).
TEST_F (CloudOptimisationWindowTest, ACancelAfterTheRunHandedOverItsResultIsNotTaken)
{
    measured ("totunefit.json");
    resultArchive ({ ZipBytes::file ("tornx.json", tornx()) });
    alerts.answers = { Alerts::Answer::yes };
    // The service holds its answer to the session's end (which the run gives up
    // after a time-out of its own) until the test has pressed Cancel.
    std::promise<void> answer;
    auto answered = answer.get_future().share();
    set ([answered] (Service& s) {
        s.onSessionEnd = [answered] { answered.wait_for (std::chrono::milliseconds (kHangLimitMs)); };
    });
    bool letGo = false;
    auto letAnswer = [&] {
        if (! std::exchange (letGo, true))
            answer.set_value();
    };
    struct AtExit
    {
        std::function<void()> f;
        ~AtExit() { f(); }
    } atExit { letAnswer };   // also when an assertion ends the test early

    WindowRef window = TuneFit2ProgressWindow::launch (page.get(), 1, 2, false);
    ASSERT_NE (window, nullptr);
    juce::Component::SafePointer<juce::Button> cancelButton;
    for (auto* child : window->contentComponent()->getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && b->getButtonText() == "Cancel")
            cancelButton = b;
    ASSERT_NE (cancelButton, nullptr);
    EXPECT_TRUE (cancelButton->isEnabled()) << "offered while the run works";
    // Whether the button went grey on its own, and whether the session's end
    // had come back to the run by then, seen as it happens (the window may
    // have closed by the time a loaded machine looks). The run hands its
    // result over before it ends the session, so the button greys while the
    // service still holds that answer; a button that greys only when the job
    // returns greys after the session's end came back (its own time-out ends
    // the wait), and so does the wait here.
    const auto sessionEndBack = [this] {
        const auto back = http.returned();
        return std::any_of (back.begin(), back.end(), [] (const juce::String& u) { return u.contains ("sessiondestroy.php"); });
    };
    struct Greyed : juce::ComponentListener
    {
        std::function<bool()> sessionEndBack;
        bool seen = false, whileHeld = false;
        void componentEnablementChanged (juce::Component& c) override
        {
            if (! seen && ! c.isEnabled())
                std::tie (seen, whileHeld) = std::make_pair (true, ! sessionEndBack());
        }
    } greyed;
    greyed.sessionEndBack = sessionEndBack;
    cancelButton->addComponentListener (&greyed);
    ASSERT_TRUE (dispatchUntil ([&] { return ! Service::to (server, "sessiondestroy.php").empty(); }));
    ASSERT_TRUE (dispatchUntil ([&] { return greyed.seen || sessionEndBack(); }));
    EXPECT_TRUE (greyed.seen && greyed.whileHeld) << "Cancel still offered after the run handed over its result";

    if (window != nullptr)   // the session's end not answered yet: the user presses Cancel now
    {
        EXPECT_FALSE (window->cancelOffered());
        click (*cancelButton);
        EXPECT_FALSE (window->stopRequested());
        EXPECT_NE (window->statusText(), "Cancelling...");
        window->cancel();   // a press that reached the window all the same
        EXPECT_FALSE (window->stopRequested());
        EXPECT_NE (window->statusText(), "Cancelling...");
    }
    if (cancelButton != nullptr)
        cancelButton->removeComponentListener (&greyed);
    letAnswer();
    ASSERT_TRUE (waitForWindowToEnd());
    settle();

    EXPECT_EQ (titles(), juce::StringArray ({ "Calibration Completed" }));
    EXPECT_EQ (page->completed, 1);
    EXPECT_TRUE (Service::statuses (server).contains ("Completed"));
    EXPECT_FALSE (Service::statuses (server).contains ("CalCanceled"));
}

// The main window's close button stops a run also after it has handed over
// its result (unlike Cancel, above): pressed while the service still holds its
// answer to the session's end, the page goes at once, not once that answer or
// the exchange's own time-out has come, and the result is not offered.
TEST_F (CloudOptimisationWindowTest, TheCloseButtonAfterTheRunHandedOverItsResultStopsItAtOnce)
{
    // The run's own time-out for the session's end lies past the wait below,
    // so only a stop ends that exchange. Set before anything else asks the
    // cloud (the start-up's work does).
    controller->waitForStartupWork();
    myCloud->timeoutScale = kHangLimitMs / 1000.0;
    std::promise<void> answer;
    auto answered = answer.get_future().share();
    set ([answered] (Service& s) {
        s.onSessionEnd = [answered] { answered.wait_for (std::chrono::milliseconds (kHangLimitMs)); };
    });
    struct Closing
    {
        std::promise<void>& answer;
        std::unique_ptr<DURe4Zododovuded::MainWindow> window;
        ~Closing()
        {
            answer.set_value();
            JobWindow::endAll();
            closeAllSecondaryWindows();
            window.reset();
        }
    } closing { answer, std::make_unique<DURe4Zododovuded::MainWindow> ("RNX4  test") };
    ASSERT_TRUE (dispatchUntil ([] { return mainComponent->mainPanelShown(); }));
    mainComponent->showPage (new CalibrateComponent());
    ASSERT_TRUE (settleTasks());   // the page clears the last run's files first
    auto* calibrate = dynamic_cast<CalibrateComponent*> (mainComponent->getCurrentPage());
    ASSERT_NE (calibrate, nullptr);
    juce::Component::SafePointer<juce::Component> optimising (calibrate);

    measured ("totunefit.json");
    resultArchive ({ ZipBytes::file ("tornx.json", tornx()) });
    alerts.answers = { Alerts::Answer::yes };
    WindowRef window = TuneFit2ProgressWindow::launch (calibrate, 1, 2, false);
    ASSERT_TRUE (dispatchUntil ([&] { return ! Service::to (server, "sessiondestroy.php").empty(); }));
    ASSERT_NE (window, nullptr);
    EXPECT_FALSE (window->cancelOffered()) << "the result was handed over before the session's end";

    closing.window->closeButtonPressed();
    EXPECT_TRUE (dispatchUntil ([] { return mainComponent->mainPanelShown(); }, kHangLimitMs / 2))
        << "the page stayed through the session's end";
    EXPECT_EQ (optimising.getComponent(), nullptr);
    EXPECT_EQ (JobWindow::latest(), nullptr);
    settle();
    EXPECT_FALSE (titles().contains ("Calibration Completed")) << "the result was offered for a page left";
}

// The legacy run's results go through the import as the cloud's: a result
// that has gone by the time the user saves is reported, and the log names
// the cloud import.
TEST_F (CloudOptimisationWindowTest, TheLegacyRunsImportIsLoggedAsTheClouds)
{
    measured ("stereo.txt");
    std::vector<ZipBytes::Entry> results;
    for (const auto& s : importedSerials())
        results.push_back (ZipBytes::file (s + ".txt", "[Time_of_Flight_s] 0.02\n[Level_dB] -1\n"));
    resultArchive (results);
    alerts.answers = { Alerts::Answer::yes };
    OptimizationProgressWindow::launch (page.get(), 1, 2, OptimizationProgressWindow::legacyCloud);
    ASSERT_TRUE (runEndedUnseen());
    for (const auto& s : importedSerials())
        work().getChildFile (s + ".txt").deleteFile();
    ASSERT_TRUE (waitForWindowToEnd());
    settle();

    EXPECT_EQ (titles(), juce::StringArray ({ "Calibration Completed", "Calibration not applied" }));
    EXPECT_EQ (logger.countContaining ("\tCloud TuneFit import applied nothing: "), 1);
    EXPECT_EQ (logger.countContaining ("Local TuneFit import"), 0);
    EXPECT_EQ (page->completed, 0);
}
