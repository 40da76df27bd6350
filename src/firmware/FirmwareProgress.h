#pragma once

#include <juce_core/juce_core.h>

// What an update shows and how it waits: the update window's progress bar and
// status line, and its worker's clock. Tests give a recorder with a fast clock.
class FirmwareProgress
{
public:
    virtual ~FirmwareProgress() = default;

    virtual void setProgress (double proportion) = 0;   // 0..1, or -1 for an indeterminate bar
    virtual void setStatusMessage (const juce::String& text) = 0;
    // Waits about ms milliseconds; false when the wait ended early because the
    // worker was told to stop.
    virtual bool wait (int ms) = 0;
};
