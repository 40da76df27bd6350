/*
 * Decides which runner callers get: the installed maker's, or the POSIX one when no maker is set.
 */
#include "ProcessRunner.h"

#include "PosixProcessRunner.h"

namespace
{
std::function<std::unique_ptr<ProcessRunner>()>& maker()
{
    static std::function<std::unique_ptr<ProcessRunner>()> m;
    return m;
}
} // namespace

std::unique_ptr<ProcessRunner> ProcessRunner::make()
{
    if (maker() != nullptr)
        return maker()();
    return std::make_unique<PosixProcessRunner>();
}

// Passing an empty function brings the default back.
void ProcessRunner::installMaker (std::function<std::unique_ptr<ProcessRunner>()> m)
{
    maker() = std::move (m);
}
