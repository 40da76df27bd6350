#include "ShellSignals.h"

#include <csignal>
#include <unistd.h>

namespace ShellSignals
{
void install()
{
    std::signal (SIGPIPE, SIG_IGN);
    std::signal (SIGTERM, [] (int) { ::kill (::getpid(), SIGINT); });
}
} // namespace ShellSignals
