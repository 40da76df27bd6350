#include "AlertWindowAlerts.h"

#include "AlertAbove.h"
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
    // Spaced words are ended here only where the box is held to that 70 %:
    // elsewhere the framework's lines fit in the box as they are, and a hard
    // break added here is split again by its evening out of the last lines
    // ("are you sure" / "you" / "want to proceed?").
    const bool heldToTheScreen = layout + iconAndEdges > 0.7f * (float) screenWidth;
    return heldToTheScreen ? LineBreaks::wrapped (shown, font, layout - iconAndEdges)
                           : LineBreaks::wrappedWhereNeeded (shown, font, layout - iconAndEdges);
}


namespace
{
juce::String fittedToScreen (const juce::String& title, const juce::String& message)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    return display != nullptr ? AlertWindowAlerts::fitted (title, message, display->userArea.getWidth())
                              : ComposedName::of (message);
}

bool held = false;       // messages wait for the main window (holdMessages)

// Every message and question takes its turn when it is asked, on whatever
// thread: alerts come up in the order of their turns.
using Turn = std::uint64_t;
std::atomic<Turn> nextTurn { 0 };

Turn takeTurn()
{
    return nextTurn.fetch_add (1);
}

// The turns of alerts asked beside the message thread that have not reached
// its queue yet: a question asked after them waits for them too.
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

void showNext();

// One message or question at a time: one that comes while another is on the
// screen waits here for its turn, in the order they came. Message thread only.
struct PendingMessage
{
    juce::MessageBoxIconType icon;
    juce::String title, message;
    bool ofAPage = false;
    juce::Component::SafePointer<juce::Component> page;
    Turn turn = 0;
    // Runs once the user has closed the box (showWarningThenRead).
    std::function<void()> read;
};

struct PendingQuestion
{
    Alerts::Question question;
    bool focusOnNo = false;
    Turn turn = 0;
    std::function<void (Alerts::Answer)> answered;
};

// Each in the order of their turns (one asked beside the message thread may
// arrive after a later one asked on it).
std::deque<PendingMessage>& pendingMessages()
{
    static std::deque<PendingMessage> pending;
    return pending;
}

std::deque<PendingQuestion>& pendingQuestions()
{
    static std::deque<PendingQuestion> pending;
    return pending;
}

template <typename Pending>
void queueInTurn (std::deque<Pending>& pending, Pending p)
{
    const auto at = std::upper_bound (pending.begin(), pending.end(), p.turn,
                                      [] (Turn t, const Pending& q) { return t < q.turn; });
    pending.insert (at, std::move (p));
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

// The message or question on the screen: its box, built with the
// application's look (its keys: see VarkeloLookAndFeel::createAlertWindow),
// modal without a loop of its own; a question's result is the answer's (1 the
// first button, 2 the second of three, 0 the last: the safe answer, also
// Escape's and the close button's), a message's OK is 0 (Return, Space and
// Escape too). Messages and questions are one kind of box: both go above every
// window of the program (AlertAbove) and both stay in front of a window that
// enters the modal state while they are up (enterModalUnderQuestion), so a
// job window coming up over a message never blocks its OK. The keyboard's
// focus goes to the button giving the focused answer when the box opens, and
// there again whenever the box has the focus on the screen but none of its
// buttons has it: a box that came up over the job window, whose window got
// the focus a moment later, was left without one (no ring, and Tab then
// Return answered the first button). A window focused late gives the focus
// to the first of the box's focus order: the focused answer.
struct BoxOnScreen : juce::Timer
{
    // Its box's end names it: the end of a box taken down before (a
    // cancel) never answers the one up now.
    std::uint64_t id = 0;
    std::unique_ptr<juce::AlertWindow> box;
    juce::Button* answer = nullptr;
    juce::Component::SafePointer<juce::Component> before;
    // A question's answer; none for a message.
    std::function<void (Alerts::Answer)> answered;
    // A message's follow-up once the user has closed it; dropped when it is
    // taken down unread.
    std::function<void()> read;
    bool isMessage = false;
    // The page a message belongs to (none for the program's own).
    bool ofAPage = false;
    juce::Component::SafePointer<juce::Component> page;
    // A question about the user's own work (a Save As's "Replace?"): the
    // quit's start leaves it up.
    bool usersWork = false;

    void keep()
    {
        auto* peer = box != nullptr ? box->getPeer() : nullptr;
        if (answer == nullptr || peer == nullptr || ! box->isCurrentlyModal (true))
            return;
        const auto* now = juce::Component::getCurrentlyFocusedComponent();
        if ((now == nullptr || ! box->isParentOf (now)) && peer->isFocused())
            answer->grabKeyboardFocus();
    }
    void timerCallback() override { keep(); }
};

std::unique_ptr<BoxOnScreen>& boxOnScreen()
{
    static std::unique_ptr<BoxOnScreen> onScreen;
    return onScreen;
}

// The name of the next box's modal state (see BoxOnScreen::id).
std::uint64_t nextBoxId()
{
    static std::uint64_t lastId = 0;
    return ++lastId;
}

void boxClosed (std::uint64_t id, int result);

// The box enters the modal state under the name it has now.
void enterModal (BoxOnScreen& b, bool takeFocus)
{
    const auto id = b.id;
    b.box->enterModalState (takeFocus, juce::ModalCallbackFunction::create ([id] (int result) { boxClosed (id, result); }),
                            false);
}

void boxClosed (std::uint64_t id, int result)
{
    if (boxOnScreen() == nullptr || boxOnScreen()->id != id)
        return;
    auto b = std::move (boxOnScreen());
    b->stopTimer();
    b->box.reset();
    // The focus goes back where it was once the box has gone, unless a
    // window that came up under the box (a job's) now blocks it: that window
    // has had the keyboard from the box's end.
    if (b->before != nullptr && b->before->isShowing() && ! b->before->isCurrentlyBlockedByAnotherModalComponent())
        b->before->grabKeyboardFocus();
    // The next alert comes after the answer's own work has asked what it asks.
    juce::MessageManager::callAsync (showNext);
    if (b->answered != nullptr)
        b->answered (choiceOf (result));
    if (b->read != nullptr)
        b->read();
}

// Puts the box up: above every other window of the program (marked before
// its window is shown), modal, the keyboard on the button of the focused
// answer (the command `focused`), kept there while it is up.
void showOnScreen (std::unique_ptr<BoxOnScreen> shown, int focused)
{
    AlertAbove::mark (*shown->box);
    for (auto* child : shown->box->getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getCommandID() == focused)
            shown->answer = button;
    // First in the box's focus order too: a window manager that focuses the
    // box's window a moment after it came up gives the keyboard to the
    // first in that order, and Return must then give the focused answer,
    // never the first button's (which may drop the user's work).
    // (The box gives every button the same order: the answer's comes first,
    // the others after it in their places.)
    if (shown->answer != nullptr)
        for (auto* child : shown->box->getChildren())
            if (auto* button = dynamic_cast<juce::Button*> (child))
                button->setExplicitFocusOrder (button == shown->answer ? 1 : 2);
    shown->id = nextBoxId();
    shown->before = juce::Component::getCurrentlyFocusedComponent();
    auto* box = shown->box.get();
    auto* answer = shown->answer;
    boxOnScreen() = std::move (shown);
    enterModal (*boxOnScreen(), true);
    if (answer != nullptr)
        answer->grabKeyboardFocus();
    AlertAbove::keep (*box);
    boxOnScreen()->startTimer (50);
}

void showMessageBox (PendingMessage m)
{
    auto& lf = juce::LookAndFeel::getDefaultLookAndFeel();
    auto shown = std::make_unique<BoxOnScreen>();
    shown->box.reset (lf.createAlertWindow (m.title, fittedToScreen (m.title, m.message), TRANS ("OK"), {}, {}, m.icon, 1,
                                            nullptr));
    shown->isMessage = true;
    shown->ofAPage = m.ofAPage;
    shown->page = m.page;
    shown->read = std::move (m.read);
    showOnScreen (std::move (shown), 0);
}

void showQuestion (PendingQuestion p)
{
    using Kind = Alerts::Question::Kind;
    const auto& q = p.question;
    juce::StringArray buttons;
    int focused = 1;
    switch (q.kind)
    {
        case Kind::yesNo:
            buttons = { TRANS ("Yes"), TRANS ("No") };
            focused = p.focusOnNo ? 0 : 1;
            break;
        case Kind::okCancel:    buttons = { q.yesText, q.noText }; break;
        case Kind::yesNoCancel: buttons = { TRANS ("Yes"), TRANS ("No"), TRANS ("Cancel") }; break;
        case Kind::choice:      buttons = { q.yesText, q.noText, q.cancelText }; break;
    }
    auto& lf = juce::LookAndFeel::getDefaultLookAndFeel();
    auto shown = std::make_unique<BoxOnScreen>();
    shown->box.reset (lf.createAlertWindow (ComposedName::of (q.title), fittedToScreen (q.title, q.message), buttons[0],
                                            buttons[1], buttons[2],
                                            q.failure ? juce::MessageBoxIconType::WarningIcon
                                                      : juce::MessageBoxIconType::QuestionIcon,
                                            buttons.size(), nullptr));
    shown->answered = std::move (p.answered);
    shown->usersWork = q.usersWork;
    showOnScreen (std::move (shown), focused);
}

// The next alert in the order of turns, when nothing is on the screen. A
// question waits while a message is on the screen or waiting before it (on
// the message thread or on its way there): the user reads what came first,
// and a key meant to close a message never answers a question that came up
// over it. Held messages wait unless a question comes after them.
void showNext()
{
    if (boxOnScreen() != nullptr)
        return;
    auto& messages = pendingMessages();
    auto& questions = pendingQuestions();
    const bool messageFirst = ! messages.empty() && (questions.empty() || messages.front().turn < questions.front().turn);
    if (messageFirst)
    {
        if (held && questions.empty())
            return;
        auto next = messages.front();
        messages.pop_front();
        showMessageBox (std::move (next));
        return;
    }
    if (questions.empty() || onTheWayBefore (questions.front().turn))
        return;
    auto next = std::move (questions.front());
    questions.pop_front();
    showQuestion (std::move (next));
}

// Runs `arrive` on the message thread: at once there, posted from another
// thread (the caller does not wait for it: the message thread may be waiting
// for the caller), its turn counted on its way.
void onMessageThread (Turn turn, std::function<void()> arrive)
{
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        arrive();
        return;
    }
    auto& w = onTheWay();
    {
        const std::lock_guard<std::mutex> g (w.lock);
        w.turns.insert (turn);
    }
    const auto arrived = [turn] {
        auto& way = onTheWay();
        {
            const std::lock_guard<std::mutex> g (way.lock);
            way.turns.erase (turn);
        }
    };
    if (! juce::MessageManager::callAsync ([arrive, arrived] {
            arrived();
            arrive();
        }))
        arrived();   // never delivered: no question waits for it
}
} // namespace

void AlertWindowAlerts::holdMessages()
{
    held = true;
}

void AlertWindowAlerts::releaseMessages()
{
    held = false;
    showNext();
}

int AlertWindowAlerts::questionsOpen()
{
    const bool onScreen = boxOnScreen() != nullptr && ! boxOnScreen()->isMessage;
    return (int) pendingQuestions().size() + (onScreen ? 1 : 0);
}

void AlertWindowAlerts::cancelOpenQuestions (bool keepUsersWork)
{
    // Each is answered with its Cancel (its No where it has none), now: the
    // box on the screen goes first (also when the message loop has ended, at
    // a quit). A message is no question: it stays, or goes with its page.
    if (boxOnScreen() != nullptr && ! boxOnScreen()->isMessage && ! (keepUsersWork && boxOnScreen()->usersWork))
        boxClosed (boxOnScreen()->id, 0);
    auto waiting = std::move (pendingQuestions());
    pendingQuestions().clear();
    std::vector<PendingQuestion> kept;
    for (auto& q : waiting)
    {
        if (keepUsersWork && q.question.usersWork)
            kept.push_back (std::move (q));
        else if (q.answered != nullptr)
            q.answered (Answer::cancel);
    }
    for (auto& q : kept)
        queueInTurn (pendingQuestions(), std::move (q));
}

void AlertWindowAlerts::closeMessagesOf (const juce::Component* page)
{
    if (page == nullptr)
        return;
    auto& pending = pendingMessages();
    pending.erase (std::remove_if (pending.begin(), pending.end(),
                                   [page] (const PendingMessage& m) { return m.ofAPage && m.page.getComponent() == page; }),
                   pending.end());
    // The one on the screen goes as its OK would, but unread.
    if (auto& b = boxOnScreen(); b != nullptr && b->isMessage && b->ofAPage && b->page.getComponent() == page)
    {
        b->read = nullptr;
        boxClosed (b->id, 0);
    }
}

void AlertWindowAlerts::endAll()
{
    // Nothing is answered: what asked may have gone with the controller, and
    // the quit's own questions were answered at its start.
    pendingQuestions().clear();
    pendingMessages().clear();
    if (auto& b = boxOnScreen(); b != nullptr)
    {
        b->answered = nullptr;
        b->read = nullptr;
        boxClosed (b->id, 0);
    }
}

bool AlertWindowAlerts::questionShown()
{
    return boxOnScreen() != nullptr && boxOnScreen()->box != nullptr;
}

void AlertWindowAlerts::enterModalUnderQuestion (juce::Component& window, std::function<void (int)> closed,
                                                 bool takeFocus)
{
    auto* callback = closed != nullptr ? juce::ModalCallbackFunction::create (std::move (closed)) : nullptr;
    auto* q = boxOnScreen().get();
    auto* box = q != nullptr ? q->box.get() : nullptr;
    if (box == nullptr || ! box->isCurrentlyModal (false))
    {
        window.enterModalState (takeFocus, callback, false);
        return;
    }
    // The framework keeps the modal components in the order they entered,
    // the last in front (the one that takes the clicks and keys), and has no
    // way to put one behind another: the box leaves the modal state and
    // enters it again after the window, the same box with its answers and
    // its focus. The end of its first modal state is named by the old id and
    // answers nothing. No message runs between the steps: the pages are
    // never left without a modal component in front of them.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    juce::Component::SafePointer<juce::Component> keyboard (focused != nullptr && box->isParentOf (focused) ? focused
                                                                                                             : nullptr);
    q->id = nextBoxId();
    box->exitModalState (0);
    window.enterModalState (false, callback, false);
    enterModal (*q, false);
    // The keyboard stays on the box: showing the window, or the leaving
    // box's raise of the modal windows under it, gave it elsewhere.
    if (keyboard != nullptr)
    {
        if (auto* peer = box->getPeer())
            peer->grabFocus();
        if (! keyboard->hasKeyboardFocus (false))
            keyboard->grabKeyboardFocus();
    }
    AlertAbove::keep (*box);
}

namespace
{
void show (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message, bool ofAPage,
           std::function<void()> read = {})
{
    const auto turn = takeTurn();
    onMessageThread (turn, [icon, shownTitle = ComposedName::of (title), message, ofAPage, turn, read] {
        auto* host = PageHost::current();
        queueInTurn (pendingMessages(),
                     PendingMessage { icon, shownTitle, message, ofAPage,
                                      host != nullptr ? host->getCurrentPage() : nullptr, turn, read });
        showNext();
    });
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

void AlertWindowAlerts::showWarningThenRead (const juce::String& title, const juce::String& message,
                                             std::function<void()> read)
{
    show (juce::MessageBoxIconType::WarningIcon, title, message, owner == Owner::pageOnDisplay, std::move (read));
}

void AlertWindowAlerts::ask (const Question& question, std::function<void (Answer)> answered)
{
    const auto turn = takeTurn();
    const bool onMessage = juce::MessageManager::getInstance()->isThisTheMessageThread();
    // A question asked while a SafeAnswerFocus lives opens on its No.
    const bool focusOnNo = onMessage && SafeAnswerFocus::active();
    onMessageThread (turn, [question, focusOnNo, turn, answered = std::move (answered)]() mutable {
        queueInTurn (pendingQuestions(), PendingQuestion { question, focusOnNo, turn, std::move (answered) });
        showNext();
    });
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
