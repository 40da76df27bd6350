#include "ShellSignals.h"

#include <atomic>
#include <csignal>

namespace ShellSignals
{
namespace
{
// The handler runs on whatever thread the signal lands on (the framework's
// timer thread as often as the message thread), and the message thread reads
// the flag: a volatile sig_atomic_t is safe only against a handler on the
// reading thread. A lock-free atomic is safe across threads and may be
// written from a handler.
static_assert (std::atomic<bool>::is_always_lock_free, "the handler's flag must be lock-free");
std::atomic<bool> terminationAsked { false };

// Only a flag: the handler may interrupt any thread anywhere, so it calls
// nothing and leaves errno alone; the message thread acts on the flag.
void onTerminate (int)
{
    terminationAsked.store (true);
}
} // namespace

void install()
{
    std::signal (SIGPIPE, SIG_IGN);
    std::signal (SIGTERM, onTerminate);
}

bool terminationRequested()
{
    return terminationAsked.load();
}
} // namespace ShellSignals
