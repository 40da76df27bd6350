#pragma once

#include "controller/Alerts.h"

namespace juce
{
class Component;
}

// The application's alerts: the framework's alert windows. A message is an
// information box that does not wait; a question is a modal box with "Yes"
// and "No" (and "Cancel") whose answer goes to the function given with it.
// Neither runs a loop of its own: the code that asked has returned long
// before the answer.
//
// One message or question is on the screen at a time, on top with the
// keyboard: a message that comes while another message or a question is
// up waits for its turn, and a question waits until the messages that came
// before it have been closed (a key meant to close a message never answers
// a question that came up over it). Their order is the order they were
// asked in, on whatever thread: a message asked after a question that waits
// for its turn comes after that question.
//
// A message or warning belongs to the page on display when it comes up
// (what a page tells the user about itself), unless these alerts are the
// program's own (`programAlerts`: the controller's, such as a setup that
// could not be read or saved), which belong to no page.
class AlertWindowAlerts : public Alerts
{
public:
    enum class Owner
    {
        pageOnDisplay,
        program
    };
    explicit AlertWindowAlerts (Owner whose = Owner::pageOnDisplay) : owner (whose) {}

    void showMessage (const juce::String& title, const juce::String& message) override;
    void showWarning (const juce::String& title, const juce::String& message) override;
    void showWarningThenRead (const juce::String& title, const juce::String& message, std::function<void()> read) override;
    void ask (const Question& question, std::function<void (Answer)> answered) override;

    // The message as an alert on a screen this wide shows it: lines of a
    // text without spaces (Japanese, Chinese) ended where the language
    // allows, and a path or name longer than a line ended after a separator
    // (anywhere when it has none), so that none is cut and the alert fits on
    // the screen; a name with separate accents composed (see ComposedName).
    static juce::String fitted (const juce::String& title, const juce::String& message, int screenWidth);

    // While the start-up builds the main window, messages wait for it (a
    // window shown later would stand over them) unless a question needs
    // them read first; releasing shows the first.
    static void holdMessages();
    static void releaseMessages();

    // Questions open now: on the screen or waiting for their turn.
    static int questionsOpen();
    // Answers every open question with its Cancel (its No where it has
    // none), as if the user had chosen it, at once, its box taken down. An
    // answer may ask again: that question stays open. With `keepUsersWork`
    // (a quit's start) a question of work the user started stays open.
    static void cancelOpenQuestions (bool keepUsersWork = false);

    // Closes the messages and warnings that belong to this page, as if the
    // user had pressed their OK; the program's own stay. Nothing for nullptr.
    static void closeMessagesOf (const juce::Component* page);
    // The shutdown's last word on the boxes: the one on the screen (a
    // message of the program's own stays until its OK) taken down and the
    // waiting ones dropped, none answered, while the framework that draws
    // them is still there.
    static void endAll();

    // True while a question's or a message's box is on the screen (message
    // thread).
    static bool questionShown();
    // Puts a window of the program (a job's, a dialog) in the modal state,
    // shown, taking the keyboard when `takeFocus`; `closed` (may be empty)
    // gets its result when it leaves it. While a question or a message is on
    // the screen the window goes under it: the box stays the modal component
    // in front, answerable by mouse and keys, and keeps the keyboard; the
    // window takes none. Clicks on the pages stay blocked all along.
    // Message thread only.
    static void enterModalUnderQuestion (juce::Component& window, std::function<void (int result)> closed = {},
                                         bool takeFocus = true);

private:
    const Owner owner;
};

// The alerts the shell shows through: the application's alert windows unless
// another object was installed (tests install scripted answers).
Alerts& shellAlerts();
// The same for what the program itself tells the user, outside any page (the
// controller, the MIDI handler): alert windows of no page unless another
// object was installed (the same one).
Alerts& programAlerts();
void installShellAlerts (Alerts* replacement);
