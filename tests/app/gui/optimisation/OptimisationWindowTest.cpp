/*
 * Runs the two optimisation windows against fake shell scripts in the controller's work folder and
 * checks what the user and the wizard page get to see. The scripts talk to the test through files
 * there: they record their arguments or process id, write progress, results or an error, and some
 * wait for a file named go. A test puts its script in place before the launch, then dispatches
 * messages until the job window has gone. Where follow-up work matters it also calls settle(),
 * because alerts, page completion and the group's calibration stamp are compared only after that
 * work has run.
 */
#include "OptimisationFixture.h"

#include "optimisation/ui/OptimizationProgressWindow.h"
#include "optimisation/ui/WeCalOptimizationProgressWindow.h"

#include "../../../optimisation/ScriptFolder.h"

namespace
{
using OptimisationWindowTest = OptimisationFixture;

// Records the arguments and the folder it runs in.
const char* const kRecord = "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > args.txt\npwd -P > pwd.txt\n";

// Resolves symbolic links so that the path can equal what pwd -P printed; gives an empty string
// when the path can't be resolved.
juce::String physical (const juce::File& f)
{
    char buffer[4096];
    return ::realpath (f.getFullPathName().toRawUTF8(), buffer) != nullptr ? juce::String (buffer) : juce::String();
}
} // namespace

TEST_F (OptimisationWindowTest, TuneFitRunShowsItsProgressAndAppliesTheResultsOnSave)
{
    const auto first = importedSerials()[0];
    // The script holds at the loop until go exists, and writes its results only after it, so the
    // progress text can be observed while the job is surely still running.
    script ("v_stereo.sh", juce::String (kRecord)
                               + "printf '" + first + ".gtd\\n100\\t-3\\t0\\t-3\\n1000\\t1\\t0\\t1\\n' > tunefit.txt\n"
                               + "while [ ! -f go ]; do sleep 0.05; done\n" + resultLines());
    const auto stamp = calibratedStamp();
    alerts.answers = { Alerts::Answer::yes };

    WindowRef window = OptimizationProgressWindow::launch (page.get(), 3, 5, OptimizationProgressWindow::localOptimiser);
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->title(), "Optimizing");
    EXPECT_TRUE (window->hasCancel());
    juce::String name;
    locked ([&] {
        for (auto& d : controller->setup->devices)
            if (d->getSerialString() == first)
                name = d->name;
    });
    // The status must carry the unit's name, though tunefit.txt holds only its serial.
    ASSERT_TRUE (dispatchUntil ([&] { return statusOf (window).startsWith ("Optimizing " + name + " ("); }, 20000))
        << statusOf (window);

    work().getChildFile ("go").create();
    ASSERT_TRUE (waitForWindowToEnd());
    settle();

    // launch() got 3 positions and 5 loudspeakers, and the script gets them the other way round:
    // 5, then 3. An ampersand interpreted by a shell would not appear in this list.
    EXPECT_EQ (juce::File (work().getChildFile ("args.txt")).loadFileAsString(), "5\n3\n&\n")
        << "loudspeakers, positions and the literal ampersand, each one argument";
    EXPECT_EQ (work().getChildFile ("pwd.txt").loadFileAsString().trim(), physical (work()));
    EXPECT_EQ (titles(), juce::StringArray ({ "Calibration Completed" }));
    EXPECT_EQ (page->completed, 1);
    EXPECT_NE (calibratedStamp(), stamp);
}

TEST_F (OptimisationWindowTest, TheOptimisersErrorIsShownUnderTheWindowsTitleAndNothingApplied)
{
    struct Case
    {
        // Chooses the window class, the script name and the expected texts together.
        bool lowReach;
        const char* title;
        const char* arguments;
    };
    // The low reach script gets the ampersand alone: the 4 and 3 given to its launch are not among
    // its arguments.
    for (const auto c : { Case { false, "Local calibration failed", "2\n1\n&\n" },
                          Case { true, "Cloud calibration failed", "&\n" } })
    {
        const auto before = alerts.shown().size();
        // Otherwise the second case would start with the first one's error still in the folder.
        work().getChildFile ("error.txt").deleteFile();
        // Usable results are written as well as the error, so this shows that the error wins over
        // them.
        script (c.lowReach ? "v_we_cal.sh" : "v_stereo.sh",
                juce::String (kRecord) + resultLines() + "echo 'The measurement is too quiet.' > error.txt");
        const auto stamp = calibratedStamp();
        if (c.lowReach)
            WeCalOptimizationProgressWindow::launch (page.get(), 4, 3, true);
        else
            OptimizationProgressWindow::launch (page.get(), 1, 2, OptimizationProgressWindow::localOptimiser);
        ASSERT_TRUE (waitForWindowToEnd());
        settle();

        EXPECT_EQ (work().getChildFile ("args.txt").loadFileAsString(), c.arguments);
        ASSERT_EQ (alerts.shown().size(), before + 1);
        EXPECT_EQ (alerts.last().title, c.title);
        EXPECT_EQ (alerts.last().message, "The measurement is too quiet.");
        EXPECT_EQ (page->completed, 0);
        EXPECT_EQ (calibratedStamp(), stamp);
    }
}

TEST_F (OptimisationWindowTest, CancelEndsAHungOptimiserAndAppliesNothing)
{
    struct Case
    {
        bool lowReach;
        const char* title;
        const char* message;
    };
    for (const auto c : { Case { false, "Progress", "Optimization Aborted!" },
                          Case { true, "Progress Window", "You pressed cancel!" } })
    {
        // A process id left by the first case would satisfy the wait below before the second
        // script has started.
        work().getChildFile ("self.pid").deleteFile();
        const auto before = alerts.shown().size();
        // Hangs as one process; its results would come only if it were let go on.
        script (c.lowReach ? "v_we_cal.sh" : "v_stereo.sh", "echo $$ > self.pid\nexec sleep 600");
        WindowRef window = c.lowReach ? WeCalOptimizationProgressWindow::launch (page.get(), 0, 3, true)
                                      : OptimizationProgressWindow::launch (page.get(), 3, 5, 1);
        // Waits for content, not existence: the shell's redirection creates the file empty before
        // echo fills it.
        ASSERT_TRUE (dispatchUntil ([&] { return work().getChildFile ("self.pid").getSize() > 0; }, 20000));
        // exec keeps the shell's process id, so this number is the sleeping process itself.
        const int pid = work().getChildFile ("self.pid").loadFileAsString().getIntValue();
        ASSERT_TRUE (ScriptFolder::processAlive (pid));

        ASSERT_NE (window, nullptr) << "the job ended before Cancel";
        window->cancel();
        // The script sleeps for 600 seconds, so a window that ends within 20 has ended through the
        // cancel.
        ASSERT_TRUE (waitForWindowToEnd (20000)) << "the run ends within the grace period";
        settle();

        EXPECT_FALSE (ScriptFolder::processAlive (pid)) << "no optimiser left running";
        ASSERT_EQ (alerts.shown().size(), before + 1);
        EXPECT_EQ (alerts.last().title, c.title);
        EXPECT_EQ (alerts.last().message, c.message);
        EXPECT_EQ (page->completed, 0);
    }
}

TEST_F (OptimisationWindowTest, LowReachStatusFollowsTheProgressFile)
{
    // Writes progress but neither results nor error.txt, so once released it ends as a failure.
    script ("v_we_cal.sh", "echo '{\"CurrentStep\": 2, \"TotalSteps\": 6, \"StepString\": \"Fitting\", \"StepPercent\": 35}'"
                           " > we_cal_progress.txt\nwhile [ ! -f go ]; do sleep 0.05; done");
    WindowRef window = WeCalOptimizationProgressWindow::launch (page.get(), 4, 3, true);
    EXPECT_TRUE (dispatchUntil ([&] { return statusOf (window) == "Step  2/6 : Fitting"; }, 20000))
        << statusOf (window);
    work().getChildFile ("go").create();
    ASSERT_TRUE (waitForWindowToEnd());
    EXPECT_EQ (titles(), juce::StringArray ({ "Cloud calibration failed" })) << "it ended without results";
}

// No script is written here, so the launch has nothing to run; the alert must name the absent
// script.
TEST_F (OptimisationWindowTest, AMissingScriptIsAFailureShownToTheUser)
{
    OptimizationProgressWindow::launch (page.get(), 3, 5, OptimizationProgressWindow::localOptimiser);
    ASSERT_TRUE (waitForWindowToEnd());
    ASSERT_EQ (titles(), juce::StringArray ({ "Local calibration failed" }));
    EXPECT_TRUE (alerts.at (0).message.contains ("v_stereo.sh"));
}
