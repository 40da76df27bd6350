#include "AlertWindowAlerts.h"

#include "LineBreaks.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

juce::String AlertWindowAlerts::fitted (const juce::String& title, const juce::String& message, int screenWidth)
{
    // The alert lays its text out at this width (wider for a longer text, at
    // most 70 % of the screen) and breaks lines only at spaces. Lines of a
    // text without spaces end here instead, short enough that the alert,
    // with its icon and edges, still fits within that 70 %: the text is
    // never cut and the alert stays on the screen.
    auto& lf = juce::LookAndFeel::getDefaultLookAndFeel();
    const auto font = lf.getAlertWindowMessageFont();
    const auto longest = (float) juce::jmax (font.getStringWidth (message), font.getStringWidth (title));
    const auto layout = juce::jmin (300.0f + 2.0f * std::sqrt (font.getHeight() * longest), 0.7f * (float) screenWidth);
    constexpr float iconAndEdges = 80.0f + 4 * 10.0f;
    return LineBreaks::fitted (message, font, layout - iconAndEdges);
}

namespace
{
juce::String fittedToScreen (const juce::String& title, const juce::String& message)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    return display != nullptr ? AlertWindowAlerts::fitted (title, message, display->userArea.getWidth()) : message;
}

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
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, title, fittedToScreen (title, message));
}

void AlertWindowAlerts::showWarning (const juce::String& title, const juce::String& message)
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, fittedToScreen (title, message));
}

bool AlertWindowAlerts::askYesNo (const juce::String& title, const juce::String& message)
{
    const OpenQuestion open;
    return juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, title,
                                               fittedToScreen (title, message), TRANS ("Yes"), TRANS ("No"), nullptr,
                                               nullptr);
}

bool AlertWindowAlerts::askOkCancel (const juce::String& title, const juce::String& message, const juce::String& okText,
                                     const juce::String& cancelText)
{
    const OpenQuestion open;
    return juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, title,
                                               fittedToScreen (title, message), okText, cancelText, nullptr, nullptr);
}

Alerts::Answer AlertWindowAlerts::askYesNoCancel (const juce::String& title, const juce::String& message)
{
    const OpenQuestion open;
    switch (juce::AlertWindow::showYesNoCancelBox (juce::MessageBoxIconType::QuestionIcon, title,
                                                   fittedToScreen (title, message),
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
