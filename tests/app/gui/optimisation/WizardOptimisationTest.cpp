#include "../calibration/TuneFitPageFixture.h"

#include "SimGen2Decoders.h"
#include "calibration/ui/TuneFitDefinition.h"
#include "optimisation/ui/OptimizationProgressWindow.h"

#include <sys/stat.h>

// From the TuneFit wizard on the simulated room, through the measurement and
// the local optimiser (a fake script of our own), to results in the units.
struct WizardOptimisation : TuneFitPageFixture
{
    std::unique_ptr<TuneFitDefinition> dialog;

    void SetUp() override
    {
        TuneFitPageFixture::SetUp();
        WizardRoute::makers().localOptimisation = [] (CalibrateComponent& page, int positions, int count) {
            OptimizationProgressWindow::launch (&page, positions, count, OptimizationProgressWindow::localOptimiser);
        };
    }

    void TearDown() override
    {
        dialog.reset();
        TuneFitPageFixture::TearDown();
    }
};

TEST_F (WizardOptimisation, AMeasuredRoomIsOptimisedLocallyAndTheUnitsTakeTheResults)
{
    startCalibrationRoom();
    network.recordEverySweep (sim::Recording::sweep (-20));

    // The optimiser records what it was given and writes a result per
    // loudspeaker: the right monitor is 1.8 ms nearer than the left.
    juce::String results;
    const std::pair<uint32_t, const char*> timesOfFlight[] = { { kLeft, "0.02021" }, { kRight, "0.01841" }, { kSub, "0.030" } };
    for (const auto& [id, seconds] : timesOfFlight)
        results << "printf '[Time_of_Flight_s] " << seconds << "\\n[Level_dB] 0\\n' > " << serialOf (id)
                << ".txt\n";
    const auto script = workFile ("v_stereo.sh");
    script.replaceWithText ("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > args.txt\n" + results, false,
                            false, "\n");
    ::chmod (script.getFullPathName().toRawUTF8(), 0755);
    const auto stamp = underLock ([&] { return controller->setup->activeGroup()->Group_Calibrated; });

    showPage();
    page()->optimiserChoice = 1;
    page()->measurementStarts (false);
    alerts.answers = { Alerts::Answer::yes };   // save to the group preset
    dialog = std::make_unique<TuneFitDefinition>();
    click (dialog->measureButton);

    ASSERT_TRUE (dispatchUntil ([&] { return page() != nullptr && page()->calibrationDone; }, 90000));
    waitForTasks();

    EXPECT_EQ (workFile ("args.txt").loadFileAsString(), "3\n1\n&\n") << "three loudspeakers at one position";
    bool titled = false;
    for (const auto& a : alerts.shown())
        titled = titled || a.title == "Calibration Completed";
    EXPECT_TRUE (titled);
    EXPECT_NE (underLock ([&] { return controller->setup->activeGroup()->Group_Calibrated; }), stamp);
    EXPECT_TRUE (juce::File (myCalibration->GroupDataPath()).getChildFile (serialOf (kLeft) + ".txt").existsAsFile());
    EXPECT_NEAR (sim::stateOr (network.snapshot (kRight), "delay.ms", -999.0), 1.8, 0.03) << "the nearer unit waits";
    EXPECT_NEAR (sim::stateOr (network.snapshot (kLeft), "delay.ms", -999.0), 0.0, 0.03);
}
