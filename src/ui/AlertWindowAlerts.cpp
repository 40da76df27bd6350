#include "AlertWindowAlerts.h"

#include "ComposedName.h"
#include "LineBreaks.h"
#include "PageHost.h"
#include "SafeAnswerFocus.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

juce::String AlertWindowAlerts::fitted (const juce::String& title, const juce::String& message, int screenWidth)
{
    // The alert lays its text out at this width (wider for a longer text, at
    // most 70 % of the screen), its icon's column not left out, and breaks
    // lines only at spaces: a text without spaces, a path or name longer
    // than a line, or spaced words it finds room for in that column, would
    // run past the box and be cut. Every line ends here instead, short
    // enough that the alert, with its icon and edges, still fits within
    // that 70 %: the text is never cut and the alert stays on the screen. A name written with
    // separate accents is shown composed (the framework draws no accent on a
    // letter from a separate mark).
    auto& lf = juce::LookAndFeel::getDefaultLookAndFeel();
    const auto font = lf.getAlertWindowMessageFont();
    const auto shown = ComposedName::of (message);
    const auto longest = (float) juce::jmax (font.getStringWidth (shown), font.getStringWidth (ComposedName::of (title)));
    const auto layout = juce::jmin (300.0f + 2.0f * std::sqrt (font.getHeight() * longest), 0.7f * (float) screenWidth);
    constexpr float iconAndEdges = 80.0f + 4 * 10.0f;
    return LineBreaks::wrapped (shown, font, layout - iconAndEdges);
}

namespace
{
juce::String fittedToScreen (const juce::String& title, const juce::String& message)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    return display != nullptr ? AlertWindowAlerts::fitted (title, message, display->userArea.getWidth())
                              : ComposedName::of (message);
}

int openQuestions = 0;   // message thread only
int questionsOnScreen = 0;   // of those, the ones whose box is up
int cancelRounds = 0;    // counts the calls of cancelOpenQuestions
bool held = false;       // messages wait for the main window (holdMessages)

// Every message and question takes its turn when it is asked, on whatever
// thread: alerts come up in the order of their turns.
using Turn = std::uint64_t;
constexpr Turn anyTurn = std::numeric_limits<Turn>::max();
std::atomic<Turn> nextTurn { 0 };

Turn takeTurn()
{
    return nextTurn.fetch_add (1);
}

// The turns of messages asked beside the message thread that have not
// reached its queue yet: a question asked after them waits for them too.
struct TurnsOnTheWay
{
    std::mutex lock;
    std::set<Turn> turns;
};

TurnsOnTheWay& onTheWay()
{
    static TurnsOnTheWay t;
    return t;
}

bool onTheWayBefore (Turn turn)
{
    auto& w = onTheWay();
    const std::lock_guard<std::mutex> g (w.lock);
    return ! w.turns.empty() && *w.turns.begin() < turn;
}

// The turns of the questions waiting for theirs (message thread only).
std::vector<Turn>& waitingQuestions()
{
    static std::vector<Turn> waiting;
    return waiting;
}

void showNextMessage();
void showNextMessageNow (Turn before = anyTurn);

// A message or warning on the screen and the page it belongs to (none for
// the program's own). Message thread only.
struct OpenMessage
{
    juce::Component::SafePointer<juce::AlertWindow> window;
    bool ofAPage = false;
    juce::Component::SafePointer<juce::Component> page;
};

std::vector<OpenMessage>& openMessages()
{
    static std::vector<OpenMessage> open;
    open.erase (std::remove_if (open.begin(), open.end(), [] (const OpenMessage& m) { return m.window == nullptr; }),
                open.end());
    return open;
}

bool isMessage (const juce::Component* window)
{
    for (const auto& m : openMessages())
        if (m.window.getComponent() == window)
            return true;
    return false;
}

// One message or question at a time: a message that comes while another
// one, or a question, is on the screen waits here for its turn, in the order
// they came. Message thread only.
struct PendingMessage
{
    juce::MessageBoxIconType icon;
    juce::String title, message;
    bool ofAPage = false;
    juce::Component::SafePointer<juce::Component> page;
    Turn turn = 0;
    // Runs once the box is up (showWarningThen).
    std::function<void()> shown;
};

// In the order of their turns (one asked beside the message thread may
// arrive after a later one asked on it).
std::deque<PendingMessage>& pendingMessages()
{
    static std::deque<PendingMessage> pending;
    return pending;
}

void queue (PendingMessage m)
{
    auto& pending = pendingMessages();
    const auto at = std::upper_bound (pending.begin(), pending.end(), m.turn,
                                      [] (Turn t, const PendingMessage& p) { return t < p.turn; });
    pending.insert (at, std::move (m));
}

// A message is on the screen until its box has left the modal state (the
// box itself goes a moment later).
bool aMessageOnScreen()
{
    for (const auto& m : openMessages())
        if (m.window->isCurrentlyModal (false))
            return true;
    return false;
}

void showBox (const PendingMessage& m)
{
    // The box's end gives the next message its turn, once the box has gone.
    auto* whenClosed = juce::ModalCallbackFunction::create ([] (int) { juce::MessageManager::callAsync (showNextMessage); });
    juce::AlertWindow::showMessageBoxAsync (m.icon, m.title, fittedToScreen (m.title, m.message), {}, nullptr, whenClosed);
    // On the message thread the framework builds the box at once and
    // makes it the topmost modal component.
    auto* box = dynamic_cast<juce::AlertWindow*> (juce::ModalComponentManager::getInstance()->getModalComponent (0));
    if (box != nullptr && box->getName() == m.title && ! isMessage (box))
        openMessages().push_back ({ box, m.ofAPage, m.page });
    if (m.shown != nullptr)
        m.shown();
}

void showNextMessage()
{
    if (! held)
        showNextMessageNow();
}

// The next message, when nothing is on the screen and no question asked
// before it waits for its turn. A question's own loop passes its turn and
// shows only what came before it: the questions waiting further out on the
// stack cannot come before that question has returned.
void showNextMessageNow (Turn before)
{
    auto& pending = pendingMessages();
    if (pending.empty() || questionsOnScreen > 0 || aMessageOnScreen())
        return;
    const auto turn = pending.front().turn;
    if (before != anyTurn ? turn > before
                          : std::any_of (waitingQuestions().begin(), waitingQuestions().end(),
                                         [turn] (Turn q) { return q < turn; }))
        return;
    const auto next = pending.front();
    pending.pop_front();
    showBox (next);
}

// Counts a question for as long as it waits for its turn and its modal loop
// runs. It waits while a message is on the screen or waiting before it: the
// user reads what came first, and a key meant to close a message never
// answers a question that came up over it.
struct OpenQuestion
{
    OpenQuestion() { ++openQuestions; }
    ~OpenQuestion()
    {
        --openQuestions;
        auto& waiting = waitingQuestions();
        waiting.erase (std::remove (waiting.begin(), waiting.end(), turn), waiting.end());
        if (shown)
            --questionsOnScreen;
        // The messages that came after it have their turn now (also when it
        // was cancelled before it was shown).
        showNextMessage();
    }

    // False when the question was cancelled (or the program is quitting)
    // before its turn came: it is answered with its Cancel, never shown.
    // Messages that came after it, also while it waits, come after it.
    bool waitForTurn()
    {
        const int round = cancelRounds;
        auto* mm = juce::MessageManager::getInstance();
        waitingQuestions().push_back (turn);
        for (;;)
        {
            // What came before it is read first, held or not.
            showNextMessageNow (turn);
            if (! aMessageOnScreen() && ! anEarlierMessageWaits())
                break;
            if (! mm->runDispatchLoopUntil (20) || cancelRounds != round)
                return false;
        }
        shown = true;
        ++questionsOnScreen;
        return true;
    }

private:
    // A message asked before this question that is still to come up; not
    // while another question is up (this one comes over it at once, as the
    // code that asked it runs in that question's loop).
    bool anEarlierMessageWaits() const
    {
        if (questionsOnScreen > 0)
            return false;
        const auto& pending = pendingMessages();
        return (! pending.empty() && pending.front().turn < turn) || onTheWayBefore (turn);
    }

    const Turn turn = takeTurn();
    bool shown = false;
};
} // namespace

void AlertWindowAlerts::holdMessages()
{
    held = true;
}

void AlertWindowAlerts::releaseMessages()
{
    held = false;
    showNextMessage();
}

int AlertWindowAlerts::questionsOpen()
{
    return openQuestions;
}

void AlertWindowAlerts::cancelOpenQuestions()
{
    if (openQuestions == 0)
        return;
    // A question still waiting for its turn ends with its Cancel at its
    // next look.
    ++cancelRounds;
    // Result 0 is every question's Cancel (No for a Yes/No question). A
    // message is no question: it stays, or goes with its page.
    auto& modal = *juce::ModalComponentManager::getInstance();
    for (int i = modal.getNumModalComponents(); --i >= 0;)
        if (auto* question = dynamic_cast<juce::AlertWindow*> (modal.getModalComponent (i)))
            if (! isMessage (question))
                question->exitModalState (0);
}

void AlertWindowAlerts::closeMessagesOf (const juce::Component* page)
{
    if (page == nullptr)
        return;
    auto& pending = pendingMessages();
    pending.erase (std::remove_if (pending.begin(), pending.end(),
                                   [page] (const PendingMessage& m) { return m.ofAPage && m.page.getComponent() == page; }),
                   pending.end());
    std::vector<juce::Component::SafePointer<juce::AlertWindow>> closing;
    for (const auto& m : openMessages())
        if (m.ofAPage && m.page.getComponent() == page)
            closing.push_back (m.window);
    // Its OK's result: the box was shown without a callback and deletes itself.
    for (auto& window : closing)
        if (window != nullptr)
            window->exitModalState (0);
}

namespace
{
void show (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message, bool ofAPage,
           std::function<void()> shown = {})
{
    const auto turn = takeTurn();
    auto showNow = [icon, shownTitle = ComposedName::of (title), message, ofAPage, turn, shown] {
        auto* host = PageHost::current();
        queue ({ icon, shownTitle, message, ofAPage, host != nullptr ? host->getCurrentPage() : nullptr, turn, shown });
        showNextMessage();
    };
    // From another thread it comes up on the message thread; the caller does
    // not wait for it (the message thread may be waiting for the caller).
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        showNow();
        return;
    }
    auto& w = onTheWay();
    {
        const std::lock_guard<std::mutex> g (w.lock);
        w.turns.insert (turn);
    }
    const auto arrived = [turn] {
        auto& way = onTheWay();
        const std::lock_guard<std::mutex> g (way.lock);
        way.turns.erase (turn);
    };
    if (! juce::MessageManager::callAsync ([showNow, arrived] {
            arrived();
            showNow();
        }))
        arrived();   // never delivered: no question waits for it
}
} // namespace

void AlertWindowAlerts::showMessage (const juce::String& title, const juce::String& message)
{
    show (juce::MessageBoxIconType::InfoIcon, title, message, owner == Owner::pageOnDisplay);
}

void AlertWindowAlerts::showWarning (const juce::String& title, const juce::String& message)
{
    show (juce::MessageBoxIconType::WarningIcon, title, message, owner == Owner::pageOnDisplay);
}

void AlertWindowAlerts::showWarningThen (const juce::String& title, const juce::String& message,
                                         std::function<void()> shown)
{
    show (juce::MessageBoxIconType::WarningIcon, title, message, owner == Owner::pageOnDisplay, std::move (shown));
}

namespace
{
// A question's box, built with the application's look (its keys: see
// VarkeloLookAndFeel::createAlertWindow), its modal loop run until it is
// answered; the result is the answer's (1 the first button, 2 the second of
// three, 0 the last: the safe answer, also Escape's and the close button's).
// The keyboard's focus goes to the button giving `focused` when the box
// opens, and there again whenever the box has the focus on the screen but
// none of its buttons has it: a box that came up over the job window, whose
// window got the focus a moment later, was left without one (no ring, and
// Tab then Return answered the first button).
int runQuestion (const juce::String& title, const juce::String& message, const juce::StringArray& buttons, int focused)
{
    auto& lf = juce::LookAndFeel::getDefaultLookAndFeel();
    std::unique_ptr<juce::AlertWindow> box (lf.createAlertWindow (ComposedName::of (title), fittedToScreen (title, message),
                                                                  buttons[0], buttons[1], buttons[2],
                                                                  juce::MessageBoxIconType::QuestionIcon, buttons.size(),
                                                                  nullptr));
    juce::Button* answer = nullptr;
    for (auto* child : box->getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getCommandID() == focused)
            answer = button;

    struct FocusKeeper : juce::Timer
    {
        juce::Component& box;
        juce::Button* answer;
        FocusKeeper (juce::Component& b, juce::Button* a) : box (b), answer (a) {}
        void keep()
        {
            auto* peer = box.getPeer();
            if (answer == nullptr || peer == nullptr || ! box.isCurrentlyModal (true))
                return;
            const auto* now = juce::Component::getCurrentlyFocusedComponent();
            if ((now == nullptr || ! box.isParentOf (now)) && peer->isFocused())
                answer->grabKeyboardFocus();
        }
        void timerCallback() override { keep(); }
    } keeper (*box, answer);

    // The focus goes back where it was once the box has gone (the modal
    // loop would give it back to the button it found focused).
    juce::Component::SafePointer<juce::Component> before (juce::Component::getCurrentlyFocusedComponent());
    box->enterModalState (true);
    if (answer != nullptr)
        answer->grabKeyboardFocus();
    keeper.startTimer (50);
    const int result = box->runModalLoop();
    keeper.stopTimer();
    box.reset();
    if (before != nullptr && before->isShowing())
        before->grabKeyboardFocus();
    return result;
}

Alerts::Answer choiceOf (int result)
{
    switch (result)
    {
        case 1:  return Alerts::Answer::yes;
        case 2:  return Alerts::Answer::no;
        default: return Alerts::Answer::cancel;
    }
}
} // namespace

bool AlertWindowAlerts::askYesNo (const juce::String& title, const juce::String& message)
{
    OpenQuestion open;
    if (! open.waitForTurn())
        return false;
    return runQuestion (title, message, { TRANS ("Yes"), TRANS ("No") }, SafeAnswerFocus::active() ? 0 : 1) == 1;
}

bool AlertWindowAlerts::askOkCancel (const juce::String& title, const juce::String& message, const juce::String& okText,
                                     const juce::String& cancelText)
{
    OpenQuestion open;
    if (! open.waitForTurn())
        return false;
    return runQuestion (title, message, { okText, cancelText }, 1) == 1;
}

Alerts::Answer AlertWindowAlerts::askYesNoCancel (const juce::String& title, const juce::String& message)
{
    OpenQuestion open;
    if (! open.waitForTurn())
        return Answer::cancel;
    return choiceOf (runQuestion (title, message, { TRANS ("Yes"), TRANS ("No"), TRANS ("Cancel") }, 1));
}

Alerts::Answer AlertWindowAlerts::askChoice (const juce::String& title, const juce::String& message,
                                             const juce::String& yesText, const juce::String& noText,
                                             const juce::String& cancelText)
{
    OpenQuestion open;
    if (! open.waitForTurn())
        return Answer::cancel;
    return choiceOf (runQuestion (title, message, { yesText, noText, cancelText }, 1));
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

Alerts& programAlerts()
{
    static AlertWindowAlerts windows (AlertWindowAlerts::Owner::program);
    return installed != nullptr ? *installed : windows;
}

void installShellAlerts (Alerts* replacement)
{
    installed = replacement;
}
