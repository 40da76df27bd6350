#include "ShellSignals.h"

#include "controller/DataCopyJournal.h"

#include <atomic>
#include <csignal>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

namespace ShellSignals
{
namespace
{
// The handler runs on whatever thread the signal lands on (the framework's
// timer thread as often as the message thread), and the message thread reads
// the flag: a volatile sig_atomic_t is safe only against a handler on the
// reading thread. A lock-free atomic is safe across threads and may be
// written from a handler.
static_assert (std::atomic<int>::is_always_lock_free, "the handler's count must be lock-free");
std::atomic<int> terminationsAsked { 0 };

// How long the second request waits for the notes for the next start on
// their way to the disk, as the quit waits for them.
constexpr long kNoteWaitMs = 2000;

long long nowMs()
{
    timespec now {};
    ::clock_gettime (CLOCK_MONOTONIC, &now);
    return (long long) now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

// A note for the next start (a Save As or the setup's save not written) is
// what tells the user at the next start what was lost: one on its way lands
// first, within the bound. Only calls safe in a handler: a lock-free load,
// the clock, nanosleep.
void letNotesLand()
{
    const auto end = nowMs() + kNoteWaitMs;
    const timespec step { 0, 5 * 1000 * 1000 };
    while (DataCopyJournal::notesOnTheirWay() > 0 && nowMs() < end)
        ::nanosleep (&step, nullptr);
}

// The first request is only noted: the handler may interrupt any thread
// anywhere, so it calls nothing and leaves errno alone; the message thread
// acts on it. The second ends the process by the signal itself, with
// nothing but calls safe in a handler: the message thread may be the one
// that waits (for a copy's worker on a stalled disk), so it cannot be asked.
// The threads making notes hold the signal back: the wait never runs on one.
void onTerminate (int signal)
{
    if (terminationsAsked.fetch_add (1) == 0)
        return;
    letNotesLand();
    // Inside its handler the signal is blocked on this thread: let through,
    // it ends the process as an unanswered one would.
    ::signal (signal, SIG_DFL);
    sigset_t own;
    sigemptyset (&own);
    sigaddset (&own, signal);
    ::pthread_sigmask (SIG_UNBLOCK, &own, nullptr);
    ::raise (signal);
    ::_exit (128 + signal);
}

void answer (int signal)
{
    struct sigaction action {};
    action.sa_handler = onTerminate;
    sigemptyset (&action.sa_mask);
    ::sigaction (signal, &action, nullptr);
}
} // namespace

void install()
{
    terminationsAsked = 0;
    std::signal (SIGPIPE, SIG_IGN);
    answer (SIGTERM);
}

void answerInterrupts() { answer (SIGINT); }

bool terminationRequested()
{
    return terminationsAsked.load() > 0;
}

int terminationsRequested() { return terminationsAsked.load(); }
} // namespace ShellSignals
