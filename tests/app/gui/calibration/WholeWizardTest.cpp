/*
 * Runs one long scenario in which each wizard page leaves the state the next one starts from, so
 * the numbered steps cannot change places. SetUp puts page and window makers into the shared
 * WizardRoute::makers() table; after that, pressing one page's skip button brings the next page
 * into host->page, where the accessors cast it to the expected type. The units and their
 * measurements are simulated, while the optimiser results come from shell scripts the test writes
 * into the work folder. The closing checks look for those results twice, in the simulated units'
 * state and in the saved setup file.
 */
#include "LowReachPageFixture.h"

#include "SimGen2Decoders.h"
#include "SimRoomAcoustics.h"
#include "app/MonitorControllerComponent.h"
#include "calibration/ui/SubAlignComponent.h"
#include "calibration/ui/TuneFitDefinition.h"
#include "optimisation/ui/OptimizationProgressWindow.h"
#include "optimisation/ui/WeCalOptimizationProgressWindow.h"
#include "setup_pages/CustomHexLayoutComponent.h"
#include "setup_pages/HexTestComponent.h"
#include "setup_pages/TileActions.h"

#include <sys/stat.h>

// The whole room-calibration wizard on the simulated room, as the user walks
// it: the room calibration with the local optimiser (fake scripts of our
// own), the subwoofer's phase alignment when it is there, the woofer-system
// calibration, and the save at its end; then what the units hold and what
// the setup file says.
struct WholeWizard : LowReachPageFixture
{
    static constexpr uint32_t kSubwoofer = 0x400005;
    // Owned by the test and not by a page, so it can be closed before the wizard moves on, and
    // TearDown still drops it when an assertion ends the test early.
    std::unique_ptr<TuneFitDefinition> dialog;

    WholeWizard()
    {
        // Filled in the constructor, so the list is in place before any SetUp runs.
        roomUnits = { { kLeft, "6251B" }, { kRight, "6251B" }, { kSubwoofer, "3270A" }, { kWoofer, "R550A" } };
    }

    void SetUp() override
    {
        LowReachPageFixture::SetUp();
        // The pages and windows as the shell connects them.
        WizardRoute::makers().tuneFitPage = [] { return new CalibrateComponent(); };
        WizardRoute::makers().subAlignPage = [] { return new SubAlignComponent(); };
        WizardRoute::makers().lowReachPage = [] { return new WeCalComponent(); };
        WizardRoute::makers().localOptimisation = [] (CalibrateComponent& page, int positions, int count) {
            OptimizationProgressWindow::launch (&page, positions, count, OptimizationProgressWindow::localOptimiser);
        };
        WizardRoute::makers().wooferSystemLocal = [] (CalibrationResultPage& page, int mode, int recordings) {
            WeCalOptimizationProgressWindow::launch (&page, mode, recordings, true);
        };
    }

    void TearDown() override
    {
        // Both go before the base is torn down, since room was built on the fixture's network and
        // adapterNode. After a full run they are already null; the resets matter when an ASSERT
        // has left the test early.
        dialog.reset();
        room.reset();
        LowReachPageFixture::TearDown();   // the route restored
    }

    // Null whenever the host shows another page, so a null check also tells whether the wizard has
    // arrived here.
    SubAlignComponent* subAlign() const { return dynamic_cast<SubAlignComponent*> (host->page.get()); }
    std::unique_ptr<sim::SimRoomAcoustics> room;

    // Written with plain line feeds and no byte order mark, because a carriage return or any byte
    // before "#!" would keep the system from finding the shell. Without the execute bit the file
    // could not be started as a program.
    void script (const juce::String& name, const juce::String& body)
    {
        const auto f = workFile (name);
        f.replaceWithText ("#!/bin/sh\n" + body, false, false, "\n");
        ::chmod (f.getFullPathName().toRawUTF8(), 0755);
    }

    void pressTile (uint32_t id)
    {
        HexTestComponent* tile = nullptr;
        // One of the two pages must be showing: when LowReach is not, subAlign() is dereferenced
        // without a check.
        auto* grid = lowReach() != nullptr ? lowReach()->grid.get() : subAlign()->grid.get();
        for (auto& ring : grid->cells)
            for (auto& c : ring)
                if (c->getDevice() == unit (id))
                    tile = c.get();
        // An ASSERT in a helper leaves only the helper, and the test body goes on without the
        // press. The partner checks after each pair of presses then stop the test.
        ASSERT_NE (tile, nullptr) << id;
        const auto now = juce::Time::getCurrentTime();
        const juce::Point<float> at (10.0f, 10.0f);
        // The down position equals the current one, the click count is 1 and the dragged flag is
        // false, so the tile sees a single still click and not the start of a drag.
        TileActions::press (*tile, { juce::Desktop::getInstance().getMainMouseSource(), at, {}, 1.0f, 0.0f, 0.0f, 0.0f,
                                     0.0f, tile, tile, now, at, now, 1, false });
        waitForTasks();
    }

    // The lines of the unit's block in the setup file, from its serial to the next block.
    static juce::StringArray blockOf (const juce::StringArray& lines, const juce::String& serial)
    {
        // Stays empty when the serial does not occur, which makes every later contains() on the
        // block fail. The "Serial:" line itself is not part of the result.
        juce::StringArray block;
        bool inside = false;
        for (const auto& l : lines)
        {
            // Each serial line decides anew, so the next unit's line closes the block. The whole
            // line is compared, so a serial that merely begins with the wanted one does not open
            // it.
            if (l.startsWith ("Serial:"))
                inside = l == "Serial:" + serial;
            else if (inside)
                block.add (l);
        }
        return block;
    }
};

TEST_F (WholeWizard, TheRoomIsCalibratedThroughEveryPageAndTheSetupFileKeepsIt)
{
    startCalibrationRoom();
    // A failed ASSERT inside startCalibrationRoom returns only from that call, so the test has to
    // stop itself here.
    ASSERT_FALSE (HasFatalFailure());
    network.recordEverySweep (sim::Recording::sweep (-20));
    micDownload = true;
    ASSERT_TRUE (myCalibration->optimiserFolder.getChildFile ("run_stereo.sh").create().wasOk());
    const auto setupFile = juce::File (controller->currentSetupPath);
    // The serials name the optimisers' result files as well as the blocks in the setup file.
    const auto left = serialOf (kLeft), woofer = serialOf (kWoofer);

    // The optimisers: the right monitor 1.8 ms nearer than the left; the woofer system's results.
    juce::String results;
    locked ([&] {
        // Each unit gets a shell line that writes its own <serial>.txt. The flight times differ by
        // 0.02021 - 0.01841 = 0.0018 s, which comes back at the end as 1.8 ms of delay on the
        // right monitor and as the compensation in its block.
        for (auto& d : controller->setup->devices)
            results << "printf '[Time_of_Flight_s] " << (d->deviceId == (juce::int64) kRight ? "0.01841" : "0.02021")
                    << "\\n[Level_dB] 0\\n' > " << d->getSerialString() << ".txt\n";
    });
    script ("v_stereo.sh", results);
    const juce::String json = R"({"XO_to_main": 120, "RateFlatness": 0.82, "RateCorrelated": 0.91})";
    // The script logs its arguments one to a line and copies the configuration while it runs, so
    // the test can later tell what it was given. Only then does it write the results, one file for
    // the woofer and one for the main monitor.
    script ("v_we_cal.sh", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > we_args.txt\n"
                           "cp we_cal_config.txt we_cal_config_seen.txt\n"
                           "printf '%s' '" + json + "' > " + woofer + "_WS.txt\n"
                           "printf '%s' '" + json + "' > " + left + "_Main.txt\n");

    // 1. The room calibration, measured and optimised locally; the results saved to the group.
    showPage();
    page()->optimiserChoice = 1;
    page()->measurementStarts (false);
    dialog = std::make_unique<TuneFitDefinition>();
    click (dialog->measureButton);
    // The page is looked up afresh on each pass, because dispatching messages may replace it.
    ASSERT_TRUE (dispatchUntil ([&] { return page() != nullptr && page()->calibrationDone; }, 90000));
    waitForTasks();
    dialog.reset();
    // One button has both roles: after a finished calibration its caption changes to a
    // confirmation, and pressing it takes the wizard on.
    EXPECT_EQ (page()->skipButton.getButtonText(), "Confirm TuneFit");
    click (page()->skipButton);
    waitForTasks();

    // 2. The subwoofer's phase, aligned with the right monitor on the room's known minimum.
    ASSERT_NE (subAlign(), nullptr) << "the wizard goes on to the subwoofer's phase";
    subAlign()->setSize (1000, 640);
    // Created only now and dropped once SubAlign is confirmed, so these acoustics serve this
    // page's measurement alone.
    room = std::make_unique<sim::SimRoomAcoustics> (network, adapterNode);
    sim::SimRoomAcoustics::PhasePair phasePair;
    phasePair.subwoofer = kSubwoofer;
    phasePair.monitor = kRight;
    // The pair cancels most at -30 degrees, so the best sum lies half a turn away: -30 + 180 =
    // 150, the phase expected in the subwoofer's block of the setup file.
    phasePair.quietestPhase = -30;
    phasePair.ownDelayMs = 4.0;   // the subwoofer plays ahead of a second-generation monitor
    room->setPhasePair (phasePair);
    for (int i = 0; i < 6; ++i)
        controller->OnRaceTimer();
    setMicrophone (true, 40);
    // The subwoofer is pressed first and the monitor second; the partner is then stored in the
    // subwoofer's model.
    pressTile (kSubwoofer);
    pressTile (kRight);
    ASSERT_EQ (underLock ([&, subwoofer = unit (kSubwoofer)] { return subwoofer->model->getSubwooferPhaseWith(); }), serialOf (kRight));
    // Counting first makes sure the alert found below is a new one. It also guards back(), which
    // is reached only when the list has grown and so cannot be empty.
    const auto alertsBefore = alerts.shown().size();
    click (subAlign()->startButton);
    ASSERT_TRUE (dispatchUntil ([&] {
        const auto shown = alerts.shown();
        return shown.size() > alertsBefore && shown.back().title == "SubAlign completed";
    }, 90000));
    EXPECT_EQ (subAlign()->skipButton.getButtonText(), "Confirm SubAlign");
    click (subAlign()->skipButton);
    waitForTasks();
    room.reset();
    setMicrophone (true, 40);

    // 3. The woofer-system page: the woofer extension paired with the left monitor, Side Reduction
    // between 175 and 275 Hz, the local optimiser.
    ASSERT_NE (lowReach(), nullptr) << "the wizard goes on to the woofer systems";
    lowReach()->setSize (1000, 640);
    pair (kWoofer, {});
    pressTile (kWoofer);
    pressTile (kLeft);
    ASSERT_EQ (underLock ([&, woofer = unit (kWoofer)] { return woofer->model->getSubwooferPhaseWith(); }), left);
    // Synchronous notifications let the page take in each choice before the next line runs. Index
    // 3 returns as mode 3 in the group's lines and in the woofer's block.
    lowReach()->modeBox.setSelectedItemIndex (3, juce::sendNotificationSync);
    // The script's crossover of 120 Hz lies outside 175 to 275, so the 120 found later comes from
    // the optimiser's result and not from these sliders.
    lowReach()->lowSlider.setValue (175, juce::sendNotificationSync);
    lowReach()->highSlider.setValue (275, juce::sendNotificationSync);
    lowReach()->optimiserBox.setSelectedItemIndex (1, juce::sendNotificationSync);
    startLowReach();
    ASSERT_TRUE (lowReach()->measurementStarted());
    ASSERT_TRUE (dispatchUntil ([&] { return lowReach() != nullptr && lowReach()->isCalibrated(); }, 90000));
    waitForTasks();
    // One line in the log means the script received exactly one argument, a literal ampersand.
    EXPECT_EQ (workFile ("we_args.txt").loadFileAsString(), "&\n");
    EXPECT_TRUE (workFile ("we_cal_config_seen.txt").existsAsFile());
    EXPECT_TRUE (workFile (woofer + "_3W0.wav").existsAsFile());
    EXPECT_TRUE (workFile (left + "_0X0.wav").existsAsFile());

    // 4. Confirm: saved to the setup's file, the main panel applies the group.
    EXPECT_EQ (lowReach()->skipButton.getButtonText(), "Confirm LowReach");
    // Removed first, so that finding the file afterwards proves that confirming wrote it.
    setupFile.deleteFile();
    click (lowReach()->skipButton);
    waitForTasks();
    ASSERT_NE (dynamic_cast<MonitorControllerComponent*> (host->page.get()), nullptr);
    // Messages are run before the tasks are awaited, as handling them can queue further tasks.
    dispatch (200);
    waitForTasks();

    // What the units hold.
    EXPECT_NEAR (sim::stateOr (network.snapshot (kRight), "delay.ms", -999.0), 1.8, 0.03) << "the nearer monitor waits";
    // The fallback of -999 is far outside the tolerance, so a delay that was never set fails here
    // and is not taken for zero.
    EXPECT_NEAR (sim::stateOr (network.snapshot (kLeft), "delay.ms", -999.0), 0.0, 0.03);
    EXPECT_EQ (sim::stateOr (network.snapshot (kLeft), "bassExtensionXO", -1.0), 120.0) << "the main monitor hands over at 120 Hz";
    // The state held for measuring must not outlive the wizard: no gains still held, and the gate
    // open again.
    EXPECT_FALSE (anyGainsHeld());
    EXPECT_FALSE (controller->level().measuringGate.isClosed());

    // What the setup file says.
    ASSERT_TRUE (setupFile.existsAsFile());
    juce::StringArray lines;
    lines.addLines (setupFile.loadFileAsString());
    // contains() compares whole lines, so a longer number that starts with the same digits would
    // not match.
    for (const char* line : { "Group_BE_Mode:3", "Group_BE_XOMin:175", "Group_BE_XOMax:275", "TuneFit_Cloud:0" })
        EXPECT_TRUE (lines.contains (line)) << line;
    const auto wooferBlock = blockOf (lines, woofer);
    for (const auto& line : { juce::String ("BassExtensionMode:3"), juce::String ("BassExtensionXO(Hz):120"),
                              juce::String ("RateFlatness:0.82"), "PhaseCalibratedWith:" + left })
        EXPECT_TRUE (wooferBlock.contains (line)) << line << "\n" << wooferBlock.joinIntoString ("\n");
    const auto subwooferBlock = blockOf (lines, serialOf (kSubwoofer));
    for (const auto& line : { juce::String ("Phase(degrees):150"), "PhaseCalibratedWith:" + serialOf (kRight) })
        EXPECT_TRUE (subwooferBlock.contains (line)) << line << "\n" << subwooferBlock.joinIntoString ("\n");
    const auto rightBlock = blockOf (lines, serialOf (kRight));
    EXPECT_TRUE (rightBlock.contains ("Time-of-flight_Compensation:1.8")) << rightBlock.joinIntoString ("\n");
}
