#include "../GuiFixture.h"
#include "../SandboxedController.h"

#include "FakeHttpClient.h"
#include "FakeOptimiser.h"
#include "KnobBackend.h"
#include "RecordingProgress.h"
#include "TestLogger.h"
#include "SimRoom.h"
#include "calibration/Calibration.h"
#include "calibration/CalibrationMeasurementFiles.h"
#include "calibration/SubAlignPhaseSearch.h"
#include "calibration/TuneFitChecks.h"
#include "calibration/TuneFitMeasurementRun.h"
#include "controller/SettingsFile.h"
#include "network/Adapter.h"
#include "network/Device.h"

#include <algorithm>
#include <cstdlib>
#include <future>
#include "controller/SetupFileOwner.h"

// The room of the simulated-network program (rnx_sim_app) as that program
// sets it up: the adapter's microphone hearing the room and the local
// optimiser of our own in a data folder. Its calibration checks pass, a room
// measurement completes, and the optimiser answers from its recordings.
namespace
{
struct SimRoomCalibration : GuiFixture
{
    sim::SimRoom room;
    sim::KnobBackend hid { room.network() };
    FakeHttpClient http;
    std::unique_ptr<SettingsFile> store;
    SandboxedController sandbox;

    void TearDown() override
    {
        sandbox.end();
        GuiFixture::TearDown();
    }

    // The program's room, its setup read, every unit on line and the
    // microphone reported.
    void startInTheRoom()
    {
        room.populate();
        room.listen();
        hid.knobPlugged = false;
        SandboxedController::Options o;
        o.home = folder.getFile();
        o.version = "4.0.0";
        const auto folders = SandboxedController::foldersFor (o);
        ASSERT_TRUE (sim::writeFakeOptimiser (folder.getFile().getChildFile ("system-share/Varkelo/Tunefit")));
        store = std::make_unique<SettingsFile> (folders.settingsFile());
        store->setValue ("cloudHost", "http://127.0.0.1:9/");
        auto& c = sandbox.start (hid, *store, http, o);

        const auto setup = folder.getFile().getChildFile ("Simulated room.kvo");
        ASSERT_TRUE (room.writeSetup (setup));
        ASSERT_TRUE (c.files().ReadSetup (setup.getFullPathName()));
        const auto units = room.units().size();
        ASSERT_TRUE (dispatchUntil ([&] {
            size_t online = 0;
            for (auto* d : c.getDevices())
                online += d->initialised && d->rid != 0 ? 1u : 0u;
            return online == units && c.adapter->micCounter.load() >= 4;
        })) << "every unit on line and the microphone reported";
    }
};
} // namespace

TEST_F (SimRoomCalibration, ItsRoomHasAMicrophoneAndAnOptimiserAndARoomMeasurementCompletes)
{
    ASSERT_NO_FATAL_FAILURE (startInTheRoom());
    auto& c = *sandbox.controller;

    EXPECT_TRUE (myCalibration->isLocalTunefitInstalled()) << "the Local choice is offered";
    EXPECT_EQ (TuneFitChecks::checkHardware (c, false), TuneFitChecks::Hardware::ok);
    EXPECT_EQ (TuneFitChecks::checkCloud (c, *myCalibration, 1, "000001", false), TuneFitChecks::Cloud::ok)
        << "the package's correction file serves the local optimiser";

    CalibrationMeasurementFiles files (*myCalibration);
    RecordingProgress progress;
    TuneFitMeasurementRun run (c, files, 0, 0, 1);
    run.run (progress);
    EXPECT_FALSE (run.stopRequested);
    EXPECT_FALSE (run.cancelled);
    EXPECT_GT (run.measuredCount, 0);
    EXPECT_EQ (run.measuredCount, run.deviceCount);

    // The optimiser the program found answers for every measured unit.
    const auto work = c.workFolder;
    ASSERT_TRUE (work.getChildFile ("v_stereo.sh").existsAsFile()) << "copied from the package at start-up";
    ASSERT_EQ (std::system (("cd '" + work.getFullPathName() + "' && ./v_stereo.sh 2 1").toRawUTF8()), 0);
    juce::StringArray serials;
    {
        std::lock_guard<std::mutex> g (c.controllerMutex);
        for (auto& d : c.setup->devices)
            serials.add (d->getSerialString());
    }
    int results = 0;
    for (const auto& serial : serials)
        if (work.getChildFile (serial + ".wav").existsAsFile())
        {
            ++results;
            EXPECT_TRUE (work.getChildFile (serial + ".txt").existsAsFile()) << serial;
        }
    EXPECT_EQ (results, run.measuredCount);
}

// Opening a setup reads the adapter again and leaves it off line until the
// poll's next probe: a hardware check made in that gap waits for the probe
// rather than calling the adapter off line. The probe comes once the check
// is waiting.
TEST_F (SimRoomCalibration, AHardwareCheckRightAfterAnOpenWaitsForTheAdaptersReread)
{
    ASSERT_NO_FATAL_FAILURE (startInTheRoom());
    auto& c = *sandbox.controller;
    TestLogger testLog;
    ASSERT_TRUE (c.holdPoll());
    ASSERT_TRUE (c.files().ReadSetup (folder.getFile().getChildFile ("Simulated room.kvo").getFullPathName()));
    ASSERT_FALSE (c.adapter->online.load()) << "the open leaves the adapter to the next probe";
    auto check = std::async (std::launch::async, [&c] { return TuneFitChecks::checkHardware (c, false); });
    const bool waited = dispatchUntil ([&] {
        return testLog.count ("Hardware check: waiting for the adapter being read again") == 1;
    });
    c.releasePoll();
    const auto outcome = check.get();
    ASSERT_TRUE (waited) << "the check never waited for the probe";
    EXPECT_NE (outcome, TuneFitChecks::Hardware::adapterOffline);
    EXPECT_TRUE (c.adapter->online.load());
}

// The room's subwoofer sounds with a monitor deepest at a phase of its own,
// so the phase search walked by hand finds a minimum there, not a tie.
TEST_F (SimRoomCalibration, ItsSubwoofersHaveAPhaseTheSearchFinds)
{
    ASSERT_NO_FATAL_FAILURE (startInTheRoom());
    auto& c = *sandbox.controller;
    const auto pairs = room.phasePairs();
    ASSERT_FALSE (pairs.empty());
    {
        std::lock_guard<std::mutex> g (c.controllerMutex);
        for (const auto& p : pairs)
            for (auto& d : c.setup->devices)
                if (d->deviceId == (juce::int64) p.subwoofer && d->model != nullptr)
                    d->model->setSubwooferPhaseWith (juce::String ((juce::int64) p.monitor), false);
    }
    RecordingProgress progress;
    SubAlignPhaseSearch search (c);
    search.run (progress);
    ASSERT_EQ (search.outcome, SubAlignPhaseSearch::Outcome::completed);
    ASSERT_EQ (search.pairs.size(), pairs.size());
    for (const auto& found : search.pairs)
    {
        ASSERT_FALSE (found.levels.empty()) << found.subwoofer;
        const auto [low, high] = std::minmax_element (found.levels.begin(), found.levels.end());
        EXPECT_GE (*high - *low, 6) << found.subwoofer << ": the microphone hears the phase";
        for (const auto& p : pairs)
        {
            if (found.subwoofer == juce::String ((juce::int64) p.subwoofer))
            {
                EXPECT_NEAR (found.quietest, p.quietestPhase, SubAlignPhaseSearch::kStepDegrees) << found.subwoofer;
            }
        }
    }
}
