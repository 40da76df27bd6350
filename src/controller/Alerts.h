#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Every message and question the user sees goes through one Alerts object:
// the application shows alert windows, tests script the answers. Titles and
// messages arrive translated.
class Alerts
{
public:
    enum class Answer
    {
        yes,
        no,
        cancel
    };

    virtual ~Alerts() = default;

    virtual void showMessage (const juce::String& title, const juce::String& message) = 0;
    // An error or a refusal: shown with the warning icon where the alerts have icons.
    virtual void showWarning (const juce::String& title, const juce::String& message) { showMessage (title, message); }
    // The same warning; `shown` runs on the message thread once it has come
    // up on the screen (never when the program ends before its turn).
    virtual void showWarningThen (const juce::String& title, const juce::String& message, std::function<void()> shown)
    {
        showWarning (title, message);
        if (shown != nullptr)
            shown();
    }
    // A question with three buttons carrying their own texts (such as "Save
    // As...", "Quit without saving", "Cancel"): yes for the first, no for the
    // second, cancel for the third (and for a question closed unanswered).
    // By default the yes/no/cancel question.
    virtual Answer askChoice (const juce::String& title, const juce::String& message, const juce::String& /*yesText*/,
                              const juce::String& /*noText*/, const juce::String& /*cancelText*/)
    {
        return askYesNoCancel (title, message);
    }
    virtual bool askYesNo (const juce::String& title, const juce::String& message) = 0;
    virtual Answer askYesNoCancel (const juce::String& title, const juce::String& message) = 0;
    // A question whose two buttons carry their own texts (such as "Save" and
    // "Cancel"); true for the first. By default the yes/no question.
    virtual bool askOkCancel (const juce::String& title, const juce::String& message, const juce::String& /*okText*/,
                              const juce::String& /*cancelText*/)
    {
        return askYesNo (title, message);
    }
};
