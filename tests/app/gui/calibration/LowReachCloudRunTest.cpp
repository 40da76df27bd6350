#include "LowReachPageFixture.h"

#include "LocalHttpServerCalibration.h"
#include "cloud/CloudClient.h"
#include "cloud/JuceHttpClient.h"
#include "optimisation/ui/CloudOptimisationWindow.h"
#include "optimisation/ui/WeCalOptimizationProgressWindow.h"

// The woofer-system cloud run in the room with a woofer extension, its cloud
// the stand-in calibration service on 127.0.0.1.
namespace
{
using Service = sim::LocalHttpServer::CalibrationService;
using sim::ZipBytes;

struct LowReachCloudRunTest : LowReachPageFixture
{
    struct Page : CalibrationResultPage
    {
        int completed = 0;
        void calibrationComplete() override { ++completed; }
    };

    sim::LocalHttpServer server;
    std::shared_ptr<Service> service = server.speakCalibrationContract();
    JuceHttpClient real;
    std::unique_ptr<Page> resultPage = std::make_unique<Page>();

    void SetUp() override
    {
        LowReachPageFixture::SetUp();
        CloudOptimisationWindow::timing = { 0.01, 1.0 };
        CloudOptimisationWindow::intervalScale = 0.02;
        CloudOptimisationWindow::hardwareAddresses = [] {
            const juce::uint8 bytes[] { 0x02, 0x00, 0x5e, 0x10, 0x20, 0x31 };
            return juce::Array<juce::MACAddress> { juce::MACAddress (bytes) };
        };
    }

    void TearDown() override
    {
        LowReachPageFixture::TearDown();
        CloudOptimisationWindow::timing = {};
        CloudOptimisationWindow::intervalScale = 1.0;
        CloudOptimisationWindow::hardwareAddresses = nullptr;
    }

    // The room started, its cloud turned to the stand-in service.
    void startWithService()
    {
        startLowReachRoom();
        if (HasFatalFailure())
            return;
        http.forwardTo = &real;
        settings().setValue ("cloudHost", server.root());
        settings().setValue ("geoLocationHost", server.root());
        myCloud->buildServiceRoots();
        controller->workFolder.getChildFile ("we_cal_config.txt").replaceWithText ("config");
        controller->workFolder.getChildFile ("A1.wav").replaceWithText ("recording");
    }
};
} // namespace

// A LowReach result the import cannot use (a gateway's page, JSON nested
// deeper than the reader takes) is read and refused before the run reports
// completion and before the user is asked to save it; a usable one is asked
// about.
TEST_F (LowReachCloudRunTest, AnUnusableResultIsAFailureBeforeAnyQuestion)
{
    startWithService();
    ASSERT_FALSE (HasFatalFailure());
    const auto woofer = serialOf (kWoofer) + "_WS.txt", main = juce::String (kLeft) + "_Main.txt";   // the pairing names the main
    const juce::String good = R"({"XO_to_main": 85.9, "RateFlatness": 0.82, "RateCorrelated": 0.91})";
    struct Case
    {
        const char* what;
        juce::String result;
        bool usable;
    };
    const std::vector<Case> cases {
        { "a gateway's page", "<html>502 Bad Gateway</html>", false },
        { "JSON nested too deep", sim::LocalHttpServer::nestedJson (100000), false },
        { "a usable result", good, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        server.clearRequests();
        {
            std::lock_guard<std::mutex> g (service->lock);
            service->runWord = "LowreachDone";
            service->result = ZipBytes::make ({ ZipBytes::file (woofer, c.result), ZipBytes::file (main, c.result) });
        }
        const auto before = alerts.shown().size();
        alerts.answers = { Alerts::Answer::no };   // asked to save: not now

        WeCalOptimizationProgressWindow::launch (resultPage.get(), 0, 3, false);
        ASSERT_TRUE (dispatchUntil ([] { return JobWindow::latest() == nullptr; }, 60000));
        dispatch (50);

        ASSERT_EQ (alerts.shown().size(), before + 1);
        EXPECT_EQ (alerts.last().title, c.usable ? "Calibration Completed" : "Cloud calibration failed");
        if (! c.usable)
        {
            EXPECT_EQ (alerts.last().message, "No result of the optimiser could be applied to the loudspeakers.");
        }
        EXPECT_EQ (Service::statuses (server).contains ("Completed"), c.usable);
        EXPECT_EQ (controller->workFolder.getChildFile (woofer).exists(), c.usable);
        EXPECT_EQ (controller->workFolder.getChildFile (main).exists(), c.usable);
        EXPECT_EQ (resultPage->completed, 0);
        alerts.answers.clear();
    }
}
