#include "SetupNotSavedQuestion.h"

namespace SetupNotSavedQuestion
{
void ask (Alerts& alerts, const juce::String& reason, const juce::String& question, const juce::String& leaveText,
          std::function<void (Alerts::Answer)> then)
{
    alerts.askChoice (TRANS ("Setup not saved"), reason + "\n\n" + question, TRANS ("Save As..."), leaveText,
                      TRANS ("Cancel"), std::move (then));
}
} // namespace SetupNotSavedQuestion
