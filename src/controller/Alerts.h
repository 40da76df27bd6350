#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Every message and question the user sees goes through one Alerts object:
// the application shows alert windows, tests script the answers. Titles and
// messages arrive translated.
//
// A question never waits on the stack of the code that asked it: it is asked,
// the asking code returns, and its answer comes later, on the message thread,
// to the function given with it. That function acts only while what asked
// (a page, a window, the setup of a generation) is still there and still the
// one it asked for: a question may be answered after its page has gone.
// A question that is ended unanswered (its page went, the program quits) is
// answered with its safe answer (Cancel, or No where it has none), or not at
// all when its page went first.
class Alerts
{
public:
    enum class Answer
    {
        yes,
        no,
        cancel
    };

    // What a question shows: its buttons, and their texts where they carry
    // their own (such as "Save As...", "Quit without saving", "Cancel").
    struct Question
    {
        enum class Kind
        {
            yesNo,        // "Yes" and "No"
            okCancel,     // two buttons of their own texts
            yesNoCancel,  // "Yes", "No" and "Cancel"
            choice        // three buttons of their own texts
        };
        Kind kind = Kind::yesNo;
        juce::String title, message;
        juce::String yesText, noText, cancelText;
        // Part of work the user has already started (a Save As's "Replace
        // the file?"): a quit waits for its answer instead of cancelling it.
        bool usersWork = false;
        // Asked because something failed (a setup that could not be saved):
        // shown with the warning icon where the alerts have icons.
        bool failure = false;
    };

    virtual ~Alerts() = default;

    virtual void showMessage (const juce::String& title, const juce::String& message) = 0;
    // An error or a refusal: shown with the warning icon where the alerts have icons.
    virtual void showWarning (const juce::String& title, const juce::String& message) { showMessage (title, message); }
    // The same warning; `read` runs on the message thread once the user has
    // closed it (its OK): never while it waits its turn, and never when it is
    // taken down unread (the program's end, a quit).
    virtual void showWarningThenRead (const juce::String& title, const juce::String& message, std::function<void()> read)
    {
        showWarning (title, message);
        if (read != nullptr)
            read();
    }

    // Asks the question from any thread and returns at once; `answered` runs
    // on the message thread with yes for the first button, no for the second
    // of three, cancel for the last (and for a question closed unanswered).
    virtual void ask (const Question& question, std::function<void (Answer)> answered) = 0;

    // The forms of `ask` for each kind of question.
    void askYesNo (const juce::String& title, const juce::String& message, std::function<void (bool)> then)
    {
        ask ({ Question::Kind::yesNo, title, message, {}, {}, {} },
             [then = std::move (then)] (Answer a) { if (then != nullptr) then (a == Answer::yes); });
    }
    // A question whose two buttons carry their own texts (such as "Save" and
    // "Cancel"); true for the first.
    void askOkCancel (const juce::String& title, const juce::String& message, const juce::String& okText,
                      const juce::String& cancelText, std::function<void (bool)> then)
    {
        ask ({ Question::Kind::okCancel, title, message, okText, cancelText, {} },
             [then = std::move (then)] (Answer a) { if (then != nullptr) then (a == Answer::yes); });
    }
    void askYesNoCancel (const juce::String& title, const juce::String& message, std::function<void (Answer)> then)
    {
        ask ({ Question::Kind::yesNoCancel, title, message, {}, {}, {} }, std::move (then));
    }
    void askChoice (const juce::String& title, const juce::String& message, const juce::String& yesText,
                    const juce::String& noText, const juce::String& cancelText, std::function<void (Answer)> then)
    {
        ask ({ Question::Kind::choice, title, message, yesText, noText, cancelText }, std::move (then));
    }
};
