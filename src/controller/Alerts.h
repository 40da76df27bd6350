#pragma once

#include <juce_core/juce_core.h>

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
