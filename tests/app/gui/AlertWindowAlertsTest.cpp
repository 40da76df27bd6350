#include "GuiFixture.h"
#include "OpenAlertWindows.h"
#include "app/SetupNotSavedQuestion.h"
#include "ui/AlertWindowAlerts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

// One message or question on the screen at a time, in the order they came:
// what the user sees is the box that has the keyboard.
namespace
{
struct AlertWindowAlertsTest : GuiFixture
{
    void TearDown() override
    {
        OpenAlertWindows::closeAll();
        dispatch (50);
        GuiFixture::TearDown();
    }

    static bool shown (const char* title) { return OpenAlertWindows::open (OpenAlertWindows::titled (title)); }

    // Asks and delivers messages until the answer has come (the script
    // answers); Cancel when none came in time (the test fails there).
    static Alerts::Answer answerOf (AlertWindowAlerts& alerts, const Alerts::Question& question)
    {
        auto got = std::make_shared<std::optional<Alerts::Answer>>();
        alerts.ask (question, [got] (Alerts::Answer a) { *got = a; });
        EXPECT_TRUE (dispatchUntil ([got] { return got->has_value(); }, kLimitMs + 5000)) << "no answer came";
        return got->value_or (Alerts::Answer::cancel);
    }
    static bool yes (AlertWindowAlerts& alerts, const char* title, const char* message)
    {
        return answerOf (alerts, { Alerts::Question::Kind::yesNo, title, message, {}, {}, {} }) == Alerts::Answer::yes;
    }

    // Every wait here is bounded well below the test's own limit: alerts
    // come up within milliseconds.
    static constexpr int kLimitMs = 15000;

    // What the alerts on the screen are, in turn, while the test waits for
    // a question's answer: each step runs once the one before has returned true. Past the
    // limit the test fails at its step and every box is closed at every
    // tick for as long as the script lives (a question that comes up later
    // returns with its Cancel at once), so no loop outlasts the limit.
    struct Script : juce::Timer
    {
        std::vector<std::function<bool()>> steps;
        size_t next = 0;
        bool failed = false;
        const juce::uint32 end = juce::Time::getMillisecondCounter() + (juce::uint32) kLimitMs;
        ~Script() override { stopTimer(); }
        void timerCallback() override
        {
            while (! failed && next < steps.size() && steps[next]())
                ++next;
            if (juce::Time::getMillisecondCounter() <= end)
                return;
            if (! failed)
                ADD_FAILURE() << (next < steps.size() ? "stopped at step " + std::to_string (next)
                                                      : std::string ("an alert was still waiting"))
                              << " after " << kLimitMs << " ms";
            failed = true;
            OpenAlertWindows::closeAll();
        }
    };
};

void close (const char* title)
{
    if (auto box = OpenAlertWindows::titled (title))
        box->exitModalState (0);
}
} // namespace

// Two messages and a question asked after them: each comes up once the one
// before has been closed; a message that comes while the question is up
// waits for its answer.
TEST_F (AlertWindowAlertsTest, MessagesAndQuestionsComeOneAtATimeInTheirOrder)
{
    AlertWindowAlerts alerts;
    alerts.showWarning ("First", "The setup file could not be opened.");
    alerts.showMessage ("Second", "Copy not finished.");
    EXPECT_TRUE (shown ("First"));
    EXPECT_FALSE (shown ("Second"));

    Script script;
    juce::StringArray seen;
    auto alone = [&] (const char* title) {
        int open = 0;
        for (auto* t : { "First", "Second", "Question", "Third" })
            open += shown (t) ? 1 : 0;
        return shown (title) && open == 1;
    };
    script.steps = {
        [&] { return alone ("First") && (close ("First"), true); },
        [&] { return alone ("Second") && (close ("Second"), true); },
        [&] {
            if (! alone ("Question"))
                return false;
            alerts.showMessage ("Third", "Came while the question was up.");
            return true;
        },
        [&] {
            if (! alone ("Question"))
                return false;
            seen.add ("question alone");
            if (auto q = OpenAlertWindows::titled ("Question"))
                q->exitModalState (1);
            return true;
        },
    };
    script.startTimer (10);
    const bool answeredYes = yes (alerts, "Question", "Load it?");
    EXPECT_TRUE (answeredYes);
    EXPECT_EQ (script.next, script.steps.size()) << "stopped at step " << script.next;
    EXPECT_TRUE (seen.contains ("question alone")) << "the message came up over the question";
    EXPECT_TRUE (dispatchUntil ([] { return shown ("Third"); }, kLimitMs)) << "then the message that waited";
}

// A question waiting behind a message keeps its turn: a message asked after
// it from another thread (while the question's loop runs) comes up after
// the question, not when the first message is closed.
TEST_F (AlertWindowAlertsTest, AMessageAskedAfterAWaitingQuestionComesAfterIt)
{
    AlertWindowAlerts alerts;
    alerts.showWarning ("First", "The setup file could not be opened.");
    auto laterQueued = std::make_shared<std::atomic<bool>> (false);
    juce::StringArray seen;
    Script script;
    script.steps = {
        [&] {
            if (AlertWindowAlerts::questionsOpen() != 1 || ! shown ("First"))
                return false;
            std::thread ([&alerts] { alerts.showMessage ("Later", "Asked while the question waited."); }).join();
            // Delivered after the message posted above (first in, first out).
            juce::MessageManager::callAsync ([laterQueued] { laterQueued->store (true); });
            return true;
        },
        [&] { return laterQueued->load() && (close ("First"), true); },
        [&] {
            if (shown ("Later"))
                seen.addIfNotAlreadyThere ("later first");
            if (! shown ("Question"))
                return false;
            seen.add (shown ("Later") ? "both" : "question alone");
            if (auto q = OpenAlertWindows::titled ("Question"))
                q->exitModalState (1);
            return true;
        },
    };
    script.startTimer (10);
    EXPECT_TRUE (yes (alerts, "Question", "Load it?"));
    EXPECT_EQ (seen, juce::StringArray ("question alone")) << "the message asked later came up first";
    EXPECT_TRUE (dispatchUntil ([] { return shown ("Later"); }, kLimitMs)) << "then the message asked later";
}

// A question still waiting for its turn behind a message is answered with
// its Cancel when the questions are cancelled (a page left, a quit): it is
// never shown, and the message stays.
TEST_F (AlertWindowAlertsTest, AQuestionWaitingForItsTurnIsCancelledUnseen)
{
    AlertWindowAlerts alerts;
    alerts.showWarning ("First", "The setup file could not be opened.");
    bool questionSeen = false;
    Script script;
    script.steps = {
        [&] {
            if (AlertWindowAlerts::questionsOpen() != 1)
                return false;
            AlertWindowAlerts::cancelOpenQuestions();
            return true;
        },
    };
    script.startTimer (10);
    struct Watch : juce::Timer
    {
        bool& seen;
        explicit Watch (bool& s) : seen (s) { startTimer (5); }
        void timerCallback() override { seen = seen || shown ("Question"); }
    } watch (questionSeen);
    EXPECT_EQ (answerOf (alerts, { Alerts::Question::Kind::yesNoCancel, "Question", "Save the layout?", {}, {}, {} }), Alerts::Answer::cancel);
    EXPECT_FALSE (questionSeen);
    EXPECT_EQ (AlertWindowAlerts::questionsOpen(), 0);
    EXPECT_TRUE (shown ("First"));
}

// A warning told with a follow-up (a copy's note goes once its news was
// read) runs it once the user has closed its box, never while it waits its
// turn (behind another message, or held while the start-up builds the main
// window), nor while it is up, nor when the program's end takes it down
// unread.
TEST_F (AlertWindowAlertsTest, AWarningsFollowUpRunsOnlyOnceTheUserHasClosedIt)
{
    AlertWindowAlerts alerts;
    int readCalls = 0;
    alerts.showWarning ("First", "The setup file could not be opened.");
    alerts.showWarningThenRead ("Second", "Copy not finished.", [&] { ++readCalls; });
    dispatch (50);
    EXPECT_FALSE (shown ("Second"));
    EXPECT_EQ (readCalls, 0) << "run while the box waited its turn";
    AlertWindowAlerts::holdMessages();
    close ("First");
    dispatch (50);
    EXPECT_EQ (readCalls, 0) << "run while the messages were held";
    AlertWindowAlerts::releaseMessages();
    ASSERT_TRUE (dispatchUntil ([&] { return shown ("Second"); }));
    dispatch (50);
    EXPECT_EQ (readCalls, 0) << "run while the box was up, unread";
    close ("Second");
    EXPECT_TRUE (dispatchUntil ([&] { return readCalls == 1; })) << "not run at the user's OK";

    // Taken down unread: the program's end.
    alerts.showWarningThenRead ("Third", "Setup not saved.", [&] { ++readCalls; });
    ASSERT_TRUE (dispatchUntil ([&] { return shown ("Third"); }));
    AlertWindowAlerts::endAll();
    dispatch (50);
    EXPECT_FALSE (shown ("Third"));
    EXPECT_EQ (readCalls, 1) << "run when the box was taken down unread";
}

// A question with three buttons of its own: each text on a button, and a
// click on the second answers No.
TEST_F (AlertWindowAlertsTest, AChoiceShowsItsOwnButtonsAndAnswersByThem)
{
    AlertWindowAlerts alerts;
    juce::StringArray buttons;
    Script script;
    script.steps = {
        [&] {
            auto box = OpenAlertWindows::titled ("Setup not saved");
            if (box == nullptr)
                return false;
            for (auto* child : box->getChildren())
                if (auto* button = dynamic_cast<juce::TextButton*> (child))
                    buttons.add (button->getButtonText());
            box->triggerButtonClick ("Quit without saving");
            return true;
        },
    };
    script.startTimer (10);
    EXPECT_EQ (answerOf (alerts, { Alerts::Question::Kind::choice, "Setup not saved", "The folder is gone.", "Save As...", "Quit without saving", "Cancel" }),
               Alerts::Answer::no);
    EXPECT_EQ (buttons, juce::StringArray ({ "Save As...", "Quit without saving", "Cancel" }));
}

// Messages from other threads keep the order they were asked in: one asked
// beside the message thread while a box is up comes before one asked on the
// message thread after it, though it reaches the message thread later; and
// a question asked just after a message from another thread waits for that
// message to be read, even before it has reached the message thread.
TEST_F (AlertWindowAlertsTest, MessagesFromOtherThreadsKeepTheirTurn)
{
    AlertWindowAlerts alerts;
    alerts.showWarning ("Up", "The setup file could not be opened.");
    ASSERT_TRUE (shown ("Up"));
    std::thread ([&alerts] { alerts.showMessage ("Beside", "Asked on another thread first."); }).join();
    alerts.showMessage ("Here", "Asked on the message thread next.");
    auto besideArrived = std::make_shared<std::atomic<bool>> (false);
    // Delivered after the message posted above (first in, first out).
    juce::MessageManager::callAsync ([besideArrived] { besideArrived->store (true); });
    ASSERT_TRUE (dispatchUntil ([&] { return besideArrived->load(); }, kLimitMs));
    close ("Up");
    ASSERT_TRUE (dispatchUntil ([] { return shown ("Beside") || shown ("Here"); }, kLimitMs));
    const bool besideFirst = shown ("Beside");
    EXPECT_TRUE (besideFirst) << "the message asked later on the message thread came first";
    close (besideFirst ? "Beside" : "Here");
    const char* second = besideFirst ? "Here" : "Beside";
    ASSERT_TRUE (dispatchUntil ([second] { return shown (second); }, kLimitMs));
    close (second);

    std::thread ([&alerts] { alerts.showMessage ("Before", "Asked on another thread before the question."); }).join();
    Script script;
    bool questionAlone = false;
    script.steps = {
        [&] { return shown ("Before") && ! shown ("Question") && (close ("Before"), true); },
        [&] {
            if (! shown ("Question") || shown ("Before"))
                return false;
            questionAlone = true;
            if (auto q = OpenAlertWindows::titled ("Question"))
                q->exitModalState (1);
            return true;
        },
    };
    script.startTimer (10);
    EXPECT_TRUE (yes (alerts, "Question", "Load it?"));
    EXPECT_EQ (script.next, script.steps.size()) << "stopped at step " << script.next
                                                 << ": the question came up before the message asked first";
    EXPECT_TRUE (questionAlone);
}

// The icon says what the box is: a failure (a setup not saved, told alone or
// asked about before it is left) the warning, a plain question its own, a
// message the information.
TEST_F (AlertWindowAlertsTest, AFailureCarriesTheWarningIconAskedOrTold)
{
    AlertWindowAlerts alerts;
    struct Row
    {
        const char* title;
        std::function<void()> show;
        juce::MessageBoxIconType icon;
    };
    const Row rows[] = {
        { "Setup not saved",
          [&] { SetupNotSavedQuestion::ask (alerts, "The folder is gone.", "Leave it?", "Open without saving", [] (Alerts::Answer) {}); },
          juce::MessageBoxIconType::WarningIcon },
        { "Not saved", [&] { alerts.showWarning ("Not saved", "The folder is gone."); },
          juce::MessageBoxIconType::WarningIcon },
        { "Replace?", [&] { alerts.askYesNo ("Replace?", "Replace the file?", nullptr); },
          juce::MessageBoxIconType::QuestionIcon },
        { "Saved", [&] { alerts.showMessage ("Saved", "The setup was saved."); }, juce::MessageBoxIconType::InfoIcon },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.title);
        row.show();
        ASSERT_TRUE (dispatchUntil ([&] { return shown (row.title); }, kLimitMs)) << "never came up";
        EXPECT_EQ (OpenAlertWindows::titled (row.title)->getAlertType(), row.icon);
        close (row.title);
        ASSERT_TRUE (dispatchUntil ([&] { return ! shown (row.title); }, kLimitMs));
    }
}
