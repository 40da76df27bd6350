#include "app/ShellSignals.h"
#include "controller/DataCopyJournal.h"

#include "HangLimit.h"
#include "SingleThreaded.h"
#include "WaitWithin.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <thread>
#include <vector>

// The child's end, within the hang limit: false (the child killed) when it
// did not end, which only a hang reaches.
static bool childEnded (pid_t child, int& status)
{
    pid_t ended = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (kHangLimitMs);
    while ((ended = ::waitpid (child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    if (ended != 0)
        return true;
    ::kill (child, SIGKILL);
    ::waitpid (child, &status, 0);
    return false;
}

// SIGTERM lands on whatever thread the kernel picks (the framework's timer
// thread as often as the message thread); its handler's flag is read by the
// message thread's watch. Here the signal is raised on a second thread while
// the first keeps reading, as the watch does: the read that sees the flag
// must not race the handler's write (the race-checked build reports it).
TEST (ShellSignalsTest, ASigtermOnAnotherThreadReachesTheWatchWithoutARace)
{
    ShellSignals::install();
    ASSERT_FALSE (ShellSignals::terminationRequested());

    std::thread elsewhere ([] { ::raise (SIGTERM); });   // raise: to the calling thread
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (kHangLimitMs);
    bool seen = false;
    while (! (seen = ShellSignals::terminationRequested()) && std::chrono::steady_clock::now() < end)
        std::this_thread::yield();
    elsewhere.join();
    EXPECT_TRUE (seen);
}

// A second request to end ends the process at once, by its signal, whatever
// the program waits for: here its first thread waits without end for a
// worker that never ends (a quit that waits for a copy on a disk that no
// longer answers), and the requests come from outside, as a logout's and a
// terminal's do. The first request alone ends nothing.
TEST (ShellSignalsTest, ASecondRequestToEndEndsTheProcessAtOnceWhateverItWaitsFor)
{
    struct Case
    {
        int first, second;
    };
    for (const auto c : { Case { SIGTERM, SIGTERM }, Case { SIGTERM, SIGINT }, Case { SIGINT, SIGINT } })
    {
        SCOPED_TRACE (std::to_string (c.first) + " then " + std::to_string (c.second));
        int ready[2];
        ASSERT_EQ (::pipe (ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE (child, 0);
        if (child == 0)
        {
            ShellSignals::install();
            ShellSignals::answerInterrupts();
            std::mutex m;
            std::condition_variable never;
            std::thread stalled ([&] {
                std::unique_lock<std::mutex> l (m);
                never.wait (l, [] { return false; });
            });
            const char one = 1;
            if (::write (ready[1], &one, 1) != 1)
                std::_Exit (2);
            // The first request is noted and the process goes on.
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (kHangLimitMs);
            while (! ShellSignals::terminationRequested() && std::chrono::steady_clock::now() < end)
                std::this_thread::yield();
            if (::write (ready[1], &one, 1) != 1)
                std::_Exit (2);
            stalled.join();   // never returns
            std::_Exit (3);
        }
        ::close (ready[1]);
        char got = 0;
        ASSERT_EQ (::read (ready[0], &got, 1), 1);
        ::kill (child, c.first);
        ASSERT_EQ (::read (ready[0], &got, 1), 1) << "the first request was not noted";
        int status = 0;
        EXPECT_EQ (::waitpid (child, &status, WNOHANG), 0) << "the first request ended the process";
        ::kill (child, c.second);
        if (! childEnded (child, status))
            ADD_FAILURE() << "the second request did not end the process";
        else
            EXPECT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == c.second) << "status " << status;
        ::close (ready[0]);
    }
}

// A note for the next start (a Save As under way not written) is made on a
// thread of its own at the quit's first request, on a disk that may answer
// slowly; a second request that came before it had landed ended the process
// without it, and the next start told nothing. Here the note's making is
// held (it waits for a start's clearing, as on a stalled disk) until the
// second request is being answered, then let go: the process still ends by
// the signal, and the note is on the disk.
TEST (ShellSignalsTest, ASecondRequestToEndLetsANoteOnItsWayLandFirst)
{
    juce::TemporaryFile temp;
    const auto folder = temp.getFile();
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const std::string target = "/nowhere/Saved as.rnx";
    // The child starts threads (the note's, and the one that lets it go).
    waitWithin (readyToForkAChildThatMakesThreads, "the other threads of the test to end before the fork");
    const pid_t child = ::fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        ShellSignals::install();
        DataCopyJournal::install (folder);
        DataCopyJournal::clearingBegins();
        const auto note = std::make_shared<DataCopyJournal::EntryBeside> (target, DataCopyJournal::Purpose::saveAs);
        if (DataCopyJournal::notesOnTheirWay() == 0)
            std::_Exit (2);
        // The requests come by raise, to this thread alone: the handler
        // waits here while the other thread lets the note go.
        std::thread disk ([] {
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (kHangLimitMs);
            while (ShellSignals::terminationsRequested() < 2)
                if (std::chrono::steady_clock::now() >= end)
                    std::_Exit (3);
                else
                    std::this_thread::yield();
            DataCopyJournal::clearingCut();
        });
        ::raise (SIGTERM);
        if (! ShellSignals::terminationRequested())
            std::_Exit (4);
        ::raise (SIGTERM);   // ends the process
        std::_Exit (5);
    }
    int status = 0;
    if (! childEnded (child, status))
        FAIL() << "the second request did not end the process";
    EXPECT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == SIGTERM) << "status " << status;
    const auto notes = folder.findChildFiles (juce::File::findFiles, false, "copy-*");
    const auto fields = notes.size() == 1
                            ? DataCopyJournal::readNoteFields (notes[0].getFullPathName().toStdString(), 1 << 20)
                            : std::vector<std::string>();
    folder.deleteRecursively();
    ASSERT_EQ (notes.size(), 1) << "the note was not on the disk when the process ended";
    ASSERT_GE (fields.size(), 3u);
    EXPECT_EQ (fields[0], "save-as");
    EXPECT_EQ (fields[2], target);
}
