#include "ShellSignals.h"

#include <csignal>

namespace ShellSignals
{
namespace
{
volatile std::sig_atomic_t terminationAsked = 0;

// Only a flag: the handler may interrupt any thread anywhere, so it calls
// nothing and leaves errno alone; the message thread acts on the flag.
void onTerminate (int)
{
    terminationAsked = 1;
}
} // namespace

void install()
{
    std::signal (SIGPIPE, SIG_IGN);
    std::signal (SIGTERM, onTerminate);
}

bool terminationRequested()
{
    return terminationAsked != 0;
}
} // namespace ShellSignals
