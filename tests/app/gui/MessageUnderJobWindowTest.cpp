// A message the program shows ("Setup not saved") and a job window that comes
// up while it is on the screen: the message stays in front, its OK answers
// by key and by click while the job runs, and its end never hands the
// keyboard to the main window the job window blocks. Without a window
// manager and under one that frames windows and gives them the keyboard.
#include "MenuActionsFixture.h"

#include "FramedChildren.h"

namespace
{
struct MessageUnderJobWindow : MenuActionsTest
{
};
} // namespace

// "Setup not saved" is up; a Duplicate held behind the task thread shows its
// wait a moment later. The message stays the modal component in front,
// above the job window on the screen, with the keyboard on its OK; Return,
// Escape or a click on OK closes it at once while the job still runs. The
// keyboard never goes back to the main window the job window blocks. The message was the framework's own box:
// the job window took its place in front, and OK, Return and Escape did
// nothing until the job had ended.
TEST_F (MessageUnderJobWindow, TheMessagesOkAnswersAtOnceByKeyAndClickWhileAJobWindowComesUp)
{
    const bool framedChild = std::getenv ("RNX_FRAMED_CHILD") != nullptr;
    if (! XInput::available())
        GTEST_SKIP() << "no XTEST extension on this X server";
    openWindow();
    ASSERT_TRUE (controller->files().WriteSetup (setupFiles().getChildFile ("a.kvo").getFullPathName(), false));
    ASSERT_TRUE (settled());
    const AlertsBack alertsBack { *this };
    if (framedChild)
    {
        // The window manager frames the main window before the rows start.
        window->setVisible (true);
        ASSERT_TRUE (dispatchUntil ([this] {
            auto* peer = window->getPeer();
            const auto f = peer != nullptr ? peer->getFrameSizeIfPresent() : juce::ComponentPeer::OptionalBorderSize {};
            return f && ! f->isEmpty();
        }, 20000)) << "the window manager never framed the main window";
    }
    enum class Answer { returnKey, escapeKey, click };
    struct Row
    {
        const char* name;
        Answer answer;
    };
    const Row rows[] = { { "Return", Answer::returnKey }, { "Escape", Answer::escapeKey }, { "a click on OK", Answer::click } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        ASSERT_TRUE (settled());
        const auto groups = controller->setup->groups.size();
        installShellAlerts (nullptr);   // the real alert windows
        ASSERT_NO_FATAL_FAILURE (giveTheMainWindowTheKeyboard());

        programAlerts().showWarning (TRANS ("Setup not saved"), "The folder of the setup cannot be written.");
        const auto box = OpenAlertWindows::titled (TRANS ("Setup not saved"));
        ASSERT_TRUE (OpenAlertWindows::open (box)) << "the message did not come up at once";
        auto held = std::make_unique<HeldTasks>();
        pick (AppMenus::groupPreset, 2);   // Duplicate, held behind the task thread
        ASSERT_TRUE (dispatchUntil ([] { return JobWindow::latest() != nullptr; }, 10000)) << "the wait never showed";
        auto* job = JobWindow::latest()->contentComponent()->getTopLevelComponent();
        ASSERT_TRUE (dispatchUntil ([&] { return job->isShowing() && job->getPeer() != nullptr && box->getPeer() != nullptr; },
                                    10000));
        EXPECT_TRUE (box->isCurrentlyModal (true)) << "the job window took the message's place in front";
        // Above the job window on the screen, and the keyboard on its OK.
        juce::String focused;
        ASSERT_TRUE (inFrontWithTheKeyboardOn (box, job, TRANS ("OK"), focused)) << "the keyboard is on " << focused;

        switch (row.answer)
        {
            case Answer::returnKey: ASSERT_TRUE (XInput::chord ({ "Return" })); break;
            case Answer::escapeKey: ASSERT_TRUE (XInput::chord ({ "Escape" })); break;
            case Answer::click: ASSERT_NO_FATAL_FAILURE (clickOn (box, TRANS ("OK"))); break;
        }
        EXPECT_TRUE (dispatchUntil ([&] { return ! OpenAlertWindows::open (box); }, 10000))
            << "the message could not be closed while the job ran";
        EXPECT_TRUE (ControllerTasks::shared().busy()) << "the job ended before the message was closed";
        EXPECT_TRUE (window->isCurrentlyBlockedByAnotherModalComponent()) << "the pages take clicks while the job runs";
        // The keyboard stays off the main window the job window blocks, once
        // the server has done what was asked of it and its reports are read.
        for (int round = 0; round < 5; ++round)
        {
            ProgramsDisplay::sync();
            EXPECT_TRUE (deliverPosted());
        }
        EXPECT_FALSE (window->isParentOf (juce::Component::getCurrentlyFocusedComponent()))
            << "the main window took the keyboard while the job window blocks it";
        EXPECT_FALSE (window->getPeer()->isFocused()) << "the server gave the blocked main window the keyboard";

        EXPECT_TRUE (held->release());
        held.reset();
        ASSERT_TRUE (dispatchUntil ([] { return ! JobWindow::anyRunning(); }, 10000));
        ASSERT_TRUE (settled());
        EXPECT_EQ (controller->setup->groups.size(), groups + 1) << "the Duplicate went on once the thread was free";
        installShellAlerts (&alerts);
    }
    if (! framedChild)
        runFramedChildren (folder.getFile(), { { "1280x800x24", {} } });
}
