#include "ShellSignals.h"

#include <atomic>
#include <csignal>
#include <pthread.h>
#include <signal.h>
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

// The first request is only noted: the handler may interrupt any thread
// anywhere, so it calls nothing and leaves errno alone; the message thread
// acts on it. The second ends the process by the signal itself, with
// nothing but calls safe in a handler: the message thread may be the one
// that waits (for a copy's worker on a stalled disk), so it cannot be asked.
void onTerminate (int signal)
{
    if (terminationsAsked.fetch_add (1) == 0)
        return;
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
} // namespace ShellSignals
