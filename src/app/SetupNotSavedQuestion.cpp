#include "SetupNotSavedQuestion.h"

namespace SetupNotSavedQuestion
{
void ask (Alerts& alerts, const juce::String& reason, const juce::String& question, const juce::String& leaveText,
          std::function<void (Alerts::Answer)> then)
{
    // A failure asked about: the warning icon, as the failure told alone has.
    Alerts::Question q { Alerts::Question::Kind::choice, TRANS ("Setup not saved"), reason + "\n\n" + question,
                         TRANS ("Save As..."), leaveText, TRANS ("Cancel") };
    q.failure = true;
    alerts.ask (q, std::move (then));
}
} // namespace SetupNotSavedQuestion
