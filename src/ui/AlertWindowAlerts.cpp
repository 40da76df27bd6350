#include "AlertWindowAlerts.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
int openQuestions = 0;   // message thread only

// Counts a question for as long as its modal loop runs.
struct OpenQuestion
{
    OpenQuestion() { ++openQuestions; }
    ~OpenQuestion() { --openQuestions; }
};
} // namespace

int AlertWindowAlerts::questionsOpen()
{
    return openQuestions;
}

void AlertWindowAlerts::cancelOpenQuestions()
{
    if (openQuestions == 0)
        return;
    // Result 0 is every question's Cancel (No for a Yes/No question).
    auto& modal = *juce::ModalComponentManager::getInstance();
    for (int i = modal.getNumModalComponents(); --i >= 0;)
        if (auto* question = dynamic_cast<juce::AlertWindow*> (modal.getModalComponent (i)))
            question->exitModalState (0);
}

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
    const OpenQuestion open;
    return juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, title, message,
                                               TRANS ("Yes"), TRANS ("No"), nullptr, nullptr);
}

bool AlertWindowAlerts::askOkCancel (const juce::String& title, const juce::String& message, const juce::String& okText,
                                     const juce::String& cancelText)
{
    const OpenQuestion open;
    return juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, title, message, okText,
                                               cancelText, nullptr, nullptr);
}

Alerts::Answer AlertWindowAlerts::askYesNoCancel (const juce::String& title, const juce::String& message)
{
    const OpenQuestion open;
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
