/*
 * Runs LocalOptimiserRun on small shell scripts that play the optimiser in a temporary folder, and
 * checks which outcome it reports. Script and test talk only through files in that folder: the
 * script writes progress, results, errors or its process id, and the test reads them or creates
 * files the script waits for. Folder, runner and job belong to the fixture, so whatever a test
 * sets on them before calling run() applies to that run.
 */
#include "ScriptFolder.h"
#include "jobs/JobControl.h"
#include "optimisation/LocalOptimiserRun.h"
#include "optimisation/PosixProcessRunner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{
using Kind = OptimisationOutcome::Kind;

struct LocalOptimiserRunTest : ::testing::Test
{
    ScriptFolder work;
    PosixProcessRunner runner;
    JobControl job;

    // A script's own children outlive it when it is ended; they are collected here.
    void SetUp() override { ScriptFolder::adoptOrphans(); }
    // Collecting takes any ended child of this process, so it belongs here, once the test body is
    // over and its run has returned.
    void TearDown() override { ScriptFolder::reapOrphans(); }

    // Reads work.folder when called, so a test may point the fixture at another folder first. With
    // the default list only 100001.txt counts as a result.
    LocalOptimiserRun::Settings settings (const juce::StringArray& results = { "100001.txt" })
    {
        LocalOptimiserRun::Settings s;
        s.workFolder = work.folder;
        s.script = "v_stereo.sh";
        s.arguments = { "5", "3", "&" };
        s.resultFiles = results;
        s.pollMs = 20;
        s.readEveryMs = 40;
        // The cancel test relies on this being far below its limit of 20000 ms.
        s.graceMs = 2000;
        return s;
    }

    // Builds a new LocalOptimiserRun for each call, while the runner and the job carry over
    // between calls in one test.
    OptimisationOutcome run (const LocalOptimiserRun::Reader& reader = {})
    {
        return LocalOptimiserRun (runner, settings()).run (job, reader);
    }
};
} // namespace

// The script stops after each step until a seen file appears, and only the reader creates those.
// If the reader were called only after the end, the script would never reach its result.
TEST_F (LocalOptimiserRunTest, ProgressIsReadWhileTheOptimiserWritesItThenResultsCount)
{
    // Each step waits until the reader has seen it.
    work.script ("v_stereo.sh", "echo 'step 1' > tunefit.txt\nwhile [ ! -f seen1 ]; do sleep 0.02; done\n"
                                "echo 'step 2' > tunefit.txt\nwhile [ ! -f seen2 ]; do sleep 0.02; done\n"
                                "printf '[Time_of_Flight_s] 0.02\\n[Level_dB] 0\\n' > 100001.txt");
    juce::StringArray seen;
    const auto outcome = run ([&] (JobProgress& progress) {
        // A read can fall between the shell emptying the file and writing it, which gives an empty
        // line; the same step can also be read several times. Both are skipped below.
        const auto line = work.text ("tunefit.txt").trim();
        if (line.isNotEmpty() && ! seen.contains (line))
        {
            seen.add (line);
            // The last character of the line picks the file: "step 1" creates seen1, which frees
            // the script's first loop.
            work.folder.getChildFile ("seen" + line.getLastCharacters (1)).create();
        }
        progress.setStatusMessage (line);
    });
    EXPECT_EQ (outcome.kind, Kind::results);
    EXPECT_EQ (seen, juce::StringArray ({ "step 1", "step 2" })) << "read while it runs";
    EXPECT_EQ (runner.processId(), 0);
}

TEST_F (LocalOptimiserRunTest, OutcomeComesFromWhatThisRunWrote)
{
    struct Case
    {
        const char* name;
        const char* script;          // nullptr: no script at all
        bool staleFiles;             // an earlier run's error and result lie in the folder
        Kind kind;
        // nullptr means that some text is required but its wording is left open.
        const char* message;
    };
    // An error file outranks a result file, and its first line alone becomes the message: "Too few
    // positions" is kept and "second line" dropped. An empty first line still means failure, with
    // an empty message.
    const Case cases[] = {
        { "error", "printf 'Too few positions\\nsecond line\\n' > error.txt", false, Kind::failed, "Too few positions" },
        { "empty first line", "printf '\\nsecond line\\n' > error.txt", false, Kind::failed, "" },
        { "error beside results", "echo x > 100001.txt\necho Diverged > error.txt", false, Kind::failed, "Diverged" },
        { "nothing written", "exit 0", false, Kind::noResult, "" },
        { "only stale files", "exit 0", true, Kind::noResult, "" },
        { "fresh result over stale error", "echo x > 100001.txt", true, Kind::results, "" },
        { "exit code is not looked at", "echo x > 100001.txt\nexit 3", false, Kind::results, "" },
        { "other files are no results", "echo x > 100002.txt\necho x > tunefit.txt", false, Kind::noResult, "" },
        { "missing script", nullptr, false, Kind::notStarted, nullptr },
    };
    for (const auto& c : cases)
    {
        ScriptFolder folder;
        // settings() takes its folder from here, so each case runs in its own folder and finds
        // nothing left by the case before.
        work.folder = folder.folder;
        if (c.staleFiles)
        {
            // Both files are dated an hour back. Neither may count unless the script writes it
            // again, as the fresh result case does with 100001.txt.
            folder.stale ("error.txt", "An earlier failure");
            folder.stale ("100001.txt", "[Level_dB] 0");
        }
        if (c.script != nullptr)
            folder.script ("v_stereo.sh", c.script);
        const auto outcome = run();
        EXPECT_EQ (outcome.kind, c.kind) << c.name;
        if (c.message != nullptr)
            EXPECT_EQ (outcome.message, c.message) << c.name;
        else
            EXPECT_TRUE (outcome.message.isNotEmpty()) << c.name << ": says why";
    }
}

TEST_F (LocalOptimiserRunTest, CancelEndsAHungOptimiserWithinTheGracePeriod)
{
    // It would write results if it were ever let go on.
    work.script ("v_stereo.sh", "echo $$ > self.pid\nsleep 600\necho x > 100001.txt");
    // Waiting for the process id to be written makes the stop arrive while the script runs. If the
    // wait times out, the stop is still requested.
    std::thread canceller ([this] {
        work.waitFor ("self.pid");
        job.requestStop();
    });
    const auto start = std::chrono::steady_clock::now();
    const auto outcome = run();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start);
    // A std::thread destroyed while joinable terminates the program, so the join comes before the
    // test can end.
    canceller.join();

    EXPECT_EQ (outcome.kind, Kind::cancelled);
    // Well above the 2000 ms of grace and far below the 600 seconds the script would sleep.
    EXPECT_LT (took.count(), 20000);
    EXPECT_FALSE (ScriptFolder::processAlive (work.text ("self.pid").getIntValue()));
    EXPECT_EQ (runner.processId(), 0) << "reaped";
    // Ending only the sleep would let the shell go on to its echo, so the missing file shows that
    // the shell itself was ended.
    EXPECT_FALSE (work.folder.getChildFile ("100001.txt").exists());
}

TEST_F (LocalOptimiserRunTest, AStopAskedBeforeTheStartRunsNothing)
{
    work.script ("v_stereo.sh", "echo x > ran.txt");
    // The request is made before run() is entered and must still be honoured there; ran.txt would
    // betray a script that was started anyway.
    job.requestStop();
    EXPECT_EQ (run().kind, Kind::cancelled);
    EXPECT_FALSE (work.folder.getChildFile ("ran.txt").exists());
}
