/*
 * Starts real shell scripts through PosixProcessRunner and checks argument passing, failed starts,
 * output draining and stopping. The scripts leave their findings in files, which the tests read
 * once the child has ended. A test that lets its child finish must keep polling through
 * waitForEnd, which also empties the child's output.
 */
#include "ScriptFolder.h"
#include "optimisation/PosixProcessRunner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdlib>

namespace
{
using Clock = std::chrono::steady_clock;

long msSince (Clock::time_point t)
{
    return (long) std::chrono::duration_cast<std::chrono::milliseconds> (Clock::now() - t).count();
}

// Polls until the child has ended, draining its output meanwhile.
bool waitForEnd (PosixProcessRunner& runner, int ms = 30000)
{
    const auto start = Clock::now();
    while (runner.isRunning())
    {
        // A child blocks in its write once the pipe is full, so without this a talkative one would
        // never end.
        runner.drainOutput();
        // On a timeout the child is left running and the caller's assertion fails.
        if (msSince (start) > ms)
            return false;
        juce::Thread::sleep (5);
    }
    return true;
}

// Resolves symbolic links so that the path can be compared with what `pwd -P` prints; gives an
// empty string if the path cannot be resolved.
juce::String physical (const juce::File& f)
{
    char buffer[PATH_MAX];
    return ::realpath (f.getFullPathName().toRawUTF8(), buffer) != nullptr ? juce::String (buffer) : juce::String();
}
} // namespace

TEST (ProcessRunnerTest, ArgumentsArriveAsTheyStandInTheChildsOwnFolder)
{
    ScriptFolder work;
    // The quoted "$@" keeps each argument whole, so args.txt gets one line per argument.
    work.script ("v_stereo.sh", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > args.txt\n"
                                "pwd -P > pwd.txt");
    const auto before = juce::File::getCurrentWorkingDirectory();

    PosixProcessRunner runner;
    ProcessRunner::Request request;
    request.program = work.folder.getChildFile ("v_stereo.sh");
    request.programName = "./v_stereo.sh";
    // A shell would run the command inside the last two and split the fourth.
    request.arguments = { "5", "3", "&", "a b; touch injected", "$(touch injected2)" };
    request.workingFolder = work.folder;
    { const auto started = runner.start (request); ASSERT_TRUE (started.wasOk()) << started.getErrorMessage(); }
    ASSERT_TRUE (waitForEnd (runner));

    // Five arguments give five lines. Had a shell parsed them, the fourth would have been split
    // and the last replaced by its command's output.
    EXPECT_EQ (work.text ("args.txt"), "5\n3\n&\na b; touch injected\n$(touch injected2)\n");
    EXPECT_EQ (work.text ("pwd.txt").trim(), physical (work.folder));
    EXPECT_FALSE (work.folder.getChildFile ("injected").exists());
    EXPECT_FALSE (work.folder.getChildFile ("injected2").exists());
    EXPECT_EQ (juce::File::getCurrentWorkingDirectory(), before) << "the application's folder never changes";
    EXPECT_EQ (runner.processId(), 0) << "reaped";
}

TEST (ProcessRunnerTest, ProgramsThatCannotRunAreReportedWithoutAChild)
{
    ScriptFolder work;
    // The last argument leaves the file at mode 0644, so the system refuses to execute it.
    work.script ("plain.sh", "exit 0", false);
    // Written directly because script() would put its own /bin/sh line first.
    work.folder.getChildFile ("bad.sh").replaceWithText ("#!/no/such/interpreter\n", false, false, "\n");
    ::chmod (work.folder.getChildFile ("bad.sh").getFullPathName().toRawUTF8(), 0755);
    // This one can run, so its case can fail only because of the working folder.
    work.script ("good.sh", "exit 0");

    struct Case
    {
        const char* program;
        juce::File folder;
    };
    const Case cases[] = {
        { "missing.sh", work.folder },
        { "plain.sh", work.folder },                                  // not executable
        { "bad.sh", work.folder },                                    // its interpreter does not exist
        { "good.sh", work.folder.getChildFile ("no such folder") },   // cannot be entered
    };
    for (const auto& c : cases)
    {
        PosixProcessRunner runner;
        ProcessRunner::Request request;
        request.program = work.folder.getChildFile (c.program);
        request.workingFolder = c.folder;
        // Failures that show up only when the program is executed, such as the missing
        // interpreter, must already be in the result of start.
        const auto result = runner.start (request);
        EXPECT_TRUE (result.failed()) << c.program;
        EXPECT_TRUE (result.getErrorMessage().isNotEmpty()) << c.program;
        EXPECT_EQ (runner.processId(), 0) << c.program;
        EXPECT_FALSE (runner.isRunning()) << c.program;
    }
}

TEST (ProcessRunnerTest, DrainedOutputNeverStallsAChattyChild)
{
    ScriptFolder work;
    // Far more than a pipe holds, on both streams.
    work.script ("chatty.sh", "head -c 1000000 /dev/zero\nhead -c 1000000 /dev/zero >&2\n: > done.txt");
    PosixProcessRunner runner;
    ProcessRunner::Request request;
    request.program = work.folder.getChildFile ("chatty.sh");
    request.workingFolder = work.folder;
    { const auto started = runner.start (request); ASSERT_TRUE (started.wasOk()) << started.getErrorMessage(); }
    ASSERT_TRUE (waitForEnd (runner));
    // Creating this file is the script's last command, so it exists only if both writes of 1000000
    // bytes got through.
    EXPECT_TRUE (work.folder.getChildFile ("done.txt").existsAsFile());
}

TEST (ProcessRunnerTest, StopEndsTheWholeProcessGroupTerminateFirstThenKill)
{
    // Once the script has ended, its background sleep is handed to this process instead of the
    // machine's first one, and can be collected at the end of each round.
    ScriptFolder::adoptOrphans();
    struct Case
    {
        bool ignoresTerminate;
        int graceMs;
    };
    // The first case ends on the terminate request, with a grace period too long to be waited out
    // by accident. The second ignores that request, and the ignored signal is inherited by the
    // sleep, so only the kill ends both.
    for (const auto c : { Case { false, 20000 }, Case { true, 300 } })
    {
        ScriptFolder work;
        // The script and a program it started in the background, both hung.
        work.script ("hang.sh", juce::String (c.ignoresTerminate ? "trap '' TERM\n" : "")
                                    + "sleep 1000 &\necho $! > child.pid\necho $$ > self.pid\n"
                                      "while :; do sleep 0.05; done");
        PosixProcessRunner runner;
        ProcessRunner::Request request;
        request.program = work.folder.getChildFile ("hang.sh");
        request.workingFolder = work.folder;
        { const auto started = runner.start (request); ASSERT_TRUE (started.wasOk()) << started.getErrorMessage(); }
        // waitFor wants content, not just the file, since the shell creates the file before echo
        // fills it.
        ASSERT_TRUE (work.waitFor ("child.pid") && work.waitFor ("self.pid"));
        const int self = work.text ("self.pid").getIntValue(), child = work.text ("child.pid").getIntValue();
        // An unreadable id would be 0, which processAlive reports as not alive; the check after
        // the stop would then pass without proving anything.
        ASSERT_TRUE (ScriptFolder::processAlive (child));

        const auto start = Clock::now();
        runner.stop (c.graceMs);
        const auto took = msSince (start);

        EXPECT_FALSE (ScriptFolder::processAlive (self)) << c.ignoresTerminate;
        EXPECT_FALSE (ScriptFolder::processAlive (child)) << "the script's own program ends too";
        EXPECT_EQ (runner.processId(), 0);
        // With the signal ignored, stop must take at least the 300 ms; otherwise it must return in
        // under 10000 ms, half of its grace period.
        if (c.ignoresTerminate)
            EXPECT_GE (took, c.graceMs) << "killed only after the grace period";
        else
            EXPECT_LT (took, c.graceMs / 2) << "a terminate request is enough";
        // Comes after stop, when the runner has no child left whose exit status could be taken
        // from it.
        ScriptFolder::reapOrphans();
    }
}
