#pragma once

#include "controller/Alerts.h"

// The question when the setup's file could not be written and the user is
// about to leave it (the quit, an open, New): save it under another name
// (yes), leave without saving (no: `leaveText`, such as "Quit without
// saving"), or stay on it (cancel). `reason` says what the disk refused,
// with the path; `question` is the question's last line. Texts translated.
// The answer goes to `then` (see Alerts).
namespace SetupNotSavedQuestion
{
void ask (Alerts& alerts, const juce::String& reason, const juce::String& question, const juce::String& leaveText,
          std::function<void (Alerts::Answer)> then);
} // namespace SetupNotSavedQuestion
