#include "FakeFirmwareImages.h"
#include "SimControllerFixture.h"
#include "SimFirmware.h"
#include "SyntheticFirmware.h"
#include "controller/MainController.h"
#include "controller/SecondaryWindows.h"
#include "firmware/FlashUpdateGen1.h"
#include "firmware/ui/FirmwareUpdateProgressWindow.h"
#include "network/Adapter.h"
#include "network/Device.h"
#include "ui/JobWindow.h"
#include "app/QuitSteps.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>


namespace
{
constexpr uint32_t kGen1 = 0x614001;
constexpr uint32_t kGen2 = 0x220001;

struct NoWindows : SecondaryWindows
{
    void closeAll() override {}
};

// The update window on a started controller with a first- and a
// second-generation unit on the simulated network.
struct FirmwareWindowTest : SimControllerFixture
{
    std::unique_ptr<sim::SimFirmware> simFirmware;   // installed after the families' decoders
    NoWindows windows;
    FakeFirmwareImages images;

    void SetUp() override
    {
        SimControllerFixture::SetUp();
        sim::installGen1MonitorDecoders (network);
        sim::installGen2Decoders (network);
        simFirmware = std::make_unique<sim::SimFirmware> (network);
        network.addUnit (kGen1, "6140A").identity22 = "6140A 2 0008 0300 0299";
        network.addUnit (kGen2, "6220A").identity39 = "TYP-2;MOD-6220A;SW-1.12.2.5000;HW-0.2.0;BLD-0";
        simFirmware->gen1 (kGen1).identityAfterUpdate = "6140A 2 0008 0300 0300";
        simFirmware->gen1 (kGen1).memory[0x7600] = 0x55;
        simFirmware->gen2 (kGen2).identityAfterUpdate = "TYP-2;MOD-6220A;SW-1.12.2.5047;HW-0.2.0;BLD-0";
        images.add ("_6140A_2_0008_0300_0300_bin", synthetic::stored (synthetic::hexText (synthetic::gen1Image (5))));

        startController (windows);
        controller->systemFolder.createDirectory();
        ASSERT_TRUE (dispatchUntil ([this] { return device (kGen1) != nullptr && device (kGen2) != nullptr; }, 10000));
    }

    void TearDown() override
    {
        if (controller != nullptr)
            stopPoll();
        SimControllerFixture::TearDown();
    }

    Device* device (uint32_t id)
    {
        for (auto* d : controller->getDevices())
            if (d->deviceId == id && d->initialised && d->rid != 0)
                return d;
        return nullptr;
    }

    // Asks for an update as the tile's menu does. The unit is read under the
    // controller's lock, beside the message thread while the poll holds it
    // past a frame: the question, and the window on Yes, then come once the
    // read is back. The update's window, or nullptr when none came.
    JobWindow* startUpdate (Device& d)
    {
        if (! FirmwareUpdateProgressWindow::confirmAndStart (d, controller->setupGeneration.load(), alerts))
        {
            EXPECT_TRUE (settleTasks());
        }
        return JobWindow::latest();
    }

    // Runs one update from the confirmation to the final alert; true when
    // the poll was paused while it ran.
    bool update (Device& d, int timeoutMs = 30000)
    {
        alerts.answers.push_back (Alerts::Answer::yes);
        const auto before = alerts.shown().size();
        startUpdate (d);
        bool paused = false;
        const bool ended = dispatchUntil ([&] {
            paused = paused || controller->adapter->busy.load();
            return alerts.shown().size() >= before + 2;
        }, timeoutMs);
        EXPECT_TRUE (ended) << "the update did not end with its two alerts";
        return paused && ended;
    }
};
} // namespace

TEST_F (FirmwareWindowTest, AFirstGenerationUnitIsUpdatedAndReportsTheNewVersion)
{
    Device& d = *device (kGen1);
    juce::String status;
    ASSERT_EQ (d.getUpdateAvailable (&status), 1);
    EXPECT_EQ (status, "Update available.");

    EXPECT_TRUE (update (d));
    const auto shown = alerts.shown();
    ASSERT_GE (shown.size(), 2u);
    EXPECT_EQ (shown[shown.size() - 2].title, "Firmware update");
    EXPECT_EQ (shown[shown.size() - 2].message, "Firmware will be updated, are you sure? ");
    EXPECT_EQ (shown.back().title, "Firmware Update");
    EXPECT_EQ (shown.back().message, "Firmware update completed.");
    EXPECT_FALSE (controller->adapter->busy.load());
    EXPECT_EQ (simFirmware->gen1 (kGen1).boots, 1);
    EXPECT_EQ (simFirmware->gen1 (kGen1).range (0x3C00, 4), sim::SimFirmware::bytes (synthetic::gen1Image (5), 0x3C00, 4));
    EXPECT_TRUE (FlashUpdateGen1::backupFile (controller->systemFolder, kGen1).existsAsFile());

    // The unit restarts; the poll runs again, finds it and reads its new
    // version: the tile's badge goes.
    ASSERT_TRUE (dispatchUntil ([&] {
        auto* again = device (kGen1);
        return again != nullptr && again->getUpdateAvailable (&status) == 0;
    }, 10000));
}

TEST_F (FirmwareWindowTest, AFailedUpdateIsReportedWithTheUnitsName)
{
    images.add ("_6220A_sw1_12_2_5047_hw0_2_0_bin", synthetic::gen2Image (400));
    simFirmware->gen2 (kGen2).vanishAfterBlocks = 1;
    Device& d = *device (kGen2);
    EXPECT_TRUE (update (d));
    EXPECT_EQ (alerts.last().message,
               "The firmware update of " + d.name + " failed.\nNo Ack received!");
    EXPECT_FALSE (simFirmware->gen2 (kGen2).installed);
    EXPECT_FALSE (controller->adapter->busy.load());
}

TEST_F (FirmwareWindowTest, NoImageNoQuestionAndNoWindow)
{
    Device& d = *device (kGen2);   // no image for it
    EXPECT_EQ (startUpdate (d), nullptr);
    EXPECT_TRUE (alerts.shown().empty());

    const auto cancelled = FirmwareUpdateProgressWindow::reportFor (true, false, d.name, {});
    EXPECT_EQ (cancelled.title, "Progress Window");
    EXPECT_EQ (cancelled.message, "Firmware update aborted!");
}

TEST_F (FirmwareWindowTest, CancelStopsTheUpdateBetweenStepsAndThePollResumes)
{
    images.add ("_6220A_sw1_12_2_5047_hw0_2_0_bin", synthetic::gen2Image (4000));
    Device& d = *device (kGen2);
    alerts.answers.push_back (Alerts::Answer::yes);
    const auto before = alerts.shown().size();
    auto* window = startUpdate (d);
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->title(), "Firmware update");
    EXPECT_TRUE (window->hasBar() && window->hasCancel());
    ASSERT_TRUE (dispatchUntil ([&] { return controller->adapter->busy.load(); }, 10000));
    window->cancel();
    EXPECT_EQ (JobWindow::latest(), window) << "Cancel returns at once; the worker ends on its own";
    ASSERT_TRUE (dispatchUntil ([&] { return alerts.shown().size() >= before + 2; }, 30000));
    EXPECT_EQ (alerts.last().title, "Progress Window");
    EXPECT_EQ (alerts.last().message, "Firmware update aborted!");
    EXPECT_EQ (JobWindow::latest(), nullptr);
    EXPECT_FALSE (controller->adapter->busy.load());
}

// A quit while an update writes: the user is asked first (No keeps the
// update running), and the quit's own steps end the update between two of its
// steps (an upload's blocks are one step: a unit never gets half of them)
// before any frame of the quit (the standby broadcasts of automatic
// shut-down) goes out.
TEST_F (FirmwareWindowTest, AQuitDuringAnUpdateAsksAndEndsTheUpdateBeforeAnyQuitFrame)
{
    images.add ("_6220A_sw1_12_2_5047_hw0_2_0_bin", synthetic::gen2Image (40000));
    controller->setup->AutomaticShutDown = true;
    // The quit follows the setup's save, written beside.
    int quits = 0;
    EXPECT_FALSE (QuitSteps::mayQuit (alerts, [&] { ++quits; }));
    ASSERT_TRUE (dispatchUntil ([&] { return quits == 1; }, 10000)) << "nothing runs: no question";
    EXPECT_TRUE (alerts.shown().empty());

    // The update is held at its third block until it is asked to stop, so
    // the quit comes while it writes, whatever the machine's speed.
    struct Hold
    {
        std::atomic<JobWindow*> window { nullptr };
        std::atomic<bool> held { false };
        std::atomic<int> blocks { 0 };
    };
    auto hold = std::make_shared<Hold>();
    auto& window = hold->window;
    auto& held = hold->held;
    network.onCommand (0x15, [hold] (sim::SimNetwork&, sim::SimUnit&, const sim::Bytes& f, sim::Bytes&) {
        if (f.size() >= 4 && f[3] == 0x03 && ++hold->blocks == 3)
        {
            hold->held = true;
            for (int i = 0; i < 30000 && (hold->window.load() == nullptr || ! hold->window.load()->stopRequested()); ++i)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        return false;   // the simulated upload takes the frame
    });

    Device& d = *device (kGen2);
    network.clearLog();
    alerts.answers.push_back (Alerts::Answer::yes);
    window = startUpdate (d);
    ASSERT_NE (window.load(), nullptr);
    ASSERT_TRUE (dispatchUntil ([&] { return held.load(); }, 20000)) << "the update writes its blocks";

    const auto asked = alerts.shown().size();
    alerts.answers.push_back (Alerts::Answer::no);
    EXPECT_FALSE (QuitSteps::mayQuit (alerts));
    ASSERT_EQ (alerts.shown().size(), asked + 1);
    EXPECT_EQ (alerts.last().title, "Firmware update");
    EXPECT_TRUE (alerts.last().message.startsWith ("A firmware update is running."));
    EXPECT_FALSE (window.load()->stopRequested()) << "No: the update goes on";

    alerts.answers.push_back (Alerts::Answer::yes);
    EXPECT_FALSE (QuitSteps::mayQuit (alerts, [&] { ++quits; }));
    ASSERT_TRUE (dispatchUntil ([&] { return quits == 2; }, 10000));
    QuitSteps::prepare ({});
    EXPECT_EQ (JobWindow::latest(), nullptr);

    const auto log = network.log();
    auto isBlock = [] (const sim::LogEntry& e) {
        return e.direction == sim::LogEntry::toNetwork && e.frame.size() >= 4 && e.frame[1] == 0x15 && e.frame[3] == 0x03;
    };
    auto isStandby = [] (const sim::LogEntry& e) {
        return e.direction == sim::LogEntry::toNetwork && e.frame.size() >= 4 && e.frame[0] == 0xFF && e.frame[1] == 0x3A
               && e.frame[2] == 0x03 && e.frame[3] == 0x02;
    };
    const auto firstStandby = std::find_if (log.begin(), log.end(), isStandby);
    ASSERT_NE (firstStandby, log.end()) << "the units were put to standby";
    EXPECT_NE (std::find_if (log.begin(), firstStandby, isBlock), firstStandby);
    EXPECT_EQ (std::find_if (firstStandby, log.end(), isBlock), log.end()) << "a block went out after the quit's first frame";
    EXPECT_FALSE (controller->adapter->busy.load());
}
