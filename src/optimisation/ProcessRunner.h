#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

// Runs one outside program as a child process: the program file itself with
// an argument list (never through a shell, so no argument can change what is
// run), its working folder set in the child alone (the application's own
// folder never changes, so other threads are not affected), standard input
// empty, standard output and error in one pipe that the caller drains.
//
// The child leads a process group of its own; `stop` ends that whole group
// (whatever the program started too): a terminate request first, then a kill
// when it has not ended within the grace period. The child is always reaped:
// by `isRunning` once it has ended, by `stop`, or by the destructor, which
// stops a child still running. One child per runner at a time.
class ProcessRunner
{
public:
    struct Request
    {
        juce::File program;             // run directly; must be an executable file
        juce::String programName;       // what the child sees as its name; the file name when empty
        juce::StringArray arguments;    // passed as they stand, one element each
        juce::File workingFolder;       // entered by the child only
    };

    virtual ~ProcessRunner() = default;

    // Starts the child. A failed Result says why no child runs (a missing or
    // non-executable program, a folder that cannot be entered, no process).
    virtual juce::Result start (const Request& request) = 0;
    // Without waiting: true while the child has not ended (a stopped child
    // counts as running). Reaps the child once it has ended.
    virtual bool isRunning() = 0;
    // Reads and discards whatever output is waiting, without blocking, so the
    // child never stalls on a full pipe.
    virtual void drainOutput() = 0;
    // Ends the child's process group: terminate, then kill after `graceMs`.
    // Returns when the child has been reaped. Nothing happens without a child.
    virtual void stop (int graceMs) = 0;

    // The product's runner, unless a test installed another maker (message thread).
    static std::unique_ptr<ProcessRunner> make();
    static void installMaker (std::function<std::unique_ptr<ProcessRunner>()> maker);
};
