#include "SetupNotSavedQuestion.h"

namespace SetupNotSavedQuestion
{
Alerts::Answer ask (Alerts& alerts, const juce::String& reason, const juce::String& question, const juce::String& leaveText)
{
    return alerts.askChoice (TRANS ("Setup not saved"), reason + "\n\n" + question, TRANS ("Save As..."), leaveText,
                             TRANS ("Cancel"));
}
} // namespace SetupNotSavedQuestion
