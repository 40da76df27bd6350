#pragma once

#include "DataFolderCopy.h"

#include <juce_core/juce_core.h>

#include <functional>

// Runs a data folder's copy the user asked for beside the message thread and
// passes its outcome back there. The controller asks it for the copy of a
// converted setup's data folder on open; the shell installs the job window's
// (every copy on a worker of its own, its progress in a window once it is
// found long). With none installed every copy runs on the task thread.
class DataCopier
{
public:
    using Done = std::function<void (const DataFolderCopy::Outcome& copy)>;

    virtual ~DataCopier() = default;
    // `done` on the message thread, once `from` has been copied into `to`.
    virtual void copy (const juce::File& from, const juce::File& to, const juce::String& title, bool withCancel,
                       Done done) = 0;

    // True from a copy's start until its `done` has run (message thread).
    virtual bool running() const = 0;
    // `then` once no copy runs (at once when none does): an open or a new
    // setup chosen while a copy the user asked for runs comes after the
    // copy's follow-up, in the order chosen.
    virtual void whenNoneRuns (std::function<void()> then) = 0;
    // True while the quit runs a copy's `done`: what the copy was for is
    // written at once, as the task thread may have ended.
    virtual bool quitting() const = 0;

    // The program's copier (message thread).
    static DataCopier& current();
    // nullptr: the task thread's again.
    static void install (DataCopier* copier);
};
