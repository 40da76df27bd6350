#include "AlertWindowAlerts.h"

#include <juce_gui_basics/juce_gui_basics.h>

void AlertWindowAlerts::showMessage (const juce::String& title, const juce::String& message)
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, title, message);
}

void AlertWindowAlerts::showWarning (const juce::String& title, const juce::String& message)
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message);
}

bool AlertWindowAlerts::askYesNo (const juce::String& title, const juce::String& message)
{
    return juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, title, message,
                                               TRANS ("Yes"), TRANS ("No"), nullptr, nullptr);
}

bool AlertWindowAlerts::askOkCancel (const juce::String& title, const juce::String& message, const juce::String& okText,
                                     const juce::String& cancelText)
{
    return juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, title, message, okText,
                                               cancelText, nullptr, nullptr);
}

Alerts::Answer AlertWindowAlerts::askYesNoCancel (const juce::String& title, const juce::String& message)
{
    switch (juce::AlertWindow::showYesNoCancelBox (juce::MessageBoxIconType::QuestionIcon, title, message,
                                                   TRANS ("Yes"), TRANS ("No"), TRANS ("Cancel"), nullptr, nullptr))
    {
        case 1:  return Answer::yes;
        case 2:  return Answer::no;
        default: return Answer::cancel;
    }
}

namespace
{
Alerts* installed = nullptr;
}

Alerts& shellAlerts()
{
    static AlertWindowAlerts windows;
    return installed != nullptr ? *installed : windows;
}

void installShellAlerts (Alerts* replacement)
{
    installed = replacement;
}
