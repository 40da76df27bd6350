#pragma once

#include "controller/Alerts.h"

// The application's alerts: the framework's alert windows. A message is an
// information box that does not wait; a question is a modal box with "Yes"
// and "No" (and "Cancel").
class AlertWindowAlerts : public Alerts
{
public:
    void showMessage (const juce::String& title, const juce::String& message) override;
    void showWarning (const juce::String& title, const juce::String& message) override;
    bool askYesNo (const juce::String& title, const juce::String& message) override;
    Answer askYesNoCancel (const juce::String& title, const juce::String& message) override;
    bool askOkCancel (const juce::String& title, const juce::String& message, const juce::String& okText,
                      const juce::String& cancelText) override;

    // The message as an alert on a screen this wide shows it: lines of a
    // text without spaces (Japanese, Chinese) ended where the language
    // allows, so that none is cut and the alert fits on the screen.
    static juce::String fitted (const juce::String& title, const juce::String& message, int screenWidth);
};

// The alerts the shell shows through: the application's alert windows unless
// another object was installed (tests install scripted answers).
Alerts& shellAlerts();
void installShellAlerts (Alerts* replacement);
