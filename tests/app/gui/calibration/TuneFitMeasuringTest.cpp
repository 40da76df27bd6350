/*
 * Drives the measurement preparations dialog and the measuring window against a simulated network,
 * then checks what is left behind: hand-overs, work files, alerts and controller state. Each test
 * builds the room, shows the page, and starts a run either through the dialog's button or by
 * launching the window directly. Work goes on beside the message thread, so a test must pump
 * messages or wait for tasks before it reads results. The recording given to the network decides
 * whether a run can finish or keeps trying until cancelled.
 */
#include "TuneFitPageFixture.h"

#include "TestLogger.h"
#include "calibration/ui/TuneFitDefinition.h"
#include "controller/MeasuringGate.h"

using sim::Recording;
using Answer = Alerts::Answer;

// The preparations dialog and the measuring window on the simulated room.
struct TuneFitMeasuring : TuneFitPageFixture
{
    std::unique_ptr<TuneFitDefinition> dialog;

    void TearDown() override
    {
        // Released here because a derived member would otherwise outlive the base TearDown and the
        // page that goes with it.
        dialog.reset();
        TuneFitPageFixture::TearDown();
    }

    // Both conditions are needed: the hand-over must be recorded and the window gone. A timeout
    // ends only this helper, not the calling test, so callers assert the number of hand-overs
    // again before indexing.
    void waitForRunsToEnd (size_t handOversExpected, int timeoutMs = 60000)
    {
        ASSERT_TRUE (dispatchUntil ([&] { return handOvers.size() >= handOversExpected && JobWindow::latest() == nullptr; },
                                    timeoutMs));
        dispatch (50);
    }

    // Holds for a finished run and a cancelled one alike: the last gain sent must equal the user's
    // level, and polling, the sweep count and the measuring gate must be back at rest.
    void expectSilentAndReleased()
    {
        const auto gains = levelGains();
        ASSERT_FALSE (gains.empty());
        // Silent while measuring; the end steps give the user's level back, never overwritten.
        EXPECT_NE (MASTER_LEVEL_POSITION.load(), -130.0f);
        EXPECT_EQ (gains.back(), gainOf (MASTER_LEVEL_POSITION.load()));
        EXPECT_TRUE (controller->pollEnabled.load());
        EXPECT_EQ (controller->sweepsRunning.load(), 0);
        EXPECT_FALSE (controller->level().measuringGate.isClosed());
    }
};

TEST_F (TuneFitMeasuring, DialogShowsTheRoomInFeetLimitsTheDescriptionAndOffersTheReportOnlyWhenPossible)
{
    startCalibrationRoom();
    showPage();
    dialog = std::make_unique<TuneFitDefinition>();
    dialog->setSize (600, 700);

    struct Row
    {
        double w, l, h;
        const char *wFeet, *lFeet, *hFeet, *volume;
    };
    // Row one: 3.0 m / 0.3048 = 9.84, shown as 9.8 ft, and 3 x 4 x 2.5 = 30 m3, or 1059.4 ft3. Row
    // two shows that the volume does not come from the rounded feet: 3.3 cubed would give 35.9,
    // not 35.3.
    for (const auto& r : { Row { 3.0, 4.0, 2.5, "9.8 ft", "13.1 ft", "8.2 ft", "30.0 m3 (1059.4 ft3)" },
                           Row { 1.0, 1.0, 1.0, "3.3 ft", "3.3 ft", "3.3 ft", "1.0 m3 (35.3 ft3)" } })
    {
        // Synchronous notification runs the slider's listeners before setValue returns, so the
        // labels can be read at once, while the setup's values need the wait below.
        dialog->widthSlider.setValue (r.w, juce::sendNotificationSync);
        dialog->lengthSlider.setValue (r.l, juce::sendNotificationSync);
        dialog->heightSlider.setValue (r.h, juce::sendNotificationSync);
        EXPECT_EQ (dialog->widthFeet.getText(), r.wFeet);
        EXPECT_EQ (dialog->lengthFeet.getText(), r.lFeet);
        EXPECT_EQ (dialog->heightFeet.getText(), r.hFeet);
        EXPECT_EQ (dialog->volumeLabel.getText(), r.volume);
        waitForTasks();   // the setup is changed beside
        EXPECT_EQ (underLock ([&] { return controller->setup->RoomWidth; }), r.w);
        EXPECT_EQ (underLock ([&] { return controller->setup->RoomLenght; }), r.l);
        EXPECT_EQ (underLock ([&] { return controller->setup->RoomHeight; }), r.h);
    }

    dispatch();   // the text the dialog was given settles first
    // Inserted at the caret because JUCE passes such text through the editor's input filter, which
    // setText does not. Of 1200 characters, 1000 stay.
    dialog->description.insertTextAtCaret (juce::String::repeatedString ("x", 1200));
    dispatch();
    EXPECT_EQ (dialog->description.getTotalNumChars(), 1000);
    EXPECT_EQ (dialog->counter.getText(), "1000/1000");

    // Not logged in: the toggle is off and cannot be changed.
    EXPECT_FALSE (dialog->reportToggle.isEnabled());
    EXPECT_FALSE (dialog->reportToggle.getToggleState());
    EXPECT_FALSE (dialog->reportLabel.isEnabled());

    // The dialog refuses to start without the page.
    host->page.reset();
    // Kept for last, since the page is gone from here on.
    click (dialog->measureButton);
    EXPECT_EQ (lastAlert().title, "Preparations for Measurements");
    EXPECT_EQ (JobWindow::latest(), nullptr);
}

TEST_F (TuneFitMeasuring, SinglePointRunReachesTheLocalHandOverWithEveryRecordingWritten)
{
    startCalibrationRoom();
    // Set before the start, so that the first sweep already gets this recording.
    network.recordEverySweep (Recording::sweep (-20));
    showPage();
    page()->optimiserChoice = 1;
    page()->measurementStarts (true);
    dialog = std::make_unique<TuneFitDefinition>();
    dialog->description.setText ("Desk position");
    click (dialog->measureButton);
    waitForRunsToEnd (1);

    ASSERT_EQ (handOvers.size(), 1u);
    EXPECT_EQ (handOvers[0].positions, 1);
    // Count is the units measured (left, right, subwoofer), positions the microphone places; here
    // they differ, 3 against 1.
    EXPECT_EQ (handOvers[0].count, 3);
    EXPECT_EQ (handOvers[0].mode, 1);
    EXPECT_FALSE (page()->reportRequested);   // the local optimiser makes no report
    EXPECT_EQ (underLock ([&] { return controller->setup->activeGroup()->Calibration_Description; }), "Desk position");
    for (auto id : { kLeft, kRight, kSub })
        EXPECT_TRUE (workFile (juce::String (id) + ".wav").existsAsFile()) << id;
    const auto list = workFile ("stereo.txt").loadFileAsString();
    for (auto id : { kLeft, kRight, kSub })
        EXPECT_TRUE (list.contains (juce::String (id) + ".wav")) << list;
    expectSilentAndReleased();
}

// Measure pressed while the task thread is busy (an open's read, say), and
// another setup comes in before the description is stored: the opened setup
// takes neither the description nor a measurement.
TEST_F (TuneFitMeasuring, AStartQueuedBehindAnOpenStoresNothingInTheSetupOpenedAndMeasuresNothing)
{
    startCalibrationRoom();
    const auto other = controller->setupFilesFolder.getChildFile ("Other.kvo");
    // The copy is written from the current setup, so it carries the same description, and "before"
    // stays the right value to compare with after the open.
    ASSERT_TRUE (controller->files().WriteSetup (other.getFullPathName(), false));
    juce::String before;
    {
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        before = controller->setup->activeGroup()->Calibration_Description;
    }
    // If the texts were equal already, the check at the end would prove nothing.
    ASSERT_NE (before, "Desk position");
    showPage();
    page()->optimiserChoice = 1;
    dialog = std::make_unique<TuneFitDefinition>();
    dialog->description.setText ("Desk position");
    TestLogger testLog;

    std::promise<void> release;
    // Occupies the task thread until the promise is set. A shared_future is used because it can be
    // copied along with the lambda.
    ControllerTasks::shared().post ([held = release.get_future().share()] { held.wait(); });
    GuiFixture::click (dialog->measureButton);   // the store waits behind the held task
    // Read on the test's own thread, so the setup changes while the store is still queued. The
    // result is asserted only after the release, as an early return would skip set_value.
    const bool opened = controller->files().ReadSetup (other.getFullPathName());
    release.set_value();
    ASSERT_TRUE (opened);
    waitForTasks();
    dispatch (50);

    {
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        EXPECT_EQ (controller->setup->activeGroup()->Calibration_Description, before);
    }
    EXPECT_EQ (JobWindow::latest(), nullptr) << "no measurement started for the setup that went";
    // A missing window alone could mean a start still pending; the logged line shows it was
    // refused.
    EXPECT_EQ (testLog.count ("The room calibration did not start: another setup was opened since its page was shown."), 1);
}

TEST_F (TuneFitMeasuring, MultiPointAsksAfterEachPositionAndHandsOverThreePositions)
{
    startCalibrationRoom();
    network.recordEverySweep (Recording::sweep (-20));
    showPage();
    // Two yes answers add two positions to the primary one, and the no after the third ends the
    // asking: 1 + 2 = 3.
    alerts.answers = { Answer::yes, Answer::yes, Answer::no };   // Measure, Measure, Start Optimization
    MeasurementProgressWindow::launch (*page(), 0, 1, 0);
    waitForRunsToEnd (1);

    ASSERT_EQ (handOvers.size(), 1u);
    EXPECT_EQ (handOvers[0].positions, 3);
    EXPECT_EQ (handOvers[0].count, 3);
    EXPECT_EQ (handOvers[0].mode, 0);
    std::vector<juce::String> questions;
    for (const auto& a : alerts.shown())
        if (a.message.startsWith ("Do you want to make optional measurements"))
            questions.push_back (a.title);
    EXPECT_EQ (questions, (std::vector<juce::String> { "Primary position measurement completed.",
                                                       "Optional position 1 measurement completed",
                                                       "Optional position 2 measurement completed" }));
    // The primary position has no suffix; the optional ones add _1 and _2.
    for (const auto* name : { ".wav", "_1.wav", "_2.wav" })
        EXPECT_TRUE (workFile (juce::String (kLeft) + name).existsAsFile()) << name;
    EXPECT_TRUE (workFile ("totunefit.json").existsAsFile());
    expectSilentAndReleased();
}

TEST_F (TuneFitMeasuring, CancelDuringTheRunEndsWithEveryUnitSilentAndStartsNothing)
{
    startCalibrationRoom();
    network.recordEverySweep (Recording::sweep (-3));   // clipped: the run would go on trying
    network.setBusModel (0.05);
    showPage();
    MeasurementProgressWindow::launch (*page(), 0, 0, 1);
    auto* window = JobWindow::latest();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->title(), "Measuring");
    EXPECT_TRUE (window->hasCancel() && window->hasBar());
    // Cancel has to land in the run itself, not in its preparation. The null test comes first so
    // that a window already gone is not read.
    ASSERT_TRUE (dispatchUntil ([&] { return JobWindow::latest() == nullptr || window->statusText().startsWith ("Measuring"); }, 20000));
    ASSERT_NE (JobWindow::latest(), nullptr);
    window->cancel();
    // Cancelling only asks the run to stop; the window goes later, so the released state is
    // checked after that.
    ASSERT_TRUE (dispatchUntil ([] { return JobWindow::latest() == nullptr; }, 60000));
    dispatch (50);
    network.setBusModel (0);

    EXPECT_TRUE (handOvers.empty());
    EXPECT_EQ (lastAlert().message, "Measurement canceled!");
    expectSilentAndReleased();
}
