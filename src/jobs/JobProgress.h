#pragma once

#include <juce_core/juce_core.h>

// What a long job beside the message thread reports and how it waits: its
// window's bar and status line, and its worker's clock. A job looks at
// `stopRequested` between its steps; `wait` returns at once when a stop is
// asked. Every runner of a long job (firmware updates, cloud transfers,
// measurements) takes one; tests give a recorder that waits without sleeping.
class JobProgress
{
public:
    virtual ~JobProgress() = default;

    virtual void setProgress (double proportion) = 0;   // 0..1, or -1 for a busy bar
    virtual void setStatusMessage (const juce::String& text) = 0;
    // Waits about ms milliseconds; false when the wait ended (or never began)
    // because a stop was asked.
    virtual bool wait (int ms) = 0;
    virtual bool stopRequested() const = 0;
    // The job's result is final from here on: a Cancel coming later is
    // refused, so a Cancel that was taken is always one the job honours.
    // False when a stop was asked first: the job then ends as stopped.
    virtual bool handOver() { return ! stopRequested(); }
};
