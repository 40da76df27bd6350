#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// The log's lines are written beside the thread that logs them, in the order
// they were logged: the log's folder may be on a disk that does not answer,
// and the message thread never waits for it. The file's own logger (its
// trim, its banner, its line ends) writes them, on a thread of its own.
class BesideLog : public juce::Logger
{
public:
    explicit BesideLog (std::unique_ptr<juce::FileLogger> file);
    // Waits up to kEndWaitMs for the lines still on their way; a disk that
    // does not answer keeps the rest (its writer is left to the process's end).
    ~BesideLog() override;

    void logMessage (const juce::String& message) override;

    // Waits up to `ms` until every line logged so far is written; false when
    // some are not (the program ends at once after this).
    bool flush (int ms);
    // The same for the current logger, when it is one of these.
    static void flushCurrent (int ms);

    static constexpr int kEndWaitMs = 2000;

private:
    struct Lines;
    std::shared_ptr<Lines> lines;
};
