// A quit that comes while a Save As dialog is open, in the program's own
// dialog: File > Save As from the menu, or the group page's Confirm at the
// wizard's end, then File > Exit or a SIGTERM while the dialog waits for a
// name, checks one on a disk that does not answer, or asks "Replace the
// file?". The quit closes the dialog as cancelled and saves the setup in
// place; the user's answer, given while the quit's save is on its way,
// starts nothing: no file under the new name, an existing one kept byte for
// byte.
#include "MainWindowFixture.h"
#include "OpenAlertWindows.h"
#include "StallingDialogDisk.h"
#include "app/AppMenus.h"
#include "app/FileMenuActions.h"
#include "app/QuitSteps.h"
#include "controller/SetupFileOwner.h"
#include "controller/SetupOpening.h"
#include "jobs/ControllerTasks.h"
#include "setup_pages/EditGroupComponent.h"
#include "setup_pages/GroupPresetMenu.h"
#include "ui/SetupFileBrowser.h"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace
{

// The program's own dialog on the screen, if any.
SetupFileBrowser* shownBrowser()
{
    auto* window = dynamic_cast<juce::DialogWindow*> (juce::Component::getCurrentlyModalComponent());
    return window != nullptr ? dynamic_cast<SetupFileBrowser*> (window->getContentComponent()) : nullptr;
}

// The task thread held at a job of its own until released, as a disk that
// answers late holds the quit's save: the user answers meanwhile.
class TaskThreadHeld
{
public:
    TaskThreadHeld()
    {
        auto s = state;
        ControllerTasks::shared().post ([s] {
            std::unique_lock<std::mutex> lock (s->mutex);
            s->reached = true;
            s->changed.notify_all();
            s->changed.wait (lock, [s] { return s->released; });
        });
    }
    ~TaskThreadHeld() { release(); }

    bool reached() const
    {
        std::lock_guard<std::mutex> lock (state->mutex);
        return state->reached;
    }
    void release()
    {
        {
            std::lock_guard<std::mutex> lock (state->mutex);
            state->released = true;
        }
        state->changed.notify_all();
    }

private:
    struct State
    {
        mutable std::mutex mutex;
        std::condition_variable changed;
        bool reached = false, released = false;
    };
    std::shared_ptr<State> state = std::make_shared<State>();
};

enum class Asks
{
    fileMenu,     // File > Save As
    wizardsEnd    // the group page's Confirm on a setup never saved
};

enum class Stage
{
    named,      // a name typed, not yet confirmed
    checking,   // confirmed, its check held on the disk
    replace     // confirmed over an existing file: "Replace the file?" is up
};

enum class Quit
{
    exitItem,   // File > Exit
    sigterm     // the application's answer to a SIGTERM
};
struct QuitDuringSaveAsTest : MainWindowFixture
{
    int quits = 0;

    // The setup the user has: in a file of its own, or a new one never saved.
    void haveSetup (bool inItsOwnFile, const juce::File& file)
    {
        mainComponent->showMainPanel (false);
        ASSERT_TRUE (settled());
        if (inItsOwnFile)
        {
            ASSERT_TRUE (controller->files().WriteSetup (file.getFullPathName(), false));
            ASSERT_TRUE (controller->files().ReadSetup (file.getFullPathName()));
        }
        else
            controller->CreateNewSetup();
        ASSERT_TRUE (settled());
    }

    // The wizard's end: the group page's Confirm on a setup never saved,
    // which asks where to save it.
    void confirmGroupPageAs (const juce::String& name)
    {
        GroupPresetMenu::handle (3);   // Edit
        auto* edit = dynamic_cast<EditGroupComponent*> (mainComponent->getCurrentPage());
        ASSERT_NE (edit, nullptr);
        ASSERT_TRUE (dispatchUntil ([edit] { return edit->confirmButton.isEnabled(); }, 10000));
        edit->nameEditor.setText (name, false);
        edit->buttonClicked (&edit->confirmButton);
    }

    void quitBy (Quit quit)
    {
        if (quit == Quit::exitItem)
            mainComponent->menuItemSelected (8, AppMenus::file);
        else
            EXPECT_FALSE (QuitSteps::quitNowOrAfterCopies ({}));
    }

    // The task thread let go: the quit's save runs and asks for the end,
    // then the shutdown's first step runs what is left on the task thread.
    void letTheQuitEnd (std::unique_ptr<TaskThreadHeld>& held)
    {
        held->release();
        ASSERT_TRUE (dispatchUntil ([this] { return quits > 0; }, 10000)) << "no quit";
        quits = 0;
        QuitSteps::prepare ({});
        dispatch (100);
        held.reset();
    }
};
} // namespace

TEST_F (QuitDuringSaveAsTest, AQuitClosesAnOpenSaveAsAndItsLateAnswerWritesNothing)
{
    struct Row
    {
        const char* name;
        Asks asks;
        Stage stage;
        Quit quit;
    };
    const Row rows[] {
        { "File > Save As, a name typed, Exit", Asks::fileMenu, Stage::named, Quit::exitItem },
        { "File > Save As, a name typed, SIGTERM", Asks::fileMenu, Stage::named, Quit::sigterm },
        { "File > Save As, its check held, Exit", Asks::fileMenu, Stage::checking, Quit::exitItem },
        { "File > Save As, its check held, SIGTERM", Asks::fileMenu, Stage::checking, Quit::sigterm },
        { "File > Save As, Replace the file?, Exit", Asks::fileMenu, Stage::replace, Quit::exitItem },
        { "File > Save As, Replace the file?, SIGTERM", Asks::fileMenu, Stage::replace, Quit::sigterm },
        { "wizard's end Save As, a name typed, SIGTERM", Asks::wizardsEnd, Stage::named, Quit::sigterm },
        { "wizard's end Save As, Replace the file?, Exit", Asks::wizardsEnd, Stage::replace, Quit::exitItem },
    };
    // The program's own dialogs and boxes.
    SetupFileChooser::install (nullptr);
    installShellAlerts (nullptr);
    MainWindowFixture::openWindow ("RNX4  quit during Save As");
    QuitSteps::installQuit ([this] { ++quits; });
    int n = 0;
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        const auto stem = "chosen" + juce::String (++n);
        const auto target = setupFiles().getChildFile (stem + ".kvo");
        const auto users = setupFiles().getChildFile ("users" + juce::String (n) + ".kvo");
        ASSERT_NO_FATAL_FAILURE (haveSetup (r.asks == Asks::fileMenu, users));
        // A file of that name already there, for "Replace the file?".
        const juce::String before = "the user's own file";
        if (r.stage == Stage::replace)
        {
            ASSERT_TRUE (target.replaceWithText (before));
        }

        mainComponent->showMainPanel (false);
        if (r.asks == Asks::fileMenu)
            mainComponent->menuItemSelected (FileMenuActions::saveAsItem, AppMenus::file);
        else
            ASSERT_NO_FATAL_FAILURE (confirmGroupPageAs ("Stage" + juce::String (n)));
        ASSERT_TRUE (dispatchUntil ([] { return shownBrowser() != nullptr; }, 10000)) << "no Save As dialog";
        juce::Component::SafePointer<SetupFileBrowser> browser (shownBrowser());
        ASSERT_TRUE (dispatchUntil ([&] { return browser != nullptr && ! browser->reading(); }, 10000));

        StallingDialogDisk disk;
        juce::Component::SafePointer<juce::AlertWindow> question;
        browser->nameBox().setText (stem, false);
        if (r.stage == Stage::checking)
            disk.stallOn (setupFiles().getChildFile (stem));
        if (r.stage != Stage::named)
        {
            browser->confirmButton().triggerClick();
            const bool reached = r.stage == Stage::checking
                                     ? dispatchUntil ([&] { return disk.waiting() > 0; }, 10000)
                                     : dispatchUntil ([&] {
                                           question = OpenAlertWindows::titled ("Replace the file?");
                                           return OpenAlertWindows::open (question);
                                       }, 10000);
            ASSERT_TRUE (reached) << "the check was not held, or no question";
        }

        // The quit's save waits behind the task thread's work meanwhile.
        auto held = std::make_unique<TaskThreadHeld>();
        ASSERT_TRUE (dispatchUntil ([&] { return held->reached(); }, 10000));
        quitBy (r.quit);
        dispatch (100);
        EXPECT_EQ (browser.getComponent(), nullptr) << "the Save As dialog outlived the quit's start";
        EXPECT_FALSE (OpenAlertWindows::open (question)) << "its question outlived the quit's start";
        EXPECT_EQ (quits, 0);

        // The user answers while the quit's save waits: Save, the disk's
        // answer, or Yes to "Replace the file?".
        if (r.stage == Stage::named && browser != nullptr)
            browser->confirmButton().triggerClick();
        else if (r.stage == Stage::checking)
            disk.release();
        else if (r.stage == Stage::replace && OpenAlertWindows::open (question))
        {
            for (auto* child : question->getChildren())
                if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == "Yes")
                    button->triggerClick();
        }
        dispatch (300);
        ASSERT_NO_FATAL_FAILURE (letTheQuitEnd (held));

        if (r.stage == Stage::replace)
        {
            EXPECT_EQ (target.loadFileAsString(), before) << "the file the user had not agreed to replace was replaced";
        }
        else
        {
            EXPECT_FALSE (target.exists()) << "the Save As went on after the quit began";
        }
        if (r.asks == Asks::fileMenu)
        {
            EXPECT_EQ (controller->currentSetupPath, users.getFullPathName()) << "the quit saved under another path";
        }
        if (auto* left = shownBrowser())
            left->cancel();
        OpenAlertWindows::closeAll();
        // The program goes on here (the end is the test's).
    }
    QuitSteps::installQuit (nullptr);
}

// An answer that reaches the program once the quit has begun (a chooser that
// cannot be taken down, an answer already on its way) starts nothing while
// the quit's save is on its way: File > Save As writes no new file, File >
// Open opens nothing, the group page's Save As at the wizard's end writes
// nothing; the quit saves the setup in place.
TEST_F (QuitDuringSaveAsTest, AChoosersAnswerAfterTheQuitBeganStartsNothing)
{
    enum class Item { saveAs, open, wizardsEnd };
    struct Row
    {
        const char* name;
        Item item;
        Quit quit;
    };
    const Row rows[] {
        { "File > Save As, Exit", Item::saveAs, Quit::exitItem },
        { "File > Save As, SIGTERM", Item::saveAs, Quit::sigterm },
        { "File > Open, Exit", Item::open, Quit::exitItem },
        { "File > Open, SIGTERM", Item::open, Quit::sigterm },
        { "wizard's end Save As, SIGTERM", Item::wizardsEnd, Quit::sigterm },
    };
    MainWindowFixture::openWindow ("RNX4  late answer");
    QuitSteps::installQuit ([this] { ++quits; });
    const auto other = setupFiles().getChildFile ("other.kvo");
    ASSERT_TRUE (controller->files().WriteSetup (other.getFullPathName(), false));
    int n = 0;
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        const auto target = setupFiles().getChildFile ("late" + juce::String (++n) + ".kvo");
        const auto users = setupFiles().getChildFile ("own" + juce::String (n) + ".kvo");
        ASSERT_NO_FATAL_FAILURE (haveSetup (r.item != Item::wizardsEnd, users));
        const auto generation = controller->setupGeneration.load();

        chooser.holdAnswers = true;
        chooser.endsDialogs = false;
        mainComponent->showMainPanel (false);
        if (r.item == Item::wizardsEnd)
            ASSERT_NO_FATAL_FAILURE (confirmGroupPageAs ("Late" + juce::String (n)));
        else
            mainComponent->menuItemSelected (r.item == Item::open ? FileMenuActions::openItem : FileMenuActions::saveAsItem,
                                             AppMenus::file);
        ASSERT_TRUE (dispatchUntil ([this] { return chooser.held.size() == 1; }, 10000)) << "no dialog";

        auto held = std::make_unique<TaskThreadHeld>();
        ASSERT_TRUE (dispatchUntil ([&] { return held->reached(); }, 10000));
        quitBy (r.quit);
        dispatch (50);
        // The answer comes while the quit's save waits.
        EXPECT_TRUE (chooser.answerHeld (r.item == Item::open ? other : target));
        chooser.holdAnswers = false;
        chooser.held.clear();
        dispatch (200);
        ASSERT_NO_FATAL_FAILURE (letTheQuitEnd (held));

        EXPECT_FALSE (target.exists()) << "a Save As answered after the quit began was written";
        EXPECT_EQ (controller->setupGeneration.load(), generation) << "a setup was opened after the quit began";
        if (r.item != Item::wizardsEnd)
        {
            EXPECT_EQ (controller->currentSetupPath, users.getFullPathName());
        }
    }
    QuitSteps::installQuit (nullptr);
}
