#pragma once

#include "ProcessRunner.h"

#include <sys/types.h>

// The product's process runner on Linux: posix_spawn with the working folder
// changed by the child's file actions, a new process group, standard input
// from /dev/null, output and error into one non-blocking pipe, and every
// other descriptor closed in the child. Used from one thread at a time.
class PosixProcessRunner : public ProcessRunner
{
public:
    PosixProcessRunner() = default;
    ~PosixProcessRunner() override;

    juce::Result start (const Request& request) override;
    bool isRunning() override;
    void drainOutput() override;
    void stop (int graceMs) override;

    // The child's process id while it has not been reaped, else 0 (tests).
    pid_t processId() const { return child; }
    // The exit status as waitpid reported it, or -1 before the child was reaped.
    int waitStatus() const { return status; }

private:
    bool reap (bool block);
    void closePipe();

    pid_t child = 0;
    int status = -1;
    int outputFd = -1;
};
