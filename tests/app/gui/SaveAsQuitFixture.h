#pragma once

// What the window tests of a way out during a Save As share: the program's
// own Save As dialog found on the screen, the task thread held at a job of
// its own, the notes for the next start on the disk, and a main window whose
// quits are counted and whose Save As is held where a row says.
#include "CopyHeldAtDataSync.h"
#include "MainWindowFixture.h"
#include "MenuActionsFixture.h"
#include "OpenAlertWindows.h"
#include "StallingDialogDisk.h"
#include "app/AppMenus.h"
#include "app/FileMenuActions.h"
#include "app/QuitSteps.h"
#include "controller/DataCopyJournal.h"
#include "controller/SetupFileOwner.h"
#include "controller/SetupPaths.h"
#include "jobs/ControllerTasks.h"
#include "setup_pages/EditGroupComponent.h"
#include "setup_pages/GroupPresetMenu.h"
#include "ui/SetupFileBrowser.h"

#include <condition_variable>
#include <memory>
#include <mutex>

// The program's own dialog on the screen, if any.
inline SetupFileBrowser* shownBrowser()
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

// The notes for the next start in the copies' journal that tell a Save As
// of `target` not written, as they stand on the disk now (one the quit still
// holds included: the process's end lets it go).
inline int notesOfSaveAsNotWritten (const juce::File& target)
{
    const juce::File folder (DataCopyJournal::folderShown());
    int found = 0;
    for (const auto& note : folder.findChildFiles (juce::File::findFiles, false, "copy-*"))
    {
        juce::MemoryBlock bytes;
        note.loadFileAsData (bytes);
        const std::string raw (static_cast<const char*> (bytes.getData()), bytes.getSize());
        if (raw.find ("save-as-not-written") == 0 && raw.find (target.getFullPathName().toStdString()) != std::string::npos)
            ++found;
    }
    return found;
}

enum class Asks
{
    fileMenu,     // File > Save As
    wizardsEnd    // the group page's Confirm on a setup never saved
};

enum class Stage
{
    named,      // a name typed, not yet confirmed
    checking,   // confirmed, its check held on the disk
    folderHeld, // confirmed, every look at its folder held
    replace     // confirmed over an existing file: "Replace the file?" is up
};

enum class Quit
{
    exitItem,   // File > Exit
    sigterm     // the application's answer to a SIGTERM
};
// On the menus' fixture, for a cloud served when a test logs the user in.
struct SaveAsQuitFixture : MenuActionsTest
{
    int quits = 0;

    void TearDown() override
    {
        // The program's own quit and end back, however the test ended.
        QuitSteps::installQuit (nullptr);
        QuitSteps::installEnd (nullptr);
        MainWindowFixture::TearDown();
    }

    // The main window titled `title`, with the program's own Save As dialog
    // and alert windows in place of the scripted ones.
    void openWindowWithOwnDialogs (const juce::String& title)
    {
        SetupFileChooser::install (nullptr);
        installShellAlerts (nullptr);
        MainWindowFixture::openWindow (title);
    }

    // The quits the program asks for counted in `quits` (no application
    // object runs the tests).
    void countQuits()
    {
        QuitSteps::installQuit ([this] { ++quits; });
    }

    // An end at once (the quit's second request, its bound) fails the test.
    static void failAnEndAtOnce (const char* why = "the program was ended at once")
    {
        QuitSteps::installEnd ([why] { ADD_FAILURE() << why; });
    }

    // The quit counted, then the shutdown's first step, as the application
    // runs it after a quit; the count starts again.
    void runTheQuitsShutdown()
    {
        quits = 0;
        QuitSteps::prepare ({});
        dispatch (100);
    }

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

    // As haveSetup, with `other` read before: it stands in the recent list
    // behind the user's file.
    void haveSetupAfter (const juce::File& other, bool inItsOwnFile, const juce::File& file)
    {
        ASSERT_TRUE (controller->files().ReadSetup (other.getFullPathName()));
        ASSERT_NO_FATAL_FAILURE (haveSetup (inItsOwnFile, file));
    }

    // A data folder for the setup in `file` to carry: a group with one
    // measurement.
    void giveDataFolder (const juce::File& file)
    {
        const juce::File data (SetupPaths::dataFolderOf (file.getFullPathName()));
        ASSERT_TRUE (data.getChildFile ("Group_1").createDirectory());
        ASSERT_TRUE (data.getChildFile ("Group_1").getChildFile ("m.wav").replaceWithText ("cal"));
    }

    // The group page shown (Edit), once it has read its group.
    void showGroupPage (EditGroupComponent*& edit)
    {
        GroupPresetMenu::handle (3);   // Edit
        edit = dynamic_cast<EditGroupComponent*> (mainComponent->getCurrentPage());
        ASSERT_NE (edit, nullptr);
        ASSERT_TRUE (dispatchUntil ([edit] { return edit->confirmButton.isEnabled(); }));
    }

    // The wizard's end: the group page's Confirm on a setup never saved,
    // which asks where to save it.
    void confirmGroupPageAs (const juce::String& name)
    {
        EditGroupComponent* edit = nullptr;
        ASSERT_NO_FATAL_FAILURE (showGroupPage (edit));
        edit->nameEditor.setText (name, false);
        edit->buttonClicked (&edit->confirmButton);
    }

    // The Save As dialog asked as `asks` says (the group page named
    // `groupName` at the wizard's end), once it has read its folder.
    void openSaveAsDialog (Asks asks, const juce::String& groupName, juce::Component::SafePointer<SetupFileBrowser>& browser)
    {
        mainComponent->showMainPanel (false);
        if (asks == Asks::fileMenu)
            mainComponent->menuItemSelected (FileMenuActions::saveAsItem, AppMenus::file);
        else
            ASSERT_NO_FATAL_FAILURE (confirmGroupPageAs (groupName));
        ASSERT_NO_FATAL_FAILURE (waitForSaveAsDialog (browser));
    }

    // The Save As dialog that comes up, once it has read its folder.
    void waitForSaveAsDialog (juce::Component::SafePointer<SetupFileBrowser>& browser)
    {
        ASSERT_TRUE (dispatchUntil ([] { return shownBrowser() != nullptr; })) << "no Save As dialog";
        browser = shownBrowser();
        ASSERT_TRUE (dispatchUntil ([&] { return browser != nullptr && ! browser->reading(); }));
    }

    // Whether "Replace the file?" came up; `question` is set to it.
    bool replaceQuestionComesUp (juce::Component::SafePointer<juce::AlertWindow>& question)
    {
        return dispatchUntil ([&] {
            question = OpenAlertWindows::titled ("Replace the file?");
            return OpenAlertWindows::open (question);
        });
    }

    // The user's answer `text` ("Yes", "No") to `question`.
    static void press (juce::AlertWindow& question, const juce::String& text)
    {
        for (auto* child : question.getChildren())
            if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
                button->triggerClick();
    }
    static void pressYes (juce::AlertWindow& question) { press (question, "Yes"); }

    // `stem` typed in `browser` and Save pressed, the Save As held at
    // `stage` (never Stage::named): its name's check or its folder stalled on
    // `disk`, or "Replace the file?" up, `question` set to it. Whether it
    // came to be held there.
    bool pressSaveHeldAt (Stage stage, SetupFileBrowser& browser, const juce::String& stem, StallingDialogDisk& disk,
                          juce::Component::SafePointer<juce::AlertWindow>& question)
    {
        browser.nameBox().setText (stem, false);
        if (stage == Stage::checking)
            disk.stallOn (setupFiles().getChildFile (stem));
        else if (stage == Stage::folderHeld)
            disk.stallOn (setupFiles());
        browser.confirmButton().triggerClick();
        return stage != Stage::replace ? dispatchUntil ([&] { return disk.waiting() > 0; })
                                       : replaceQuestionComesUp (question);
    }

    // Where `file` stands in the recent list (the list's length if it is not there).
    int recentPlaceOf (const juce::File& file) const
    {
        int at = 0;
        while (at < controller->files().recentSetupFiles.filled() && controller->files().recentSetupFiles[at] != file.getFullPathName())
            ++at;
        return at;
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
        ASSERT_TRUE (dispatchUntil ([this] { return quits > 0; })) << "no quit";
        runTheQuitsShutdown();
        held.reset();
    }

    // A Save As dialog or question a row left up closed, the dialog as
    // cancelled: the next row starts on the main window alone.
    static void closeWhatIsLeftUp()
    {
        if (auto* left = shownBrowser())
            left->cancel();
        OpenAlertWindows::closeAll();
    }

    // A row's end: its questions closed, the disk's stalls let go, and what
    // that set going delivered.
    void endRow (std::unique_ptr<StallingDialogDisk>& disk)
    {
        OpenAlertWindows::closeAll();
        disk.reset();
        dispatch (50);
    }
    // The same, the row's dialog cancelled first if it is still up.
    void endRow (juce::Component::SafePointer<SetupFileBrowser>& browser, std::unique_ptr<StallingDialogDisk>& disk)
    {
        if (browser != nullptr)
            browser->cancel();
        endRow (disk);
    }
};
