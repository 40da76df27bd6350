#include "MessageLoopWake.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace MessageLoopWake
{
namespace
{
// Written by wake(), read on the message thread by the loop's callback.
std::atomic<int> writeEnd { -1 };
int readEnd = -1;

void drain (int fd)
{
    char bytes[64];
    while (::read (fd, bytes, sizeof bytes) > 0)
    {
    }
}
} // namespace

void install()
{
    if (readEnd >= 0)
        return;
    int ends[2];
    if (::pipe2 (ends, O_NONBLOCK | O_CLOEXEC) != 0)
        return;
    readEnd = ends[0];
    writeEnd = ends[1];
    // Kept for the process's life: the loop's poll holds the descriptor
    // until the framework's own teardown.
    juce::LinuxEventLoop::registerFdCallback (readEnd, drain, POLLIN);
}

void wake()
{
    const int fd = writeEnd.load();
    if (fd < 0)
        return;
    const char byte = 1;
    // Full pipe: a wake is pending already.
    [[maybe_unused]] const auto written = ::write (fd, &byte, 1);
}

void quitApplication()
{
    juce::JUCEApplicationBase::quit();
    wake();
}
} // namespace MessageLoopWake
