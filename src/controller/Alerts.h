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
    // A question whose two buttons say what they do ("Start", "Cancel"); true
    // for the first. Alerts without such buttons ask it as yes or no.
    virtual bool askWithButtons (const juce::String& title, const juce::String& message, const juce::String& yesText,
                                 const juce::String& noText)
    {
        juce::ignoreUnused (yesText, noText);
        return askYesNo (title, message);
    }
};
