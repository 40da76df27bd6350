#include "GroupsFixture.h"

#include "SimGen2Decoders.h"
#include "TestLogger.h"
#include "WithoutPermissionBypass.h"
#include "network/Device.h"
#include "setup_pages/EditGroupComponent.h"
#include "setup_pages/GroupPresetInfo.h"
#include "setup_pages/GroupPresetList.h"
#include "setup_pages/GroupPresetMenu.h"
#include "outside/FolderRemoval.h"
#include "controller/DataCopyJournal.h"
#include "ui/DataCopyWindow.h"
#include "ui/JobWindow.h"
#include "jobs/ControllerTasks.h"
#include "app/QuitSteps.h"
#include "CopyHold.h"
#include "HeldLock.h"
#include "Heartbeat.h"
#include "app/AppCommands.h"
#include "../CopiesEnd.h"
#include "../CopyHeldAtDataSync.h"
#include "RecordingCopyDisk.h"

#include <chrono>
#include <clocale>
#include <optional>
#include <future>
#include <thread>
#include <algorithm>
#include <cstring>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include "controller/GroupFolderAside.h"
#include "controller/SetupFileOwner.h"
#include "controller/SetupOpening.h"
#include "outside/FolderListing.h"

namespace
{
struct GroupPresets : GroupsFixture
{
    juce::File setupFile;

    // Two units, `groups` group presets named Group_1.., saved to a file.
    void startSaved (int groups)
    {
        network.addUnit (0x100001, "6240A");
        network.addUnit (0x100002, "6251B");
        startRoom (groups);
        {
            std::lock_guard<std::mutex> g (controller->controllerMutex);
            for (int i = 0; i < groups; ++i)
                controller->setup->groups[(size_t) i]->Group_Name = "Group_" + juce::String (i + 1);
        }
        setupFile = folder.getFile().getChildFile ("home/room.kvo");
        ASSERT_TRUE (controller->files().WriteSetup (setupFile.getFullPathName(), false));
    }

    juce::File dataFolder (const juce::String& group) const
    {
        return setupFile.getSiblingFile ("_room").getChildFile (group);
    }

    EditGroupComponent& editPage()
    {
        // Once it has read its group (Confirm enabled), as a user sees it.
        auto* page = dynamic_cast<EditGroupComponent*> (host->page.get());
        EXPECT_NE (page, nullptr);
        EXPECT_TRUE (page != nullptr && dispatchUntil ([page] { return page->confirmButton.isEnabled(); }, 10000))
            << "the group page never read its group";
        return *page;
    }

    juce::StringArray names()
    {
        juce::StringArray n;
        std::lock_guard<std::mutex> lock (controller->controllerMutex);
        for (auto& g : controller->setup->groups)
            n.add (g->Group_Name);
        return n;
    }

    // The rename's answer, once its copy (beside the message thread) has ended.
    bool rename (EditGroupComponent& page)
    {
        auto answer = std::make_shared<std::optional<bool>>();
        page.renameGroup ([answer] (bool accepted) { *answer = accepted; });
        EXPECT_TRUE (dispatchUntil ([&] { return answer->has_value(); }, 10000)) << "the rename never answered";
        return answer->value_or (false);
    }

    void waitForSends (EditGroupComponent& page)
    {
        bool done = false;
        page.whenSent ([&] { done = true; });
        ASSERT_TRUE (dispatchUntil ([&] { return done; }));
    }
};
} // namespace

TEST_F (GroupPresets, RenameNameCases)
{
    startSaved (3);
    controller->changeGroup (2, false);
    dataFolder ("Group_2").getChildFile ("cal.txt").create();

    struct Case
    {
        const char* typed;
        bool accepted;
        const char* editorAfter;
        bool copied;   // a folder of the typed name exists afterwards
    };
    const Case cases[] = {
        { "Group_1", false, "Group_2", false },      // another group's name
        { "  Group_3 ", false, "Group_2", false },   // the same after trimming
        { "group_1", true, "group_1", true },        // letter case counts
        { "Group_2", true, "Group_2", false },       // its own name
        { "", false, "", false },
        { "   ", false, "", false },
        { "a/b", false, "a/b", false },
        { "x#y", false, "x#y", false },
        { "..", false, "..", false },
        { "Front Row", true, "Front Row", true },
    };

    GroupPresetMenu::handle (3);   // Edit
    auto& page = editPage();
    for (auto& c : cases)
    {
        page.nameEditor.setText (c.typed, false);
        EXPECT_EQ (rename (page), c.accepted) << c.typed;
        EXPECT_EQ (page.nameEditor.getText(), juce::String (c.editorAfter)) << c.typed;
        if (c.copied)
        {
            EXPECT_TRUE (dataFolder (juce::String (c.typed).trim()).getChildFile ("cal.txt").existsAsFile()) << c.typed;
        }
        EXPECT_EQ (underLock ([&] { return controller->setup->activeGroup()->Group_Name; }), "Group_2");   // the caller stores the name
    }
    EXPECT_TRUE (dataFolder ("Group_2").isDirectory());   // the copy leaves the old folder
}

// A group named with separate accents (a letter and a combining mark, as
// some systems write names): the page's name box shows it composed, and a
// Confirm that leaves the box as it was keeps the group's name byte for byte
// (no rename, its data folder where it was); a name typed anew is renamed to.
TEST_F (GroupPresets, ANameWithSeparateAccentsIsShownComposedAndKeptByItsBytes)
{
    startSaved (2);
    const juce::String written = juce::CharPointer_UTF8 ("U\xcc\x88" "bung"), shown = juce::CharPointer_UTF8 ("\xc3\x9c" "bung");
    {
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        controller->setup->activeGroup()->Group_Name = written;
    }
    ASSERT_TRUE (controller->files().WriteSetup (setupFile.getFullPathName(), false));
    ASSERT_TRUE (dataFolder (written).createDirectory());
    ASSERT_TRUE (dataFolder (written).getChildFile ("cal.txt").replaceWithText ("calibration"));

    GroupPresetMenu::handle (3);   // Edit
    auto& page = editPage();
    EXPECT_EQ (page.nameEditor.getText(), shown);
    page.buttonClicked (&page.confirmButton);
    ASSERT_TRUE (dispatchUntil ([&] { return host->mainPageLoads == 1; }, 10000)) << "Confirm went on";
    EXPECT_EQ (underLock ([&] { return controller->setup->activeGroup()->Group_Name.toStdString(); }), written.toStdString());
    EXPECT_TRUE (setupFile.loadFileAsString().contains (written));
    EXPECT_TRUE (dataFolder (written).getChildFile ("cal.txt").existsAsFile());
    EXPECT_FALSE (dataFolder (shown).exists()) << "renamed to the name as shown";

    host->showPage (nullptr);
    GroupPresetMenu::handle (3);
    auto& again = editPage();
    again.nameEditor.setText ("Stage", false);
    EXPECT_TRUE (rename (again));
    EXPECT_TRUE (dataFolder ("Stage").getChildFile ("cal.txt").existsAsFile());
}

// The rename's copy of the group's data folder runs beside the message
// thread, in the job window when it is long: the page waits for it (Confirm
// disabled, the name not yet stored) and goes on when it has ended: the name
// stored, the setup saved with the folder there. A setup opened while the
// copy runs is left alone: nothing is written under the old setup's name and
// the page does not go on.
TEST_F (GroupPresets, TheRenamesCopyRunsBesideTheMessageThreadAndConfirmGoesOnWhenItEnds)
{
    startSaved (2);
    controller->changeGroup (2, false);
    ASSERT_TRUE (dataFolder ("Group_2").createDirectory());
    for (int i = 0; i < 100; ++i)
        dataFolder ("Group_2").getChildFile ("m" + juce::String (i) + ".wav").replaceWithText ("cal " + juce::String (i));
    GroupPresetMenu::handle (3);   // Edit
    auto& page = editPage();

    CopyHeldAtDataSync held (true);
    auto& hold = held.hold;
    page.nameEditor.setText ("Stage", false);
    page.buttonClicked (&page.confirmButton);
    // The copy starts once the folders have been looked at.
    ASSERT_TRUE (dispatchUntil ([] { return JobWindow::latest() != nullptr; }, 10000));
    EXPECT_EQ (JobWindow::latest()->title(), "Rename Group");
    // The message thread goes on while the copy is held.
    ASSERT_TRUE (dispatchUntil ([&] { return hold->isHeld(); }, 10000));
    bool beat = false;
    juce::MessageManager::callAsync ([&beat] { beat = true; });
    ASSERT_TRUE (dispatchUntil ([&] { return beat; }, 10000));
    EXPECT_FALSE (page.confirmButton.isEnabled());
    EXPECT_EQ (underLock ([&] { return controller->setup->activeGroup()->Group_Name; }), "Group_2");
    EXPECT_EQ (host->mainPageLoads, 0);
    hold->release();
    ASSERT_TRUE (dispatchUntil ([&] { return host->mainPageLoads == 1; }, 10000)) << "Confirm went on";
    EXPECT_FALSE (hold->ranOut.load());
    EXPECT_EQ (underLock ([&] { return controller->setup->activeGroup()->Group_Name; }), "Stage");
    EXPECT_TRUE (setupFile.loadFileAsString().contains ("Stage"));
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ (dataFolder ("Stage").getChildFile ("m" + juce::String (i) + ".wav").loadFileAsString(),
                   "cal " + juce::String (i));

    // Again, with another setup opened while the copy is held.
    const auto other = folder.getFile().getChildFile ("home/other.kvo");
    ASSERT_TRUE (controller->files().WriteSetup (other.getFullPathName(), false));
    ASSERT_TRUE (controller->files().ReadSetup (setupFile.getFullPathName()));
    host->showPage (nullptr);
    GroupPresetMenu::handle (3);
    auto& again = editPage();
    hold = std::make_unique<CopyHold>();
    again.nameEditor.setText ("Balcony", false);
    again.buttonClicked (&again.confirmButton);
    ASSERT_TRUE (dispatchUntil ([&] { return hold->isHeld(); }, 10000));
    juce::MemoryBlock before;
    ASSERT_TRUE (setupFile.loadFileAsData (before));
    ASSERT_TRUE (controller->files().ReadSetup (other.getFullPathName()));
    {
        // A change the user has not saved.
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        controller->setup->groups[0]->Video_Delay = 42;
    }
    hold->release();
    ASSERT_TRUE (dispatchUntil ([] { return ! DataCopyWindow::running(); }, 10000));
    dispatch (50);
    juce::MemoryBlock after;
    ASSERT_TRUE (setupFile.loadFileAsData (after));
    EXPECT_TRUE (after == before) << "the setup opened meanwhile was written under the old setup's name";
    ASSERT_TRUE (settleTasks());
    EXPECT_FALSE (dataFolder ("Balcony").exists()) << "the copy of a rename not carried out stayed behind";
    EXPECT_EQ (host->mainPageLoads, 1) << "the page went on for a setup no longer open";
    EXPECT_EQ (controller->currentSetupPath, other.getFullPathName());
}

// The rename's setup file is written beside the message thread once its copy
// has ended: until that write has ended the copy still runs (a close or a
// quit waits for it) and its note stays, so an end in between is told at the
// next start as a copy whose follow-up was not surely written.
TEST_F (GroupPresets, TheRenamesCopyNoteStaysUntilItsSetupIsWrittenBeside)
{
    startSaved (2);
    controller->changeGroup (2, false);
    ASSERT_TRUE (dataFolder ("Group_2").createDirectory());
    ASSERT_TRUE (dataFolder ("Group_2").getChildFile ("m.wav").replaceWithText ("cal"));
    const auto notes = folder.getFile().getChildFile ("notes");
    DataCopyJournal::install (notes);
    struct Uninstall
    {
        ~Uninstall() { DataCopyJournal::install (juce::File()); }
    } uninstall;
    GroupPresetMenu::handle (3);   // Edit
    auto& page = editPage();
    // Writes asked before (the group change's) have ended: the first write
    // of the setup's file held below is the rename's.
    ASSERT_TRUE (settleTasks());

    RecordingCopyDisk disk;
    CopyHold hold;
    std::atomic<bool> heldOnce { false };
    const auto setupPath = setupFile.getFullPathName().toStdString();
    disk.onTouching = [&] (const std::string& path) {
        if (path == setupPath && ! heldOnce.exchange (true))
            hold.hold();
    };
    CopiesEnd copiesEnd ([&] { hold.release(); });
    page.nameEditor.setText ("Stage", false);
    page.buttonClicked (&page.confirmButton);
    ASSERT_TRUE (dispatchUntil ([&] { return hold.isHeld(); }, 10000)) << "the setup's write never came";
    EXPECT_TRUE (dataFolder ("Stage").getChildFile ("m.wav").existsAsFile()) << "the copy has ended";
    EXPECT_TRUE (DataCopyWindow::running()) << "the copy's follow-up is still on its way";
    EXPECT_EQ (notes.getNumberOfChildFiles (juce::File::findFiles), 1) << "the copy's note went before its write";
    EXPECT_FALSE (page.confirmButton.isEnabled());
    EXPECT_EQ (host->mainPageLoads, 0);

    hold.release();
    ASSERT_TRUE (dispatchUntil ([&] { return host->mainPageLoads == 1; }, 10000)) << "Confirm went on";
    ASSERT_TRUE (dispatchUntil ([] { return ! DataCopyWindow::running(); }, 10000));
    EXPECT_FALSE (hold.ranOut.load());
    // The note goes on the task thread, after the follow-up that let it go.
    ASSERT_TRUE (settleTasks());
    EXPECT_EQ (notes.getNumberOfChildFiles (juce::File::findFiles), 0);
    EXPECT_TRUE (setupFile.loadFileAsString().contains ("Stage"));
}

// A measurement holds the controller's lock for a whole capture: Confirm
// reads the group's bass management and the setup's names beside the message
// thread, which beats on meanwhile; the rename goes on once the lock is free,
// the name stored and written.
TEST_F (GroupPresets, ConfirmNeverWaitsForTheControllersLockOnTheMessageThread)
{
    startSaved (2);
    controller->changeGroup (2, false);
    ASSERT_TRUE (dataFolder ("Group_2").createDirectory());
    ASSERT_TRUE (dataFolder ("Group_2").getChildFile ("m.wav").replaceWithText ("cal"));
    GroupPresetMenu::handle (3);   // Edit
    auto& page = editPage();
    CopyHeldAtDataSync held (true);
    auto& copyHold = *held.hold;
    page.nameEditor.setText ("Stage", false);
    Heartbeat beat;
    const auto beatOn = [&beat] {
        const int before = beat.beats;
        return dispatchUntil ([&] { return beat.beats >= before + 20; });
    };
    {
        HeldLock measurement (controller->controllerMutex);
        page.buttonClicked (&page.confirmButton);
        ASSERT_TRUE (beatOn());
        EXPECT_FALSE (page.confirmButton.isEnabled());
        EXPECT_TRUE (measurement.release()) << "the message thread waited for the lock";
    }
    ASSERT_TRUE (dispatchUntil ([&] { return copyHold.isHeld(); }, 10000)) << "the rename went on once the lock was free";
    copyHold.release();
    EXPECT_LT (beat.longest, kStandStillBesideAHeldLockMs) << "the message thread stood still for that long (ms)";
    ASSERT_TRUE (dispatchUntil ([&] { return host->mainPageLoads == 1; }, 10000)) << "Confirm went on";
    EXPECT_FALSE (copyHold.ranOut.load());
    EXPECT_EQ (underLock ([&] { return controller->setup->activeGroup()->Group_Name; }), "Stage");
    EXPECT_TRUE (setupFile.loadFileAsString().contains ("Stage"));
    EXPECT_EQ (dataFolder ("Stage").getChildFile ("m.wav").loadFileAsString(), "cal");
}

// The rename looks at the group's data folders beside the message thread (a
// network mount can stall): with the task thread held the page waits, its
// Confirm disabled, and what the folders hold when the look runs decides. A
// group without a data folder is renamed with nothing copied; a folder of the
// new name that was there before the look is left when the rename fails.
TEST_F (GroupPresets, TheRenamesLookAtTheFoldersRunsBesideTheMessageThread)
{
    startSaved (2);
    controller->changeGroup (2, false);
    GroupPresetMenu::handle (3);   // Edit
    auto& page = editPage();
    ASSERT_FALSE (dataFolder ("Group_2").exists());
    page.nameEditor.setText ("Empty", false);
    EXPECT_TRUE (rename (page)) << "no data folder: the rename goes on";
    EXPECT_FALSE (dataFolder ("Empty").exists());
    EXPECT_TRUE (page.confirmButton.isEnabled());

    const auto holdTasks = [] (CopyHold& hold) {
        ControllerTasks::shared().post ([&hold] { hold.hold(); });
        return dispatchUntil ([&hold] { return hold.isHeld(); }, 10000);
    };

    // A failing copy into a folder of the new name made before the look.
    {
        RecordingCopyDisk disk;
        disk.fail (RecordingCopyDisk::Kind::syncData, ENOSPC);
        ASSERT_TRUE (dataFolder ("Group_2").createDirectory());
        ASSERT_TRUE (dataFolder ("Group_2").getChildFile ("m.wav").replaceWithText ("cal"));
        CopyHold tasks;
        ASSERT_TRUE (holdTasks (tasks));
        const auto before = alerts.shown().size();
        page.nameEditor.setText ("Taken", false);
        auto answer = std::make_shared<std::optional<bool>>();
        page.renameGroup ([answer] (bool accepted) { *answer = accepted; });
        bool beat = false;
        juce::MessageManager::callAsync ([&beat] { beat = true; });
        ASSERT_TRUE (dispatchUntil ([&beat] { return beat; }, 10000)) << "the message thread waited for the look";
        EXPECT_FALSE (answer->has_value());
        EXPECT_FALSE (page.confirmButton.isEnabled());
        ASSERT_TRUE (dataFolder ("Taken").createDirectory());
        ASSERT_TRUE (dataFolder ("Taken").getChildFile ("mine.txt").replaceWithText ("kept"));
        tasks.release();
        ASSERT_TRUE (dispatchUntil ([&] { return answer->has_value() && ! DataCopyWindow::running(); }, 10000));
        EXPECT_FALSE (tasks.ranOut.load());
        EXPECT_FALSE (answer->value_or (true));
        EXPECT_EQ (alerts.last().title, "Error");
        EXPECT_GT (alerts.shown().size(), before);
        ASSERT_TRUE (settleTasks());
        EXPECT_EQ (dataFolder ("Taken").getChildFile ("mine.txt").loadFileAsString(), "kept")
            << "a folder there before the rename was removed";
        EXPECT_TRUE (page.confirmButton.isEnabled());
    }

    // The data folder made while the look waits is copied, and Confirm goes
    // on once the copy has ended.
    ASSERT_TRUE (dataFolder ("Group_2").deleteRecursively());
    CopyHold tasks;
    ASSERT_TRUE (holdTasks (tasks));
    page.nameEditor.setText ("Stage", false);
    page.buttonClicked (&page.confirmButton);
    bool beat = false;
    juce::MessageManager::callAsync ([&beat] { beat = true; });
    ASSERT_TRUE (dispatchUntil ([&beat] { return beat; }, 10000)) << "the message thread waited for the look";
    EXPECT_FALSE (page.confirmButton.isEnabled());
    EXPECT_EQ (host->mainPageLoads, 0);
    EXPECT_EQ (underLock ([&] { return controller->setup->activeGroup()->Group_Name; }), "Group_2");
    ASSERT_TRUE (dataFolder ("Group_2").createDirectory());
    ASSERT_TRUE (dataFolder ("Group_2").getChildFile ("m.wav").replaceWithText ("late"));
    tasks.release();
    ASSERT_TRUE (dispatchUntil ([&] { return host->mainPageLoads == 1; }, 10000)) << "Confirm went on";
    EXPECT_FALSE (tasks.ranOut.load());
    EXPECT_EQ (underLock ([&] { return controller->setup->activeGroup()->Group_Name; }), "Stage");
    EXPECT_EQ (dataFolder ("Stage").getChildFile ("m.wav").loadFileAsString(), "late");
}

// The look at the rename's folders is held on the disk: the message thread
// answers meanwhile, the page waits with Confirm disabled, and goes on once
// the look and the copy have ended.
TEST_F (GroupPresets, TheMessageThreadAnswersWhileTheRenamesLookAtItsFoldersWaits)
{
    startSaved (2);
    controller->changeGroup (2, false);
    ASSERT_TRUE (dataFolder ("Group_2").createDirectory());
    ASSERT_TRUE (dataFolder ("Group_2").getChildFile ("m.wav").replaceWithText ("cal"));
    GroupPresetMenu::handle (3);   // Edit
    auto& page = editPage();
    RecordingCopyDisk disk;
    CopyHold look;
    std::atomic<bool> onTheMessageThread { false };
    disk.onLooking = [&] (const std::string&) {
        // Held here on the message thread, the test itself would wait.
        if (juce::MessageManager::getInstance()->isThisTheMessageThread())
            onTheMessageThread = true;
        else
            look.hold();
    };
    page.nameEditor.setText ("Stage", false);
    page.buttonClicked (&page.confirmButton);
    ASSERT_TRUE (dispatchUntil ([&] { return look.isHeld() || onTheMessageThread; }, 10000)) << "the folders were not looked at";
    EXPECT_FALSE (onTheMessageThread.load()) << "the look ran on the message thread";
    bool beat = false;
    juce::MessageManager::callAsync ([&beat] { beat = true; });
    EXPECT_TRUE (dispatchUntil ([&beat] { return beat; }, 10000)) << "the message thread waited for the look";
    EXPECT_FALSE (page.confirmButton.isEnabled());
    look.release();
    ASSERT_TRUE (dispatchUntil ([&] { return host->mainPageLoads == 1; }, 10000)) << "Confirm went on";
    EXPECT_FALSE (look.ranOut.load());
    EXPECT_EQ (underLock ([&] { return controller->setup->activeGroup()->Group_Name; }), "Stage");
    EXPECT_EQ (dataFolder ("Stage").getChildFile ("m.wav").loadFileAsString(), "cal");
}

// A rename whose copy the disk refuses (full) says so with the disk's reason
// and the path, not only that the data could not be copied; the name and
// the setup stay as they were.
TEST_F (GroupPresets, ARenameTheDiskRefusesSaysWhyWithThePath)
{
    startSaved (2);
    controller->changeGroup (2, false);
    ASSERT_TRUE (dataFolder ("Group_2").createDirectory());
    ASSERT_TRUE (dataFolder ("Group_2").getChildFile ("m.wav").replaceWithText ("cal"));
    GroupPresetMenu::handle (3);   // Edit
    auto& page = editPage();
    RecordingCopyDisk disk;
    disk.fail (RecordingCopyDisk::Kind::syncData, ENOSPC);
    const auto before = alerts.shown().size();
    page.nameEditor.setText ("Stage", false);
    page.buttonClicked (&page.confirmButton);
    ASSERT_TRUE (dispatchUntil ([&] { return ! DataCopyWindow::running() && alerts.shown().size() > before; }, 10000));
    EXPECT_EQ (alerts.last().title, "Error");
    EXPECT_EQ (alerts.last().message,
               "The calibration data of the group could not be copied to the new name.\n"
               "There is no room left on the disk (No space left on device):\n"
                   + dataFolder ("Stage").getFullPathName());
    EXPECT_EQ (underLock ([&] { return controller->setup->activeGroup()->Group_Name; }), "Group_2");
    EXPECT_FALSE (setupFile.loadFileAsString().contains ("Stage"));
}

// A rename not carried out (another setup opened while its copy ran, or the
// copy failed) removes only what its copy made. What the user put into the
// new folder while the copy ran stays, with the folders holding it; a link
// the user put there stays a link, and what it points at is untouched; every
// file the copy wrote is gone; with nothing of the user's there, the new
// folder is gone entirely.
TEST_F (GroupPresets, ARenameNotCarriedOutRemovesOnlyWhatItsCopyMade)
{
    startSaved (2);
    const auto other = folder.getFile().getChildFile ("home/other.kvo");
    ASSERT_TRUE (controller->files().WriteSetup (other.getFullPathName(), false));
    ASSERT_TRUE (controller->files().ReadSetup (setupFile.getFullPathName()));
    ASSERT_TRUE (dataFolder ("Group_2").getChildFile ("sub").createDirectory());
    ASSERT_TRUE (dataFolder ("Group_2").getChildFile ("m.wav").replaceWithText ("cal"));
    ASSERT_TRUE (dataFolder ("Group_2").getChildFile ("sub/n.wav").replaceWithText ("cal sub"));
    const auto outside = folder.getFile().getChildFile ("outside");
    ASSERT_TRUE (outside.createDirectory());
    ASSERT_TRUE (outside.getChildFile ("keep.txt").replaceWithText ("keep"));

    CopyHeldAtDataSync held (true);
    auto& hold = held.hold;
    auto& disk = held.disk;

    struct Case
    {
        const char* newName;
        bool anotherSetup;     // else the copy fails after its files took their names
        const char* usersFile; // put into the new folder while the copy is held; nullptr: nothing
    };
    for (const auto& c : { Case { "Stage", true, "mine.txt" }, Case { "Balcony", false, "sub/mine.txt" },
                           Case { "Foyer", false, nullptr } })
    {
        SCOPED_TRACE (c.newName);
        const auto target = dataFolder (c.newName);
        disk.failing[(int) RecordingCopyDisk::Kind::syncFolder] = c.anotherSetup ? 0 : EIO;
        hold = std::make_unique<CopyHold>();
        host->showPage (nullptr);
        controller->changeGroup (2, false);
        GroupPresetMenu::handle (3);   // Edit
        auto& page = editPage();
        const auto before = alerts.shown().size();
        page.nameEditor.setText (c.newName, false);
        page.buttonClicked (&page.confirmButton);
        ASSERT_TRUE (dispatchUntil ([&] { return hold->isHeld(); }, 10000));

        if (c.usersFile != nullptr)
        {
            ASSERT_TRUE (target.getChildFile (c.usersFile).replaceWithText ("mine"));
            ASSERT_EQ (::symlink (outside.getFullPathName().toRawUTF8(), target.getChildFile ("elsewhere").getFullPathName().toRawUTF8()), 0);
        }
        if (c.anotherSetup)
        {
            ASSERT_TRUE (controller->files().ReadSetup (other.getFullPathName()));
        }
        hold->release();
        ASSERT_TRUE (dispatchUntil ([&] { return ! DataCopyWindow::running() && (c.anotherSetup || alerts.shown().size() > before); }, 10000));
        ASSERT_TRUE (deliverPosted());
        ASSERT_TRUE (settleTasks());
        EXPECT_FALSE (hold->ranOut.load());

        EXPECT_FALSE (target.getChildFile ("m.wav").exists()) << "a file the copy wrote stayed";
        EXPECT_FALSE (target.getChildFile ("sub/n.wav").exists()) << "a file the copy wrote stayed";
        EXPECT_EQ (outside.getChildFile ("keep.txt").loadFileAsString(), "keep") << "removed through the user's link";
        if (c.usersFile == nullptr)
        {
            EXPECT_FALSE (target.exists()) << "the new folder of nothing but the copy stayed";
        }
        else
        {
            EXPECT_EQ (target.getChildFile (c.usersFile).loadFileAsString(), "mine") << "the user's file was removed";
            struct stat st {};
            EXPECT_TRUE (::lstat (target.getChildFile ("elsewhere").getFullPathName().toRawUTF8(), &st) == 0 && S_ISLNK (st.st_mode))
                << "the user's link was removed";
            // Nothing but the user's, and the folders holding it.
            const bool inSub = juce::String (c.usersFile).startsWith ("sub/");
            EXPECT_EQ (target.getChildFile ("sub").isDirectory(), inSub);
            EXPECT_EQ (target.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);
        }

        if (controller->currentSetupPath != setupFile.getFullPathName())
        {
            ASSERT_TRUE (controller->files().ReadSetup (setupFile.getFullPathName()));
        }
        EXPECT_EQ (underLock ([&] { return controller->setup->groups[1]->Group_Name; }), "Group_2");
    }
}

TEST_F (GroupPresets, RenameRefusesADuplicateAlsoBeforeTheFirstSave)
{
    network.addUnit (0x100001, "6240A");
    startRoom (2);
    controller->setup->groups[1]->Group_Name = "Stage";
    ASSERT_TRUE (controller->currentSetupPath.isEmpty());
    GroupPresetMenu::handle (3);
    auto& page = editPage();
    page.nameEditor.setText ("Stage", false);
    EXPECT_FALSE (rename (page));
    EXPECT_EQ (lastAlert().message, "Group name exists, please type in an unique name.");
}

TEST_F (GroupPresets, DuplicateNamesTheCopyAfterTheCountAndCopiesItsData)
{
    startSaved (3);
    controller->changeGroup (2, false);
    dataFolder ("Group_2").getChildFile ("cal.txt").create();
    controller->setup->activeGroup()->Video_Delay = 7;

    EXPECT_TRUE (GroupPresetMenu::handle (2));
    ASSERT_TRUE (dispatchUntil ([&] { return host->page != nullptr; }));
    EXPECT_TRUE (dataFolder ("Group_4").getChildFile ("cal.txt").existsAsFile());
    EXPECT_EQ (names(), juce::StringArray ({ "Group_1", "Group_2", "Group_3", "Group_4" }));
    EXPECT_EQ (underLock ([&] { return controller->setup->Active_Group.load(); }), 4);
    EXPECT_EQ (underLock ([&] { return controller->setup->activeGroup()->Video_Delay; }), 7);
    EXPECT_TRUE (setupFile.loadFileAsString().contains ("Group_4"));
}

// A group's data folder of many files is duplicated in the job window, every
// file carried, the one that could not be copied named to the user.
TEST_F (GroupPresets, DuplicateCarriesEveryDataFileInTheJobWindowAndNamesTheOneItCouldNot)
{
    startSaved (2);
    controller->changeGroup (2, false);
    ASSERT_TRUE (dataFolder ("Group_2").createDirectory());
    for (int i = 0; i < 100; ++i)
        dataFolder ("Group_2").getChildFile ("m" + juce::String (i) + ".wav").replaceWithText ("cal " + juce::String (i));
    ASSERT_EQ (::mkfifo (dataFolder ("Group_2").getChildFile ("b fifo").getFullPathName().toRawUTF8(), 0600), 0);

    CopyHeldAtDataSync held (true);
    auto& hold = *held.hold;
    EXPECT_TRUE (GroupPresetMenu::handle (2));
    ASSERT_TRUE (dispatchUntil ([&] { return hold.isHeld() && JobWindow::latest() != nullptr; }, 10000));
    EXPECT_EQ (JobWindow::latest()->title(), "Duplicate");
    hold.release();
    ASSERT_TRUE (dispatchUntil ([&] { return host->page != nullptr && ! JobWindow::anyRunning(); }, 10000));
    EXPECT_FALSE (hold.ranOut.load());
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ (dataFolder ("Group_3").getChildFile ("m" + juce::String (i) + ".wav").loadFileAsString(),
                   "cal " + juce::String (i));
    EXPECT_EQ (lastAlert().title, "Data not copied");
    EXPECT_TRUE (lastAlert().message.contains ("\nb fifo")) << lastAlert().message;
    EXPECT_TRUE (setupFile.loadFileAsString().contains ("Group_3"));
}

// A quit while a group's data folder is duplicated in the job window (no
// Cancel there: the group is already in the setup) lets the copy end and its
// follow-up save the group with its data; the setup the quit writes never
// names a folder that is not there. The quit comes at the copy's first file
// and at its last.
TEST_F (GroupPresets, AQuitDuringADuplicatesCopyEndsTheCopyAndSavesTheGroupWithItsData)
{
    startSaved (2);
    ASSERT_TRUE (dataFolder ("Group_2").createDirectory());
    for (int i = 0; i < 100; ++i)
        dataFolder ("Group_2").getChildFile ("m" + juce::String (i) + ".wav").replaceWithText ("cal " + juce::String (i));

    struct Case
    {
        const char* where;
        int heldAtFile;   // the quit comes after this many files written
        const char* group;
    };
    for (const Case c : { Case { "at the first file", 1, "Group_3" }, Case { "at the last file", 100, "Group_4" } })
    {
        SCOPED_TRACE (c.where);
        controller->changeGroup (2, false);
        RecordingCopyDisk disk;
        CopyHold hold;
        std::atomic<int> written { 0 };
        disk.onWritten = [&] (const std::string&) {
            if (++written == c.heldAtFile)
                hold.hold();
        };
        CopiesEnd copiesEnd ([&] { hold.release(); });
        EXPECT_TRUE (GroupPresetMenu::handle (2));
        ASSERT_TRUE (dispatchUntil ([&] { return hold.isHeld() && JobWindow::latest() != nullptr; }, 10000));
        // Let go once the quit has begun: it then waits for the copy.
        hold.releaseWhen ([] { return JobWindow::endingAll(); });
        QuitSteps::prepare ({});
        EXPECT_FALSE (hold.ranOut.load()) << "the quit never came to the copy";

        EXPECT_TRUE (setupFile.loadFileAsString().contains (c.group));
        for (int i = 0; i < 100; ++i)
            EXPECT_EQ (dataFolder (c.group).getChildFile ("m" + juce::String (i) + ".wav").loadFileAsString(),
                       "cal " + juce::String (i));
        EXPECT_EQ (dataFolder (c.group).findChildFiles (juce::File::findFiles, false).size(), 100)
            << "no temporary file stays";
        EXPECT_FALSE (DataCopyWindow::running());
    }
}

// A duplicate's follow-up belongs to the setup it was asked on: a setup
// opened while the copy runs is not saved unasked (its file stays as it was).
TEST_F (GroupPresets, ASetupOpenedDuringADuplicatesCopyIsNotSaved)
{
    startSaved (2);
    controller->changeGroup (2, false);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE (dataFolder ("Group_2").getChildFile ("m" + juce::String (i) + ".wav").create());
    const auto other = folder.getFile().getChildFile ("home/other.kvo");
    ASSERT_TRUE (controller->files().WriteSetup (other.getFullPathName(), false));
    ASSERT_TRUE (controller->files().ReadSetup (setupFile.getFullPathName()));
    controller->changeGroup (2, false);
    juce::MemoryBlock otherBefore;
    ASSERT_TRUE (other.loadFileAsData (otherBefore));

    CopyHeldAtDataSync held (true);
    auto& hold = *held.hold;
    EXPECT_TRUE (GroupPresetMenu::handle (2));
    ASSERT_TRUE (dispatchUntil ([&] { return hold.isHeld(); }, 10000)) << "the copy runs beside the message thread";
    ASSERT_TRUE (controller->files().ReadSetup (other.getFullPathName()));
    {
        // A change the user has not saved.
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        controller->setup->groups[0]->Video_Delay = 42;
    }
    hold.release();
    ASSERT_TRUE (dispatchUntil ([] { return ! DataCopyWindow::running(); }, 10000));
    EXPECT_FALSE (hold.ranOut.load());
    EXPECT_TRUE (host->page == nullptr) << "the panel was shown for the setup opened meanwhile";

    juce::MemoryBlock otherAfter;
    ASSERT_TRUE (other.loadFileAsData (otherAfter));
    EXPECT_TRUE (otherAfter == otherBefore) << "the setup opened meanwhile was saved unasked";
    EXPECT_EQ (controller->currentSetupPath, other.getFullPathName());
}

TEST_F (GroupPresets, DeleteAfterADeleteNeverReusesAName)
{
    startSaved (3);
    controller->changeGroup (1, false);
    EXPECT_TRUE (GroupPresetMenu::handle (5));   // Group_1 goes; Group_2 follows it
    ASSERT_TRUE (settleTasks());   // the Delete runs on the task thread
    EXPECT_EQ (names(), juce::StringArray ({ "Group_2", "Group_3" }));
    EXPECT_EQ (underLock ([&] { return controller->setup->Active_Group.load(); }), 1);
    host->page.reset();
    EXPECT_TRUE (GroupPresetMenu::handle (2));
    ASSERT_TRUE (dispatchUntil ([&] { return host->page != nullptr; }));
    EXPECT_EQ (names(), juce::StringArray ({ "Group_2", "Group_3", "Group_4" }));
}

TEST_F (GroupPresets, DeleteTheLastOfThreeMakesTheSecondActiveAndRemovesItsFolder)
{
    startSaved (3);
    controller->changeGroup (3, false);
    dataFolder ("Group_3").getChildFile ("cal.txt").create();
    GroupPresetMenu::handle (5);
    ASSERT_TRUE (dispatchUntil ([&] {
        std::lock_guard<std::mutex> g (controller->controllerMutex);   // the relink runs on the task thread
        return ! controller->setup->devices.empty()
               && controller->setup->devices[0]->model == controller->setup->groups[1]->models[0].get();
    }));
    EXPECT_EQ (underLock ([&] { return controller->setup->Active_Group.load(); }), 2);
    EXPECT_FALSE (dataFolder ("Group_3").exists());
    EXPECT_TRUE (dataFolder ("Group_2").getParentDirectory().isDirectory());
}

namespace
{
// A Delete's removal held at the first folder it opens; however the test
// ends, it is let go, its job window waited for, and the hook taken away.
struct HeldRemoval
{
    HeldRemoval() { FolderRemoval::onOpening ([this] (const std::string&) { removal.hold(); }); }
    ~HeldRemoval()
    {
        removal.release();
        GuiFixture::dispatchUntil ([] { return ! JobWindow::anyRunning(); }, 10000);
        FolderRemoval::onOpening (nullptr);
    }
    CopyHold removal;
};

// What a job window says, as the user reads it.
juce::String windowText (JobWindow& window)
{
    juce::StringArray texts;
    if (auto* content = window.contentComponent())
        for (auto* child : content->getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                texts.add (label->getText());
    return texts.joinIntoString ("\n");
}
} // namespace

// Delete, then Duplicate while the deleted group's folder is still being
// removed (the removal held on the disk): the duplicate takes the deleted
// group's default name and its own copy of the data, which the removal
// leaves whole; the removal takes the deleted group's folder only, and
// nothing of it stays under any name.
TEST_F (GroupPresets, ADuplicateTakingTheDeletedGroupsNameKeepsItsFolderWhileTheRemovalIsHeld)
{
    startSaved (2);
    controller->changeGroup (2, false);
    ASSERT_TRUE (dataFolder ("Group_2").createDirectory());
    ASSERT_TRUE (dataFolder ("Group_2").getChildFile ("deleted.txt").replaceWithText ("gone"));
    ASSERT_TRUE (dataFolder ("Group_1").createDirectory());
    ASSERT_TRUE (dataFolder ("Group_1").getChildFile ("kept.txt").replaceWithText ("kept"));
    HeldRemoval held;
    auto& removal = held.removal;

    GroupPresetMenu::handle (5);   // Delete: Group_2 goes, Group_1 is active
    ASSERT_TRUE (dispatchUntil ([&] { return removal.isHeld(); }, 10000)) << "the removal never came";
    EXPECT_EQ (names(), juce::StringArray ({ "Group_1" }));
    host->page.reset();
    EXPECT_TRUE (GroupPresetMenu::handle (2));   // Duplicate
    ASSERT_TRUE (dispatchUntil ([&] { return host->page != nullptr && ! DataCopyWindow::running(); }, 10000));
    ASSERT_TRUE (settleTasks());
    EXPECT_EQ (names(), juce::StringArray ({ "Group_1", "Group_2" }));
    EXPECT_EQ (dataFolder ("Group_2").getChildFile ("kept.txt").loadFileAsString(), "kept");

    removal.release();
    ASSERT_TRUE (dispatchUntil ([] { return ! JobWindow::anyRunning(); }, 10000));
    ASSERT_TRUE (settleTasks());
    EXPECT_FALSE (removal.ranOut.load());
    EXPECT_EQ (dataFolder ("Group_2").getChildFile ("kept.txt").loadFileAsString(), "kept")
        << "the new group's folder was removed under it";
    EXPECT_FALSE (dataFolder ("Group_2").getChildFile ("deleted.txt").exists());
    EXPECT_EQ (dataFolder ("Group_1").getChildFile ("kept.txt").loadFileAsString(), "kept");
    EXPECT_EQ (dataFolder ("Group_1").getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories),
               2) << "the deleted group's folder stayed under a name of its own";
    for (const auto& title : { "Data not copied", "Error" })
        for (const auto& shown : alerts.shown())
            EXPECT_NE (shown.title, title) << shown.message;
}

// A symbolic link in the deleted group's folder goes with it; the folder it
// points to, outside the setup, keeps everything it holds.
TEST_F (GroupPresets, DeleteLeavesWhatALinkInTheGroupsFolderPointsTo)
{
    startSaved (2);
    controller->changeGroup (2, false);
    const auto shared = folder.getFile().getChildFile ("home/shared");
    ASSERT_TRUE (shared.getChildFile ("recordings/take.wav").create());
    ASSERT_TRUE (dataFolder ("Group_2").getChildFile ("cal.txt").create());
    ASSERT_TRUE (shared.createSymbolicLink (dataFolder ("Group_2").getChildFile ("shared"), false));

    GroupPresetMenu::handle (5);
    // The group is taken out beside, then the save, then the removal.
    ASSERT_TRUE (dispatchUntil ([&] {
        return ! dataFolder ("Group_2").exists() && ! ControllerTasks::shared().busy() && ! JobWindow::anyRunning();
    }, 10000));
    EXPECT_EQ (names(), juce::StringArray ({ "Group_1" }));
    EXPECT_TRUE (shared.getChildFile ("recordings/take.wav").existsAsFile());
    EXPECT_FALSE (dataFolder ("Group_2").exists());
}

// A group's folder that can be deleted only in part (a subfolder the user
// may read but not write) leaves what it could not delete: the group is gone
// all the same, what stayed stays aside (never under the group's name, which
// a later group may take), and the log and the user learn which paths
// stayed. Run as an ordinary user would.
TEST_F (GroupPresets, DeleteTellsWhatStayedOfAGroupsFolder)
{
    TestLogger logged;
    startSaved (2);
    controller->changeGroup (2, false);
    const auto locked = dataFolder ("Group_2").getChildFile ("Locked");
    ASSERT_TRUE (dataFolder ("Group_2").getChildFile ("cal.txt").create());
    ASSERT_TRUE (locked.getChildFile ("take.wav").create());
    ASSERT_EQ (::chmod (locked.getFullPathName().toRawUTF8(), 0555), 0);
    juce::File aside;
    const auto unlock = [&] {
        for (const auto& f : dataFolder ("Group_2").getParentDirectory().findChildFiles (juce::File::findDirectories, false, "*"))
            if (f.getFileName().startsWith (".Group_2.de1e7ed0.tmp"))
                aside = f;
        ::chmod (locked.getFullPathName().toRawUTF8(), 0755);
        ::chmod (aside.getChildFile ("Locked").getFullPathName().toRawUTF8(), 0755);
    };
    {
        WithoutPermissionBypass asUser;
        if (! asUser.active())
        {
            unlock();
            GTEST_SKIP() << "the permission cannot be tested: the capabilities that write past it could not be dropped";
        }
        GroupPresetMenu::handle (5);
        // The group is taken out beside, then the save, then the removal, which tells what stayed.
        ASSERT_TRUE (dispatchUntil ([&] {
            return lastAlert().title == "Error" && ! ControllerTasks::shared().busy() && ! JobWindow::anyRunning();
        }, 10000));
    }
    unlock();

    EXPECT_EQ (underLock ([&] { return controller->setup->groups.size(); }), 1u);
    EXPECT_FALSE (dataFolder ("Group_2").exists()) << "what stayed went back under the group's name";
    ASSERT_TRUE (aside.isDirectory()) << "nothing stayed aside";
    EXPECT_FALSE (aside.getChildFile ("cal.txt").exists());
    EXPECT_TRUE (aside.getChildFile ("Locked/take.wav").existsAsFile());
    const auto stayed = aside.getChildFile ("Locked/take.wav").getFullPathName();
    EXPECT_EQ (lastAlert().title, "Error");
    EXPECT_EQ (lastAlert().message,
               "The group was deleted, but its data folder could not be deleted entirely. These stay:\n" + stayed);
    EXPECT_EQ (logged.count ("\tThe data folder of the deleted group " + aside.getFullPathName()
                             + " could not be removed entirely; these stay: " + stayed), 1);
}

TEST_F (GroupPresets, DeleteAnsweredNoOrOnTheLastGroupKeepsEverything)
{
    startSaved (1);
    alerts.answers = { Alerts::Answer::no };
    GroupPresetMenu::handle (5);
    EXPECT_EQ (underLock ([&] { return controller->setup->groups.size(); }), 1u);
    GroupPresetMenu::handle (5);
    ASSERT_TRUE (settleTasks());   // the group list is looked at on the task thread
    EXPECT_EQ (underLock ([&] { return controller->setup->groups.size(); }), 1u);
    EXPECT_EQ (lastAlert().message, "The last group cannot be deleted, there must be at least one group.");
}

// A group added (New) or duplicated, then Delete, asked one right after the
// other while a poll step holds the controller's lock, run in the order
// asked: the count of groups is read in the add's own turn, so the Delete
// (answered at once) finds the new group and takes it, and no refusal is
// told. Were the count read first and the add posted only from its
// follow-up, the Delete would run on the one group, be refused, and the add
// come after it.
TEST_F (GroupPresets, AnAddThenADeleteAskedWhileTheLockIsHeldRunInTheOrderAsked)
{
    // Each row starts, and should end, with the one group.
    const struct { const char* action; int item; } rows[] { { "New", 1 }, { "Duplicate", 2 } };
    startSaved (1);
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.action);
        ASSERT_TRUE (settleTasks());
        const auto before = alerts.shown().size();
        {
            HeldLock poll (controller->controllerMutex);
            EXPECT_TRUE (GroupPresetMenu::handle (row.item));
            EXPECT_TRUE (GroupPresetMenu::handle (5));   // Delete, answered Yes at once
            EXPECT_EQ (alerts.shown().size(), before + 1) << "only the Delete's question is asked meanwhile";
            ASSERT_TRUE (poll.release()) << "the menu's work waited for the poll step on the message thread";
        }
        ASSERT_TRUE (dispatchUntil ([] { return ! JobWindow::anyRunning() && ! ControllerTasks::shared().busy(); },
                                    10000));
        ASSERT_TRUE (settleTasks());
        ASSERT_TRUE (dispatchUntil ([] { return ! JobWindow::anyRunning(); }, 10000));
        EXPECT_EQ (names().joinIntoString (",").toStdString(), "Group_1") << "the group added, then taken out";
        for (size_t i = before + 1; i < alerts.shown().size(); ++i)
            ADD_FAILURE() << "told: " << alerts.shown()[i].message;
    }
}

// A Duplicate or a Delete held behind the task thread (its turn, the look
// at the folders, the save, on a disk that does not answer) shows its wait
// in the job window after the usual moment, and the work goes on once the
// thread is free.
TEST_F (GroupPresets, AHeldDuplicateOrDeleteShowsItsWaitInTheJobWindow)
{
    // The duplicate (Group_4, made active), then its delete.
    const struct { const char* title; int item; juce::StringArray after; } rows[] {
        { "Duplicate", 2, { "Group_1", "Group_2", "Group_3", "Group_4" } },
        { "Delete", 5, { "Group_1", "Group_2", "Group_3" } },
    };
    startSaved (3);
    controller->changeGroup (2, false);
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.title);
        const auto before = names();
        host->page.reset();
        CopyHold tasks;
        ControllerTasks::shared().post ([&tasks] { tasks.hold(); });
        ASSERT_TRUE (dispatchUntil ([&] { return tasks.isHeld(); }, 10000));

        EXPECT_TRUE (GroupPresetMenu::handle (row.item));
        ASSERT_TRUE (dispatchUntil ([] { return JobWindow::latest() != nullptr; }, 10000)) << "nothing shows the wait";
        EXPECT_EQ (JobWindow::latest()->title(), row.title);
        EXPECT_TRUE (windowText (*JobWindow::latest()).contains ("This folder does not answer.")) << windowText (*JobWindow::latest());
        EXPECT_EQ (names(), before);

        tasks.release();
        ASSERT_TRUE (dispatchUntil ([&] {
            return host->page != nullptr && ! JobWindow::anyRunning() && ! ControllerTasks::shared().busy();
        }, 10000)) << "the work never went on";
        EXPECT_FALSE (tasks.ranOut.load());
        EXPECT_EQ (names(), row.after);
        EXPECT_EQ (setupFile.loadFileAsString().contains ("Group_4"), row.item == 2);
    }
}

// A held Duplicate or Delete can be cancelled while it waits for its turn:
// nothing of it happens (no group, no folder moved, the file as it was),
// also once the thread is free. Once it has begun (its turn came, the
// change waits for the controller's lock) Cancel is no longer offered, a
// Cancel then is refused, the window says why, and the change goes on
// whole. The wait offered no Cancel at all.
TEST_F (GroupPresets, AHeldDuplicateOrDeleteCanBeCancelledUntilItBegins)
{
    struct Row
    {
        const char* title;
        int item;
        bool begun;   // Cancel pressed once the change has begun
        juce::StringArray after;
    };
    const Row rows[] {
        { "Duplicate", 2, false, { "Group_1", "Group_2", "Group_3" } },
        { "Delete", 5, false, { "Group_1", "Group_2", "Group_3" } },
        { "Duplicate", 2, true, { "Group_1", "Group_2", "Group_3", "Group_4" } },
        { "Delete", 5, true, { "Group_1", "Group_2" } },
    };
    startSaved (3);
    controller->changeGroup (2, false);
    dataFolder ("Group_3").createDirectory();
    ASSERT_TRUE (dataFolder ("Group_3").getChildFile ("m0.wav").replaceWithText ("measurement"));
    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.title) + (row.begun ? " once begun" : " before it began"));
        ASSERT_TRUE (settleTasks());
        ASSERT_TRUE (controller->files().WriteSetup (setupFile.getFullPathName(), false));
        const auto bytes = setupFile.loadFileAsString();
        const auto told = alerts.shown().size();
        host->page.reset();
        CopyHold tasks;
        ControllerTasks::shared().post ([&tasks] { tasks.hold(); });
        ASSERT_TRUE (dispatchUntil ([&] { return tasks.isHeld(); }, 10000));
        std::optional<HeldLock> lock;

        EXPECT_TRUE (GroupPresetMenu::handle (row.item));
        ASSERT_TRUE (dispatchUntil ([] { return JobWindow::latest() != nullptr; }, 10000)) << "nothing shows the wait";
        juce::WeakReference<JobWindow> window = JobWindow::latest();
        EXPECT_EQ (window->title(), row.title);
        EXPECT_TRUE (window->cancelOffered()) << "a wait that can stop whole offers no Cancel";
        if (row.begun)
        {
            // Its turn comes; the change then waits for the controller's lock.
            lock.emplace (controller->controllerMutex);
            tasks.release();
            ASSERT_TRUE (dispatchUntil ([&] { return window == nullptr || ! window->cancelOffered(); }, 10000))
                << "Cancel still offered once the change began";
            ASSERT_NE (window.get(), nullptr);
            window->cancel();
            EXPECT_FALSE (window->stopRequested()) << "a Cancel taken after the change began";
            ASSERT_TRUE (dispatchUntil ([&] {
                return window == nullptr || windowText (*window).contains ("The change has begun");
            }, 10000));
            ASSERT_NE (window.get(), nullptr);
            EXPECT_TRUE (windowText (*window).contains ("The change has begun")) << windowText (*window);
            EXPECT_TRUE (lock->release());
        }
        else
        {
            window->cancel();
            ASSERT_TRUE (dispatchUntil ([&] { return window == nullptr; }, 10000))
                << "the window stayed after its Cancel while the thread was held";
            tasks.release();
        }
        ASSERT_TRUE (dispatchUntil ([&] { return ! JobWindow::anyRunning() && ! ControllerTasks::shared().busy(); },
                                    10000));
        ASSERT_TRUE (settleTasks());
        ASSERT_TRUE (dispatchUntil ([] { return ! JobWindow::anyRunning(); }, 10000));
        EXPECT_FALSE (tasks.ranOut.load());
        EXPECT_EQ (names(), row.after);
        if (! row.begun)
        {
            EXPECT_EQ (setupFile.loadFileAsString(), bytes) << "the setup's file changed";
            EXPECT_TRUE (dataFolder ("Group_3").getChildFile ("m0.wav").existsAsFile()) << "the group's data moved";
        }
        // The Delete's own question aside, nothing is told.
        for (size_t i = told + (row.item == 5 ? 1 : 0); i < alerts.shown().size(); ++i)
            ADD_FAILURE() << "told: " << alerts.shown()[i].message;
        // Back to three groups, Group_3 active, for the next row.
        if (names().size() == 4)
        {
            GroupPresetMenu::handle (5);
            ASSERT_TRUE (dispatchUntil ([&] { return ! JobWindow::anyRunning() && ! ControllerTasks::shared().busy(); },
                                        10000));
            ASSERT_TRUE (settleTasks());
            ASSERT_EQ (names().size(), 3);
        }
    }
}

TEST_F (GroupPresets, TenGroupsAreTheLimit)
{
    startSaved (10);
    const auto before = alerts.shown().size();
    GroupPresetMenu::handle (1);
    GroupPresetMenu::handle (2);
    // Both are worked out on the task thread, in order; each refusal is told.
    ASSERT_TRUE (dispatchUntil ([&] { return alerts.shown().size() >= before + 2; })) << "a refusal was not told";
    ASSERT_TRUE (settleTasks());
    EXPECT_EQ (underLock ([&] { return controller->setup->groups.size(); }), 10u);
    EXPECT_EQ (lastAlert().title, "Info");
    EXPECT_EQ (lastAlert().message, "No more group presets allowed.");
    EXPECT_EQ (host->page, nullptr);
}

TEST_F (GroupPresets, AGroupFolderNameFromAFileDeletesNothingOutside)
{
    startSaved (2);
    auto outside = folder.getFile().getChildFile ("home/keep.txt");
    outside.create();
    dataFolder ("Group_1").createDirectory();
    for (auto name : { "..", "../..", "../_room", "a/../..", "" })
        EXPECT_FALSE (GroupPresetList::deleteDataFolder (setupFile.getFullPathName(), name)) << name;
    EXPECT_TRUE (outside.existsAsFile());
    EXPECT_TRUE (dataFolder ("Group_1").isDirectory());
    EXPECT_FALSE (GroupPresetList::deleteDataFolder ("", "Group_1"));
    EXPECT_TRUE (GroupPresetList::deleteDataFolder (setupFile.getFullPathName(), "Group_1"));
    EXPECT_FALSE (dataFolder ("Group_1").exists());
}

TEST_F (GroupPresets, PresetLevelsTakeTheMasterLevel)
{
    startSaved (1);
    controller->level().set (-22.5f, false);
    GroupPresetMenu::handle (12);
    GroupPresetMenu::handle (13);
    ASSERT_TRUE (settleTasks());   // stored on the task thread
    EXPECT_FLOAT_EQ (controller->setup->activeGroup()->VolumePreset1, -22.5f);
    EXPECT_FLOAT_EQ (controller->setup->activeGroup()->VolumePreset2, -22.5f);
}

// "Set Current Level to Preset" takes the copy a press reads again as it
// writes the preset: a press while a poll step holds the controller's lock
// next plays the preset set, not the one before it.
TEST_F (GroupPresets, APresetSetFromTheMenuIsTheOneAPressPlaysWhileAPollStepHoldsTheLock)
{
    startSaved (1);
    ASSERT_EQ (host->mainPanel(), nullptr) << "no panel whose follow-up would read the presets again";
    ASSERT_TRUE (settleTasks());
    const auto presetTwo = [&] {
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        return controller->setup->activeGroup()->VolumePreset2;
    };
    ASSERT_NE (presetTwo(), -24.0f);
    controller->level().set (-24.0f, false);
    {
        // A poll step holds the lock from before the menu's store, which
        // waits for it on the task thread; the key is pressed meanwhile.
        HeldLock poll (controller->controllerMutex);
        GroupPresetMenu::handle (13);
        controller->level().set (-40.0f, false);
        EXPECT_TRUE (AppCommands::performControl (4, controller.get()));   // the key of preset 2
        EXPECT_EQ (MASTER_LEVEL_POSITION.load(), -40.0f) << "the press waits for its turn, after the store";
        ASSERT_TRUE (poll.release()) << "the store and the press waited for the poll step";
    }
    ASSERT_TRUE (settleTasks());
    EXPECT_EQ (MASTER_LEVEL_POSITION.load(), -24.0f) << "the level just set as preset 2";
    EXPECT_EQ (network.lastMasterGain(), vrkVNetEngine::levelToGain (-24.0f)) << "what the units play";
    EXPECT_FLOAT_EQ (presetTwo(), -24.0f);
}

TEST_F (GroupPresets, ToneProfileWarningNeedsAProfileAndFlatShelves)
{
    GroupModel g;
    g.Group_RoomProfile = 2;
    g.Group_LP_Shelve.gain = 0.0;
    g.Group_HP_Shelve.gain = 0.0;
    EXPECT_TRUE (GroupPresetMenu::toneProfileNeedsWarning (g));
    g.Group_HP_Shelve.gain = -1.5;
    EXPECT_FALSE (GroupPresetMenu::toneProfileNeedsWarning (g));
    g.Group_HP_Shelve.gain = 0.0;
    g.Group_RoomProfile = 0;
    EXPECT_FALSE (GroupPresetMenu::toneProfileNeedsWarning (g));
}

TEST_F (GroupPresets, EditPageSendsTheGlobalCrossoverOnceOpenedAndNothingInIndividualMode)
{
    network.addUnit (0x100001, "6240A");
    network.addUnit (0x200001, "6251B");
    network.addUnit (0x300001, "3270A");   // the subwoofer receives the crossover
    startRoom();
    controller->setup->activeGroup()->Group_Crossover = 85;
    controller->setup->activeGroup()->Group_Crossover_GlobalMode = true;
    network.clearLog();

    GroupPresetMenu::handle (3);
    auto& page = editPage();
    EXPECT_EQ (page.crossoverSelector.getText(), "85Hz");
    EXPECT_FALSE (page.individualNote.isVisible());
    dispatch (100);   // the mode selector's handler runs after construction
    waitForSends (page);
    EXPECT_EQ (sim::stateOr (network.snapshot (0x300001), "crossover", -1), 85.0);

    page.crossoverSelector.setSelectedItemIndex (0, juce::sendNotificationSync);   // full band
    waitForSends (page);
    EXPECT_EQ (underLock ([&] { return controller->setup->activeGroup()->Group_Crossover; }), 1);

    network.clearLog();
    page.modeSelector.setSelectedId (2, juce::sendNotificationSync);   // individual: stored, nothing sent
    waitForSends (page);
    EXPECT_FALSE (underLock ([&] { return controller->setup->activeGroup()->Group_Crossover_GlobalMode; }));
    EXPECT_EQ (underLock ([&] { return controller->setup->activeGroup()->Group_Crossover; }), 1);
    EXPECT_TRUE (page.individualNote.isVisible());
    EXPECT_TRUE (network.sentFrames (network.snapshot (0x300001).address, 0x10).empty());
}

TEST_F (GroupPresets, EditPageSlidersReachEveryUnit)
{
    network.addUnit (0x100001, "6240A");
    network.addUnit (0x100002, "6240A");
    startRoom();
    GroupPresetMenu::handle (3);
    auto& page = editPage();
    page.delaySlider.setValue (3.0, juce::sendNotificationSync);
    page.sensitivitySlider.setValue (-6.0, juce::sendNotificationSync);
    waitForSends (page);
    auto& g = *controller->setup->activeGroup();
    EXPECT_EQ (g.Video_Delay, 3);
    EXPECT_FLOAT_EQ (g.Group_Sensitivity, -6.0f);
    for (auto& m : g.models)
        EXPECT_FLOAT_EQ (m->groupSensitivity, -6.0f);
    for (uint32_t id : { 0x100001u, 0x100002u })
        EXPECT_NEAR (sim::stateOr (network.snapshot (id), "delay.ms", -1), 3.0, 0.05);
}

// The controller thread writes the group under its lock (an opened setup's
// push sets every model's delay, a page's change its crossover): a group page
// built while it holds the lock shows the group as the write left it, every
// field of it, never a part read before the write.
TEST_F (GroupPresets, AGroupPageBuiltWhileTheLockIsHeldShowsTheGroupAsWrittenUnderIt)
{
    network.addUnit (0x100001, "6240A");
    network.addUnit (0x100002, "3270A");
    startRoom();
    std::promise<void> holding;
    std::thread writer ([&] {
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        holding.set_value();
        std::this_thread::sleep_for (std::chrono::seconds (1));   // the page is being built meanwhile
        auto& group = *controller->setup->activeGroup();
        group.Video_Delay = 7;
        group.Group_Sensitivity = -12.5f;
        group.Group_Crossover = 80;
        group.Group_Crossover_GlobalMode = true;
        group.Group_Name = "Written";
    });
    const bool held = holding.get_future().wait_for (std::chrono::seconds (10)) == std::future_status::ready;
    if (held)
        host->showPage (new EditGroupComponent());
    writer.join();
    ASSERT_TRUE (held) << "the writer never had the lock";
    auto& page = editPage();   // read once the writer let the lock go
    EXPECT_EQ (page.delaySlider.getValue(), 7.0);
    EXPECT_EQ (page.sensitivitySlider.getValue(), -12.5);
    EXPECT_EQ (page.crossoverSelector.getText(), "80Hz");
    EXPECT_TRUE (page.crossoverSelector.isVisible());
    EXPECT_EQ (page.nameEditor.getText(), "Written");
}

TEST_F (GroupPresets, SummaryTextDoesNotDependOnTheLocale)
{
    startSaved (1);
    auto& s = *controller->setup;
    auto& g = *s.activeGroup();
    {
        // The stamp among them: its writers take the copy the buttons read again.
        MainController::PresetsWrite w (*controller);
        s.RoomLenght = 3.0;
        s.RoomWidth = 2.0;
        s.RoomHeight = 2.5;
        g.Group_Crossover = 85;
        g.Group_Crossover_GlobalMode = true;
        g.Group_RoomProfile = 7;
        g.Group_Sensitivity = -3.25f;
        g.Group_Calibrated = "NOT CALIBRATED!";
        g.Calibration_Description = "";
    }

    const char* previous = std::setlocale (LC_ALL, nullptr);
    const std::string keep = previous != nullptr ? previous : "C";
    std::setlocale (LC_ALL, "de_DE.UTF-8");
    const auto text = GroupPresetInfo::summaryText (s, g, "room.kvo", controller->getDevices());
    std::setlocale (LC_ALL, keep.c_str());

    EXPECT_TRUE (text.contains ("Room Dimensions (L x W x H): 3.00 m x 2.00 m x 2.50 m  (9.8 ft x 6.6 ft x 8.2 ft)\n"));
    EXPECT_TRUE (text.contains ("Room Volume: 15.0 m3 (529.7 ft3)\n\n"));
    EXPECT_TRUE (text.contains ("Calibrated: No\n"));
    EXPECT_TRUE (text.contains ("Bass Management: Global, 85Hz\n"));
    EXPECT_TRUE (text.contains ("Tone Contour Shaper: None\n"));
    EXPECT_TRUE (text.contains ("Group Sensitivity: -3.2dB\n") || text.contains ("Group Sensitivity: -3.3dB\n"));
    EXPECT_TRUE (text.contains ("Extended Phase Linearity: ON\n"));   // the 6251B is in the group
    EXPECT_TRUE (text.endsWith ("Description: \n"));
}

TEST_F (GroupPresets, SummaryDescriptionStaysWithItsGroupAcrossAGroupChange)
{
    startSaved (2);
    controller->changeGroup (1, false);
    GroupPresetInfo info;
    info.editSaveButton.triggerClick();
    // The editor opens once the summary has read the group (a push may hold
    // the controller's lock for a while).
    ASSERT_TRUE (dispatchUntil ([&] { return info.descriptionEditor.isVisible(); }));
    info.descriptionEditor.setText ("Mic at the desk");
    controller->changeGroup (2, false);   // by MIDI or the knob meanwhile
    info.editSaveButton.triggerClick();
    // Back to viewing once the write beside has ended.
    ASSERT_TRUE (dispatchUntil ([&] { return ! info.descriptionEditor.isVisible(); }, kHangLimitMs));
    EXPECT_EQ (underLock ([&] { return controller->setup->groups[0]->Calibration_Description; }), "Mic at the desk");
    EXPECT_NE (underLock ([&] { return controller->setup->groups[1]->Calibration_Description; }), "Mic at the desk");
    EXPECT_TRUE (setupFile.loadFileAsString().contains ("Mic at the desk"));
    EXPECT_FALSE (info.descriptionEditor.isVisible());
}

// The summary open while the group in effect changes (MIDI, the knob, a
// push that ended) shows the group in effect, not the one it was built for;
// another setup's group as well.
TEST_F (GroupPresets, TheSummaryFollowsTheGroupInEffectAndAnotherSetup)
{
    startSaved (2);
    controller->changeGroup (1, false);
    GroupPresetInfo info;
    const auto showsGroup = [&info] (const juce::String& name) {
        return dispatchUntil ([&] { return info.summaryEditor.getText().contains ("Group Name: " + name + "\n"); });
    };
    ASSERT_TRUE (showsGroup ("Group_1"));
    controller->changeGroupBeside (2, false, true);
    EXPECT_TRUE (showsGroup ("Group_2")) << info.summaryEditor.getText();

    const auto other = folder.getFile().getChildFile ("home/other.kvo");
    {
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        controller->setup->activeGroup()->Group_Name = "Far room";
    }
    ASSERT_TRUE (controller->files().WriteSetup (other.getFullPathName(), false));
    ASSERT_TRUE (controller->files().ReadSetup (setupFile.getFullPathName()));
    ASSERT_TRUE (controller->files().ReadSetup (other.getFullPathName()));
    EXPECT_TRUE (dispatchUntil ([&] { return info.summaryEditor.getText().startsWith ("Setup Name: other.kvo\n"); }))
        << info.summaryEditor.getText();
    EXPECT_TRUE (showsGroup ("Far room")) << info.summaryEditor.getText();
}

// A group change heard while a measurement holds the controller's lock never
// holds the message thread: the summary keeps what it showed and shows the
// group as it is once the lock is free.
TEST_F (GroupPresets, TheSummaryNeverWaitsForTheLockAndReadsTheGroupOnceItIsFree)
{
    startSaved (2);
    controller->changeGroup (1, false);
    GroupPresetInfo info;
    const auto shows = [&info] (const juce::String& name) {
        return info.summaryEditor.getText().contains ("Group Name: " + name + "\n");
    };
    ASSERT_TRUE (dispatchUntil ([&] { return shows ("Group_1"); }));
    Heartbeat beat;
    {
        HeldLock measurement (controller->controllerMutex);
        // Renamed while the lock is held, as the holder would (it lets go after this).
        controller->setup->activeGroup()->Group_Name = "Held";
        controller->groupBroadcaster.sendChangeMessage();
        const int before = beat.beats;
        ASSERT_TRUE (dispatchUntil ([&] { return beat.beats >= before + 20; }));
        EXPECT_TRUE (shows ("Group_1")) << "kept while the lock is held";
        EXPECT_TRUE (measurement.release()) << "the message thread waited for the lock";
    }
    EXPECT_LT (beat.longest, kStandStillBesideAHeldLockMs) << "the message thread stood still for that long (ms)";
    EXPECT_TRUE (dispatchUntil ([&] { return shows ("Held"); })) << info.summaryEditor.getText();
}

// A description pasted at megabytes made a setup file the program could not
// open again: the editor takes as many characters as the TuneFit page's. A
// longer one read from an older file is shown and kept whole.
TEST_F (GroupPresets, TheDescriptionEditorTakesAThousandCharactersAndKeepsALongerOneWhole)
{
    startSaved (1);
    GroupPresetInfo info;
    // Edit or Save, and the editor shown or hidden by it.
    const auto click = [&info] (bool editing) {
        info.editSaveButton.triggerClick();
        return dispatchUntil ([&] { return info.descriptionEditor.isVisible() == editing; }, kHangLimitMs);
    };
    ASSERT_TRUE (click (true));
    info.descriptionEditor.selectAll();   // a paste over what is there
    info.descriptionEditor.insertTextAtCaret (juce::String::repeatedString ("x", 1200));
    EXPECT_EQ (info.descriptionEditor.getTotalNumChars(), GroupModel::kMaxDescriptionLength);
    ASSERT_TRUE (click (false));
    EXPECT_EQ (underLock ([&] { return controller->setup->groups[0]->Calibration_Description; }), juce::String::repeatedString ("x", 1000));

    const auto older = juce::String::repeatedString ("y", 1500);
    {
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        controller->setup->groups[0]->Calibration_Description = older;
    }
    ASSERT_TRUE (click (true));
    EXPECT_EQ (info.descriptionEditor.getText(), older);
    ASSERT_TRUE (click (false));
    EXPECT_EQ (underLock ([&] { return controller->setup->groups[0]->Calibration_Description; }), older);
}

TEST_F (GroupPresets, AddMakesANewActiveGroupAndOpensItsPage)
{
    startSaved (2);
    EXPECT_TRUE (GroupPresetMenu::handle (1));
    ASSERT_TRUE (dispatchUntil ([&] { return host->page != nullptr; }));
    EXPECT_EQ (underLock ([&] { return controller->setup->groups.size(); }), 3u);
    EXPECT_EQ (underLock ([&] { return controller->setup->Active_Group.load(); }), 3);
    EXPECT_EQ (editPage().nameEditor.getText(), "Group_3");
    EXPECT_EQ (editPage().getComponentID(), "EditGroup");
}

// Confirm with a save that fails: the alert, and the page, the new group and
// the setup's file stay as they were (nothing is read back from the file).
TEST_F (GroupPresets, AFailedSaveAtConfirmKeepsThePageAndTheNewGroup)
{
    startSaved (2);
    const auto file = folder.getFile().getChildFile ("home/gone/room.kvo");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (controller->files().WriteSetup (file.getFullPathName(), false));
    EXPECT_TRUE (GroupPresetMenu::handle (1));
    ASSERT_TRUE (dispatchUntil ([&] { return host->page != nullptr; }));
    ASSERT_TRUE (file.getParentDirectory().deleteRecursively());
    auto* page = &editPage();

    page->confirmButton.triggerClick();
    ASSERT_TRUE (dispatchUntil ([&] { return lastAlert().title == "Setup not saved"; }, 20000));   // generous: slow under the race checker
    dispatch (50);
    EXPECT_EQ (host->page.get(), page);
    EXPECT_EQ (host->mainPageLoads, 0);
    EXPECT_EQ (underLock ([&] { return controller->setup->groups.size(); }), 3u);
    EXPECT_EQ (controller->currentSetupPath, file.getFullPathName());
}

// Add, Duplicate or Delete chosen while the task thread is still busy (an
// open's file read, say) belongs to the setup the menu was used on: the
// setup opened before the group's work runs keeps its groups, and no page
// opens for it.
TEST_F (GroupPresets, GroupWorkQueuedBehindAnOpenLeavesTheOpenedSetupAlone)
{
    struct Row
    {
        const char* name;
        int item;
        const char* line;   // empty: the line is not checked
    };
    const Row rows[] {
        { "Add", 1, "Adding a group was not applied: another setup was opened since it was asked for." },
        { "Duplicate", 2, "" },
        { "Delete", 5, "A group was not deleted: another setup was opened since it was asked for." },
    };
    startSaved (2);
    TestLogger testLog;
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        ASSERT_TRUE (settleTasks());
        const int before = juce::String (r.line).isEmpty() ? 0 : testLog.count (r.line);
        std::promise<void> release;
        ControllerTasks::shared().post ([held = release.get_future().share()] { held.wait(); });
        EXPECT_TRUE (GroupPresetMenu::handle (r.item));
        ASSERT_TRUE (deliverPosted());   // the question's answer, however it comes
        const bool opened = controller->files().ReadSetup (setupFile.getFullPathName());
        release.set_value();
        ASSERT_TRUE (opened);
        ASSERT_TRUE (settleTasks());
        dispatch (50);

        EXPECT_EQ (names(), juce::StringArray ({ "Group_1", "Group_2" }));
        EXPECT_EQ (host->page, nullptr);
        if (juce::String (r.line).isNotEmpty())
        {
            EXPECT_EQ (testLog.count (r.line), before + 1);
        }
    }
}

// A group page whose read waits (a poll step holds the controller's lock)
// while another setup is opened: the page was for the group of the setup
// that went, so the main panel on the setup in place follows it; the last
// file is not read again (that would undo the open).
TEST_F (GroupPresets, AGroupPageWhoseSetupWentBeforeItsReadGivesWayToTheMainPanel)
{
    startSaved (2);
    TestLogger testLog;
    std::promise<void> release;
    ControllerTasks::shared().post ([held = release.get_future().share()] { held.wait(); });
    {
        HeldLock poll (controller->controllerMutex);
        EXPECT_TRUE (GroupPresetMenu::handle (3));   // Edit: the page's read is queued beside
        ASSERT_TRUE (poll.release());
    }
    ASSERT_NE (dynamic_cast<EditGroupComponent*> (host->page.get()), nullptr);
    const bool opened = controller->files().ReadSetup (setupFile.getFullPathName());
    release.set_value();
    ASSERT_TRUE (opened);
    ASSERT_TRUE (settleTasks());
    ASSERT_TRUE (dispatchUntil ([&] { return host->mainPanel() != nullptr; }, 10000)) << "the page stayed";
    EXPECT_EQ (host->mainPageLoads, 0) << "the last file was read again";
    EXPECT_EQ (testLog.count ("The group page's setup was replaced before the page could read it: the main panel follows."), 1);
}

// The description's Save stores it in the group, then writes the setup's
// file. A setup opened between the two is not the one the description went
// into: its file is left as it is.
TEST_F (GroupPresets, ADescriptionsSaveNeverWritesTheFileOfASetupOpenedSince)
{
    startSaved (1);
    const auto other = folder.getFile().getChildFile ("home/other.kvo");
    ASSERT_TRUE (controller->files().WriteSetup (other.getFullPathName(), false));
    // A blank line at its end, which a write of the setup would not keep.
    ASSERT_TRUE (other.appendText ("\n"));
    juce::MemoryBlock otherBefore;
    ASSERT_TRUE (other.loadFileAsData (otherBefore));
    ASSERT_TRUE (controller->files().ReadSetup (setupFile.getFullPathName()));
    ASSERT_TRUE (settleTasks());

    TestLogger testLog;
    GroupPresetInfo info;
    info.editSaveButton.triggerClick();
    ASSERT_TRUE (dispatchUntil ([&] { return info.descriptionEditor.isVisible(); }));
    info.descriptionEditor.setText ("Near field", false);

    // The store is held on the task thread until the click has been taken;
    // then the test waits, without delivering messages, until it has run:
    // its follow-up (the file's write) waits in the queue.
    auto& tasks = ControllerTasks::shared();
    std::promise<void> release;
    tasks.post ([held = release.get_future().share()] { held.wait(); });
    const auto ended = tasks.finished();
    info.editSaveButton.triggerClick();
    ASSERT_TRUE (deliverPosted());
    release.set_value();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (kHangLimitMs);
    while (tasks.finished() < ended + 2 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    ASSERT_GE (tasks.finished(), ended + 2) << "the description was never stored";
    ASSERT_TRUE (controller->files().ReadSetup (other.getFullPathName()));
    ASSERT_TRUE (settleTasks());
    dispatch (50);

    juce::MemoryBlock otherAfter;
    ASSERT_TRUE (other.loadFileAsData (otherAfter));
    EXPECT_TRUE (otherAfter == otherBefore) << "the setup opened since was written by the description's Save";
    EXPECT_EQ (testLog.count ("The group's description was not written to a file: another setup was opened meanwhile"), 1);
}

namespace
{
// The folders in a setup's data folder, by raw name.
std::vector<std::string> namesIn (const juce::File& data)
{
    std::vector<std::string> names;
    for (const auto& e : FolderListing::of (FolderListing::pathOf (data)).entries)
        names.push_back (e.raw);
    std::sort (names.begin(), names.end());
    return names;
}

// What a run ended by a kill between a Delete's set-aside and its save
// leaves: the group's folder set aside and its note, made in a child that
// ends without any of its end steps (its note's lock goes with it).
std::string setAsideByAKilledRun (const juce::File& setupFile, const juce::String& group)
{
    auto shared = (char*) ::mmap (nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    EXPECT_NE (shared, MAP_FAILED);
    if (shared == MAP_FAILED)
        return {};
    shared[0] = '\0';
    const pid_t child = ::fork();
    if (child == 0)
    {
        const auto aside = GroupFolderAside::setAside (setupFile.getFullPathName(), group);
        std::strncpy (shared, aside.c_str(), 4095);
        std::_Exit (0);
    }
    int status = 0;
    EXPECT_EQ (::waitpid (child, &status, 0), child);
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);
    const std::string aside (shared);
    ::munmap (shared, 4096);
    return aside;
}
} // namespace

// What a kill leaves between a Delete's set-aside and the setup's save (or
// between the save and the removal): the group's folder under a hidden name,
// noted in the program's journal. The next open of the setup, through File >
// Open's path, puts it back while the file still names the group, removes it
// once the file names it no more, and leaves it where the group's name is
// taken again. A folder whose removal began after the save is never put
// back (a later group of that name has a folder of its own): the next start
// or Delete removes it. Every folder merely named like one set aside, with
// no note of the program's, and every link, stays untouched.
TEST_F (GroupPresets, AGroupsFolderAKillLeftAsideIsPutBackOrRemovedWhenItsSetupOpens)
{
    enum class Made
    {
        killBeforeSave,    // a Delete's set-aside in a run killed before its save
        stoppedAfterSave,  // a Delete's removal stopped after its save
        byHand             // a folder of that name, no note
    };
    struct Row
    {
        const char* name;
        Made made;
        std::string hidden;      // the folder's name by hand; the group whose folder a Delete set aside
        const char* group;       // the second group's name in the file
        bool groupFolder;        // the group's own folder stands too
        bool link;               // the hidden name is a link to a folder elsewhere
        const char* after;       // where the measurement is then, in the data folder: "" gone, "aside" stays aside
        const char* line;        // part of the log line ("" none)
    };
    const std::string mark = ".de1e7ed0.tmp0123abcd";
    const Row rows[] {
        { "named", Made::killBeforeSave, "Stage", "Stage", false, false, "Stage", "set aside was put back" },
        { "no longer named", Made::killBeforeSave, "Gone", "Stage", false, false, "", "left behind was removed" },
        { "named, its name taken", Made::killBeforeSave, "Stage", "Stage", true, false, "aside",
          "set aside stays, its name is taken" },
        { "saved, its name named again", Made::stoppedAfterSave, "Stage", "Stage", false, false, "aside", "" },
        { "a name of the form, no note", Made::byHand, ".Gone" + mark, "Stage", false, false, "aside", "" },
        { "a long name of the form, no note", Made::byHand, "." + std::string (191, 'a') + mark, "Stage", false, false,
          "aside", "" },
        { "a link", Made::byHand, ".Gone" + mark, "Stage", false, true, "aside", "" },
        { "no mark", Made::byHand, ".Gone.tmp0123abcd", "Stage", false, false, "aside", "" },
        { "another mark", Made::byHand, ".Gone.de1e7ed1.tmp0123abcd", "Stage", false, false, "aside", "" },
        { "no group's name", Made::byHand, "." + mark, "Stage", false, false, "aside", "" },
    };
    startSaved (2);
    const auto data = setupFile.getSiblingFile ("_room");
    const auto elsewhere = folder.getFile().getChildFile ("home/elsewhere");
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        ASSERT_TRUE (FolderRemoval::removeAll (data));
        ASSERT_TRUE (FolderRemoval::removeAll (elsewhere));
        underLock ([&] { return controller->setup->groups[1]->Group_Name = r.group; });
        ASSERT_TRUE (controller->files().WriteSetup (setupFile.getFullPathName(), false));
        juce::File hidden;
        if (r.made == Made::byHand)
        {
            hidden = FolderListing::childFile (data, r.hidden);
            if (r.link)
            {
                ASSERT_TRUE (elsewhere.getChildFile ("m.wav").create());
                ASSERT_TRUE (data.createDirectory());
                ASSERT_TRUE (elsewhere.createSymbolicLink (hidden, false));
            }
            else
            {
                ASSERT_TRUE (hidden.getChildFile ("m.wav").create());
            }
        }
        else
        {
            ASSERT_TRUE (data.getChildFile (r.hidden).getChildFile ("m.wav").create());
            std::string aside;
            if (r.made == Made::killBeforeSave)
                aside = setAsideByAKilledRun (setupFile, r.hidden);
            else
            {
                aside = GroupFolderAside::setAside (setupFile.getFullPathName(), r.hidden);
                EXPECT_FALSE (GroupFolderAside::remove (aside, nullptr, [] { return true; }));
            }
            ASSERT_FALSE (aside.empty());
            hidden = juce::File (aside);
        }
        if (r.groupFolder)
        {
            ASSERT_TRUE (data.getChildFile (r.group).getChildFile ("other.wav").create());
        }

        TestLogger logged;
        bool opened = false;
        SetupOpening::open (*controller, setupFile.getFullPathName(),
                            [&] (const MainController::SetupOpen&, bool loaded) { opened = loaded; });
        ASSERT_TRUE (dispatchUntil ([&] { return opened; }, 10000)) << "the setup never opened";
        ASSERT_TRUE (settleTasks());

        const juce::String after (r.after);
        if (after == "aside")
        {
            EXPECT_TRUE (hidden.getChildFile ("m.wav").existsAsFile()) << "the folder set aside was taken";
        }
        else
        {
            EXPECT_FALSE (hidden.exists() || hidden.isSymbolicLink()) << "the folder set aside stayed";
            if (after.isNotEmpty())
            {
                EXPECT_TRUE (data.getChildFile (after).getChildFile ("m.wav").existsAsFile())
                    << "the measurement is not where it belongs";
            }
        }
        if (r.made == Made::stoppedAfterSave)
        {
            EXPECT_FALSE (data.getChildFile (r.group).exists()) << "a folder whose group's going was written came back";
        }
        if (r.link)
        {
            EXPECT_TRUE (elsewhere.getChildFile ("m.wav").existsAsFile());
        }
        if (r.groupFolder)
        {
            EXPECT_TRUE (data.getChildFile (r.group).getChildFile ("other.wav").existsAsFile());
        }
        if (juce::String (r.line).isNotEmpty())
        {
            EXPECT_EQ (logged.countContaining (juce::String (r.line) + ": " + data.getFullPathName() + "/"), 1);
        }
        else
        {
            EXPECT_EQ (logged.countContaining ("set aside"), 0);
            EXPECT_EQ (logged.countContaining ("left behind"), 0);
        }
        // What a row left aside does not meet the next.
        GroupFolderAside::clearLeftBehind();
    }
}

// A setup opened while a Delete's removal of its group's folder runs (held on
// the disk) leaves the folder set aside to that removal: the open neither
// waits for it nor takes the folder from under it, and the removal ends
// whole, with no word of anything that stayed.
TEST_F (GroupPresets, ASetupOpenedWhileADeletesRemovalRunsLeavesTheFolderToIt)
{
    startSaved (2);
    controller->changeGroup (2, false);
    ASSERT_TRUE (dataFolder ("Group_2").getChildFile ("deleted.txt").create());
    HeldRemoval held;
    auto& removal = held.removal;

    GroupPresetMenu::handle (5);   // Delete: Group_2 goes, its folder set aside, the file saved
    ASSERT_TRUE (dispatchUntil ([&] { return removal.isHeld(); }, 10000)) << "the removal never came";
    bool opened = false;
    SetupOpening::open (*controller, setupFile.getFullPathName(),
                        [&] (const MainController::SetupOpen&, bool loaded) { opened = loaded; });
    EXPECT_TRUE (dispatchUntil ([&] { return opened; }, 10000)) << "the open waited for the removal";
    EXPECT_EQ (names(), juce::StringArray ({ "Group_1" }));

    removal.release();
    ASSERT_TRUE (dispatchUntil ([] { return ! JobWindow::anyRunning(); }, 10000));
    ASSERT_TRUE (settleTasks());
    EXPECT_FALSE (removal.ranOut.load());
    EXPECT_EQ (dataFolder ("Group_2").getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0)
        << "something of the deleted group's folder stayed";
    for (const auto& shown : alerts.shown())
        EXPECT_NE (shown.title, "Error") << shown.message;
}

namespace
{
enum class QuitWay
{
    close,     // the main window's close: the application's quit request
    sigterm    // the application's answer to a SIGTERM
};
// A fresh room for each way: the quit puts its units to standby.
struct QuitDuringAHeldDelete : GroupPresets, ::testing::WithParamInterface<QuitWay>
{
};
} // namespace

// A quit while a Delete waits for the task thread (its folder does not
// answer), by the main window's close or one SIGTERM: the Delete runs once
// the folder answers, the setup is saved without the group, and the quit
// stops the removal of its folder. The folder stays aside, never under the
// group's name; the next start removes it and says so; and a Duplicate
// then taking the deleted group's name holds only its own files.
TEST_P (QuitDuringAHeldDelete, LeavesTheFolderAsideAndTheNextStartClearsIt)
{
    const auto way = GetParam();
    {
        installShellAlerts (&alerts);
        startSaved (2);
        controller->changeGroup (2, false);
        ASSERT_TRUE (dataFolder ("Group_2").getChildFile ("old.wav").create());
        ASSERT_TRUE (dataFolder ("Group_2").getChildFile ("old.wav").replaceWithText ("the deleted group's"));
        ASSERT_TRUE (dataFolder ("Group_1").getChildFile ("kept.wav").create());
        ASSERT_TRUE (dataFolder ("Group_1").getChildFile ("kept.wav").replaceWithText ("the first group's"));
        // A folder named as a Delete names what it sets aside, not made by
        // the program: no start nor Delete touches it.
        const auto lookAlike = FolderListing::childFile (dataFolder ("Group_1").getParentDirectory(),
                                                         ".Group_2.de1e7ed0.tmp0123abcd");
        ASSERT_TRUE (lookAlike.getChildFile ("mine.wav").create());
        ASSERT_TRUE (lookAlike.getChildFile ("mine.wav").replaceWithText ("the user's"));
        int quits = 0;
        QuitSteps::installQuit ([&] { ++quits; });
        {
            HeldRemoval held;
            auto& removal = held.removal;
            CopyHold tasks;
            ControllerTasks::shared().post ([&tasks] { tasks.hold(); });
            ASSERT_TRUE (dispatchUntil ([&] { return tasks.isHeld(); }, 10000));

            EXPECT_TRUE (GroupPresetMenu::handle (5));   // Delete, answered Yes
            if (way == QuitWay::close)
                EXPECT_FALSE (QuitSteps::mayQuit (shellAlerts()));
            else
                EXPECT_FALSE (QuitSteps::quitNowOrAfterCopies ({}));
            ASSERT_TRUE (dispatchUntil ([] { return JobWindow::latest() != nullptr; }, 10000)) << "the quit waits unseen";
            EXPECT_EQ (quits, 0) << "the quit did not wait for the task thread";
            // The folder answers: the Delete runs, its save and its removal
            // follow, and the quit goes on.
            tasks.release();
            ASSERT_TRUE (dispatchUntil ([&] { return quits == 1 && removal.isHeld(); }, 10000));
            removal.releaseWhen ([] { return JobWindow::endingAll(); });
            QuitSteps::prepare ({});
            EXPECT_FALSE (tasks.ranOut.load());
            EXPECT_FALSE (removal.ranOut.load()) << "the quit never came to the removal";
        }
        QuitSteps::installQuit (nullptr);
        EXPECT_FALSE (setupFile.loadFileAsString().contains ("Group_2")) << "the setup was saved with the group";
        EXPECT_FALSE (dataFolder ("Group_2").exists()) << "the deleted group's folder is back under its name";
        const auto asides = namesIn (dataFolder ("Group_1").getParentDirectory());
        ASSERT_EQ (asides.size(), 3u) << "Group_1, the look-alike and the folder set aside";

        // The next start (the units the quit put to standby are not waited for).
        sandbox.end();
        const auto told = alerts.shown().size();
        sandbox.start (hid, *applicationProperties->getUserSettings(), http, options());
        installShellAlerts (&alerts);
        ASSERT_TRUE (controller->files().ReadSetup (setupFile.getFullPathName()));
        ASSERT_TRUE (dispatchUntil ([&] { return alerts.shown().size() > told; }, 10000)) << "nothing was told";
        controller->waitForCopyClearing();
        EXPECT_EQ (lastAlert().title, "Delete");
        EXPECT_TRUE (lastAlert().message.startsWith ("A deleted group's data folder left behind, when the program ended "
                                                     "or the removal was stopped, has now been removed:\n"
                                                     + dataFolder ("Group_1").getParentDirectory().getFullPathName()
                                                     + "/.Group_2.de1e7ed0.tmp"))
            << lastAlert().message;
        EXPECT_EQ (namesIn (dataFolder ("Group_1").getParentDirectory()),
                   (std::vector<std::string> { ".Group_2.de1e7ed0.tmp0123abcd", "Group_1" }));
        EXPECT_EQ (lookAlike.getChildFile ("mine.wav").loadFileAsString(), "the user's");

        // A group taking the deleted one's name starts with its own files.
        host->page.reset();
        EXPECT_TRUE (GroupPresetMenu::handle (2));   // Duplicate of Group_1
        ASSERT_TRUE (dispatchUntil ([&] { return host->page != nullptr && ! DataCopyWindow::running(); }, 10000));
        ASSERT_TRUE (settleTasks());
        EXPECT_EQ (names(), juce::StringArray ({ "Group_1", "Group_2" }));
        EXPECT_EQ (namesIn (dataFolder ("Group_2")), (std::vector<std::string> { "kept.wav" }));
    }
}

INSTANTIATE_TEST_SUITE_P (Ways, QuitDuringAHeldDelete, ::testing::Values (QuitWay::close, QuitWay::sigterm),
                          [] (const ::testing::TestParamInfo<QuitWay>& way) {
                              return std::string (way.param == QuitWay::close ? "TheMainWindowsClose" : "OneSigterm");
                          });

// A Delete also removes what an earlier one left behind once its setup was
// written without the group (its removal stopped), and says so; what a
// kill left before that save is its setup's read's, and a folder merely
// named like one set aside is never touched.
TEST_F (GroupPresets, ADeleteClearsWhatAnEarlierDeleteLeftBehindAndTellsIt)
{
    startSaved (3);
    ASSERT_TRUE (dataFolder ("Group_3").getChildFile ("m.wav").create());
        ASSERT_TRUE (dataFolder ("Group_3").getChildFile ("m.wav").replaceWithText ("the third group's"));
    const auto data = dataFolder ("Group_3").getParentDirectory();
    // An earlier Delete of Group_2 whose removal was stopped once its setup
    // had been written: as the program leaves it.
    ASSERT_TRUE (dataFolder ("Gone").getChildFile ("old.wav").create());
        ASSERT_TRUE (dataFolder ("Gone").getChildFile ("old.wav").replaceWithText ("left"));
    const auto stopped = GroupFolderAside::setAside (setupFile.getFullPathName(), "Gone");
    ASSERT_FALSE (stopped.empty());
    FolderRemoval::Outcome left;
    EXPECT_FALSE (GroupFolderAside::remove (stopped, &left, [] { return true; }));
    EXPECT_TRUE (left.stopped);
    // One a kill left before its setup was saved: the setup still names it.
    ASSERT_TRUE (dataFolder ("Group_1").getChildFile ("kept.wav").create());
        ASSERT_TRUE (dataFolder ("Group_1").getChildFile ("kept.wav").replaceWithText ("kept"));
    const auto killed = setAsideByAKilledRun (setupFile, "Group_1");
    ASSERT_FALSE (killed.empty());
    const auto lookAlike = FolderListing::childFile (data, ".Gone.de1e7ed0.tmp0123abcd");
    ASSERT_TRUE (lookAlike.getChildFile ("mine.wav").create());
        ASSERT_TRUE (lookAlike.getChildFile ("mine.wav").replaceWithText ("the user's"));

    controller->changeGroup (3, false);
    const auto told = alerts.shown().size();
    EXPECT_TRUE (GroupPresetMenu::handle (5));   // Delete Group_3
    ASSERT_TRUE (dispatchUntil ([&] {
        return alerts.shown().size() > told + 1 && ! JobWindow::anyRunning() && ! ControllerTasks::shared().busy();
    }, 10000)) << "nothing was told";
    EXPECT_EQ (lastAlert().title, "Delete");
    EXPECT_EQ (lastAlert().message, "A deleted group's data folder left behind, when the program ended or the removal "
                                    "was stopped, has now been removed:\n" + juce::String (stopped));
    EXPECT_FALSE (juce::File (stopped).exists());
    EXPECT_FALSE (dataFolder ("Group_3").exists());
    EXPECT_EQ (juce::File (killed).getChildFile ("kept.wav").loadFileAsString(), "kept") << "a kill's folder was taken";
    EXPECT_EQ (lookAlike.getChildFile ("mine.wav").loadFileAsString(), "the user's");
    EXPECT_EQ (namesIn (data), (std::vector<std::string> { ".Gone.de1e7ed0.tmp0123abcd",
                                                           juce::File (killed).getFileName().toStdString() }));
}
