/*
 * Runs whole measurements on the simulated room and checks which files are recorded, what is
 * handed over for optimisation, and that the gains and the measuring gate are given back. Most
 * runs go through measure(), which opens a new page, presses Start and dispatches messages until
 * no job window is left; a test that has to step in halfway makes the same calls one by one.
 * Hand-overs collect in the fixture's wooferHandOvers, which a run does not empty, so a test
 * clears it or expects it to stay empty. The last test draws the status window alone, without a
 * room.
 */
#include "LowReachPageFixture.h"

#include "calibration/WeCalMeasurementRun.h"
#include "controller/MeasuringGate.h"

using sim::Recording;
using Answer = Alerts::Answer;

// The woofer-system measuring window on the simulated room, started from the
// page as the user does.
struct LowReachMeasuring : LowReachPageFixture
{
    // A failed ASSERT in here returns from this helper only; the calling test carries on with its
    // own checks.
    void measure()
    {
        showLowReach();
        startLowReach();
        ASSERT_TRUE (lowReach()->measurementStarted());
        waitForRunToEnd();
    }

    void waitForRunToEnd()
    {
        ASSERT_TRUE (dispatchUntil ([&] { return JobWindow::latest() == nullptr; }, 60000));
        // Messages are dispatched a little longer once the window is gone, so that a hand-over or
        // alert posted at the end has arrived before the test looks.
        dispatch (50);
    }

    void expectSilentWithTheGainsBack()
    {
        const auto gains = levelGains();
        // Has to be fatal: back() on an empty list would be undefined.
        ASSERT_FALSE (gains.empty());
        // Silent while measuring; the end steps give the user's level back, never overwritten.
        EXPECT_NE (MASTER_LEVEL_POSITION.load(), -130.0f);
        EXPECT_EQ (gains.back(), gainOf (MASTER_LEVEL_POSITION.load()));
        EXPECT_TRUE (controller->pollEnabled.load());
        EXPECT_FALSE (controller->level().measuringGate.isClosed());
        EXPECT_FALSE (anyGainsHeld());
    }
};

TEST_F (LowReachMeasuring, EachModeRecordsItsStepsWritesTheConfigurationAndHandsOverWithTheGainsBack)
{
    startLowReachRoom();
    network.recordEverySweep (Recording::sweep (-20));
    struct Row
    {
        int mode;
        std::vector<juce::String> wooferFiles;
    };
    // Mode 0 measures the woofer extension twice and mode 3 once; the paired left monitor adds one
    // capture in both.
    for (const auto& r : { Row { 0, { "_0F0.wav", "_0B0.wav" } }, Row { 3, { "_3W0.wav" } } })
    {
        SCOPED_TRACE (r.mode);
        locked ([&] { group().Group_BE_Mode = r.mode; });
        wooferHandOvers.clear();
        // The capture counts run on across both rows, so each row compares differences; the right
        // monitor has no pairing and stays at a plain 0.
        const int wooferBefore = network.capturesOf (kWoofer), leftBefore = network.capturesOf (kLeft);
        measure();

        ASSERT_EQ (wooferHandOvers.size(), 1u);
        EXPECT_EQ (wooferHandOvers[0].mode, r.mode);
        // Two in both modes, although mode 0 makes three captures (two of the woofer, one of the
        // left) and mode 3 makes two.
        EXPECT_EQ (wooferHandOvers[0].recordings, 2);
        EXPECT_FALSE (wooferHandOvers[0].local);
        EXPECT_FALSE (wooferHandOvers[0].gainsHeld);   // given back before any import can start
        EXPECT_EQ (network.capturesOf (kWoofer) - wooferBefore, (int) r.wooferFiles.size());
        EXPECT_EQ (network.capturesOf (kLeft) - leftBefore, 1);
        EXPECT_EQ (network.capturesOf (kRight), 0);
        for (const auto& suffix : r.wooferFiles)
            EXPECT_TRUE (workFile (juce::String (kWoofer) + suffix).existsAsFile()) << suffix;
        EXPECT_TRUE (workFile (juce::String (kLeft) + "_0X0.wav").existsAsFile());
        const auto config = juce::JSON::parse (workFile ("we_cal_config.txt").loadFileAsString());
        EXPECT_TRUE (config.isObject()) << workFile ("we_cal_config.txt").loadFileAsString();
        EXPECT_TRUE (lowReach()->measurementStarted());
        for (auto* d : controller->getDevices())
            EXPECT_EQ (d->placeState.get(), "layout") << d->deviceId;
        expectSilentWithTheGainsBack();
    }
}

TEST_F (LowReachMeasuring, AFailedStepOrACancelStartsNoOptimisationAndGivesTheGainsBack)
{
    startLowReachRoom();
    network.recordEverySweep (Recording::sweep (-20));

    // The back woofer refused five times.
    network.scriptRecordings (kWoofer, { Recording::sweep (-20), Recording::lost(), Recording::lost(), Recording::lost(),
                                         Recording::lost(), Recording::lost() });
    measure();
    EXPECT_TRUE (wooferHandOvers.empty());
    EXPECT_EQ (lastAlert().title, "Progress window");
    EXPECT_EQ (lastAlert().message, "Failed to measure the system, please try again!");
    // The run ends at the failed woofer step, before the paired monitor is swept.
    EXPECT_EQ (network.capturesOf (kLeft), 0);
    expectSilentWithTheGainsBack();

    // Cancelled during the countdown.
    MeasurementProgressWindow::waitScale = 1.0;
    // measure() would wait for the end, so the run is started by hand and cancelled while its
    // window is still open.
    showLowReach();
    startLowReach();
    ASSERT_NE (JobWindow::latest(), nullptr);
    JobWindow::latest()->cancel();
    waitForRunToEnd();
    EXPECT_TRUE (wooferHandOvers.empty());
    EXPECT_EQ (lastAlert().title, "Progress Window");
    EXPECT_EQ (lastAlert().message, "You pressed cancel!");
    EXPECT_FALSE (anyGainsHeld());
    EXPECT_FALSE (controller->level().measuringGate.isClosed());
    // The scale is static and would otherwise slow the measurement below.
    MeasurementProgressWindow::waitScale = 0.0;

    // No woofer system measured: nothing to optimise.
    {
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        for (auto& d : controller->setup->devices)
            if (d->deviceId == (juce::int64) kWoofer)
                d->model->groupOn = false;
    }
    // measure() also asserts that Start was accepted, so this failure comes from the run and not
    // from the page's checks.
    measure();
    EXPECT_TRUE (wooferHandOvers.empty());
    EXPECT_EQ (lastAlert().message, "Failed to measure the system, please try again!");
}

TEST_F (LowReachMeasuring, AnOptimisationNotInstalledIsReportedAndThePageClosedMeanwhileGetsNothing)
{
    startLowReachRoom();
    network.recordEverySweep (Recording::sweep (-20));
    WizardRoute::makers().wooferSystemCloud = nullptr;
    measure();
    EXPECT_EQ (lastAlert().title, "Optimization");
    EXPECT_EQ (lastAlert().message,
               "The cloud LowReach optimization is not available in this version. The measurements are kept in the work folder.");

    // The page goes while its measurement runs: the run ends on its own, nothing goes on.
    WizardRoute::makers().wooferSystemCloud = [this] (CalibrationResultPage&, int m, int n) {
        // The recorder has to be put back after the nullptr above; without it an empty list would
        // prove nothing.
        wooferHandOvers.push_back ({ m, n, false, false });
    };
    showLowReach();
    startLowReach();
    ASSERT_NE (JobWindow::latest(), nullptr);
    host->page.reset();
    waitForRunToEnd();
    EXPECT_TRUE (wooferHandOvers.empty());
    // Giving the gains back must not depend on the page, which no longer exists here.
    expectSilentWithTheGainsBack();
}

// Each step's status names its unit on a second line ("\n\r" before the
// name): both lines are drawn within the status area above the bar, none
// over it.
TEST (LowReachMeasuringWindow, EachStepsUnitLineIsDrawnAboveTheBar)
{
    using Kind = WeCalMeasurementRun::StepKind;
    JobWindow::Options options;
    options.title = "Measuring";
    options.bar = JobWindow::Bar::determinate;
    options.withCancel = true;
    for (auto kind : { Kind::frontWoofer, Kind::backWoofer, Kind::wholeSystem, Kind::pairedMonitor })
    {
        const auto status = WeCalMeasurementRun::statusFor (kind, "Left 6240A");
        SCOPED_TRACE (status);
        EXPECT_TRUE (status.endsWith ("...\n\rLeft 6240A"));
        const auto window = JobWindow::picture (options, 0.5, status);
        juce::Label* label = nullptr;
        juce::ProgressBar* bar = nullptr;
        for (auto* child : window->getChildren())
        {
            // Keeps the first label and the first bar found among the children.
            label = label != nullptr ? label : dynamic_cast<juce::Label*> (child);
            bar = bar != nullptr ? bar : dynamic_cast<juce::ProgressBar*> (child);
        }
        ASSERT_NE (label, nullptr);
        ASSERT_NE (bar, nullptr);

        // The lines as the label lays them out in its text area.
        juce::GlyphArrangement drawn;
        const auto area = label->getBorderSize().subtractedFrom (label->getLocalBounds()).toFloat();
        drawn.addFittedText (label->getFont(), label->getText(), area.getX(), area.getY(), area.getWidth(),
                             area.getHeight(), label->getJustificationType(), 4);
        // The text was laid out in the label's own coordinates; moving it by the label's position
        // makes it comparable with the bar, a child of the same window.
        const auto box = drawn.getBoundingBox (0, -1, true).translated ((float) label->getX(), (float) label->getY());
        // fromLines takes "\r\n" as one break but "\n\r" as two, so the raw status would count
        // three lines.
        EXPECT_EQ (juce::StringArray::fromLines (label->getText()).size(), 2) << "the step and the unit, no empty line";
        EXPECT_LE (box.getBottom(), (float) bar->getY()) << "the unit line reaches into the bar";
        EXPECT_GE (box.getY(), 0.0f);
    }
}
