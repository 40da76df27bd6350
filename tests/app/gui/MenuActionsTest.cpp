#include "DiskWatch.h"
#include "ui/AlertWindowAlerts.h"
#include "app/AppMenus.h"
#include "app/DURe4Zododovuded.h"
#include "app/FileMenuActions.h"
#include "app/HelpMenuActions.h"
#include "app/InfoPanel.h"
#include "app/MainComponent.h"
#include "MainWindowFixture.h"
#include "ProgramsDisplay.h"
#include "ScriptedChooser.h"
#include "app/SetupMenuActions.h"
#include "ui/WindowWrapper.h"
#include "setup_pages/CreateLayoutComponent.h"
#include "setup_pages/EditGroupComponent.h"
#include "setup_pages/GroupPresetMenu.h"

#include "calibration/Calibration.h"
#include "calibration/ui/CalibrateComponent.h"
#include "cloud/CloudSetupArchive.h"
#include "cloud/JuceHttpClient.h"
#include "cloud/ui/CloudOpen.h"
#include "cloud/ui/CloudPages.h"
#include "LocalHttpServer.h"
#include "outside/FolderListing.h"
#include "outside/FolderRemoval.h"
#include "controller/NameRules.h"
#include "jobs/ControllerTasks.h"
#include "controller/SetupOpening.h"
#include "RecordingCopyDisk.h"
#include "CopyHold.h"
#include "CopiesEnd.h"
#include "Heartbeat.h"
#include "HeldLock.h"
#include "HeldTasks.h"
#include "app/MonitorControllerComponent.h"
#include "controller/LevelState.h"
#include "app/QuitSteps.h"
#include "controller/DataCopier.h"
#include "controller/Folders.h"
#include "ui/DataCopyWindow.h"
#include "ui/JobWindow.h"
#include "ui/Language.h"
#include "OpenAlertWindows.h"
#include "XInput.h"
#include "WithoutPermissionBypass.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <thread>
#include <future>
#include <optional>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include "controller/SetupFileOwner.h"

namespace
{
// A working folder of the test's own for as long as it lives: a name read as
// a relative path would land here.
struct TemporaryFolderForCwd
{
    juce::TemporaryFile folder;
    juce::File before = juce::File::getCurrentWorkingDirectory();
    TemporaryFolderForCwd()
    {
        folder.getFile().createDirectory();
        folder.getFile().setAsCurrentWorkingDirectory();
    }
    ~TemporaryFolderForCwd()
    {
        before.setAsCurrentWorkingDirectory();
        FolderRemoval::removeAll (folder.getFile());
    }
};

// The shell's copier (the job window for a long copy) while it lives.
struct ShellCopier
{
    ShellCopier() { DataCopier::install (&DataCopyWindow::copier()); }
    ~ShellCopier() { DataCopier::install (nullptr); }
};

// The menus of the main window on a real controller over the simulated
// room, with scripted file choosers and alerts, in a home of its own.
struct MenuActionsTest : MainWindowFixture
{
    void openWindow() { MainWindowFixture::openWindow ("RNX4  menus"); }

    // As the menu bar delivers it, on the message thread: the watch counts
    // what the item does there.
    void pick (int menu, int id)
    {
        const DiskWatch::Turn programsTurn;
        mainComponent->menuItemSelected (id, menu);
    }
    // Until the opens and new setups chosen have run and been followed up.
    // A task's follow-up is posted to the message thread as the task ends:
    // a message posted after that is delivered after it, and what it started
    // in turn is waited for again.
    bool settled()
    {
        const auto idle = [this] { return ! ControllerTasks::shared().busy() && ! SetupOpening::running (*controller); };
        for (int round = 0; round < 50; ++round)
        {
            if (! dispatchUntil (idle, 10000))
                return false;
            const auto ended = ControllerTasks::shared().finished();
            auto beat = std::make_shared<std::atomic<bool>> (false);
            juce::MessageManager::callAsync ([beat] { *beat = true; });
            if (! dispatchUntil ([beat] { return beat->load(); }, 10000))
                return false;
            if (idle() && ControllerTasks::shared().finished() == ended)
                return true;
        }
        return false;
    }
    juce::Component* page() { return mainComponent->getCurrentPage(); }

    // The group page shown, once it has read its group (Confirm enabled).
    EditGroupComponent* groupPageRead()
    {
        auto* edit = dynamic_cast<EditGroupComponent*> (page());
        if (edit != nullptr && ! dispatchUntil ([edit] { return edit->confirmButton.isEnabled(); }, 10000))
            return nullptr;
        return edit;
    }

    // The program started with the room's setup, of the previous version, as
    // its last used setup, its data folder of 100 files: the copy is held at
    // its 50th file. The window comes up as the shell's does, which then asks
    // for the conversion.
    void startWithAnOlderSetup (RecordingCopyDisk& disk, CopyHold& hold, juce::File& original)
    {
        auto written = std::make_shared<std::atomic<int>> (0);
        disk.onWritten = [written, &hold] (const std::string&) {
            if (++*written == 50)
                hold.hold();
        };
        start ({ "Mix" }, 3, [&original] (const juce::File& file) {
            original = file;
            file.replaceWithText (file.loadFileAsString().replace ("Magic: RNX4_v2", "Magic: RNXv3_1"));
            const auto data = file.getSiblingFile ("_Simulated room/Mix");
            data.createDirectory();
            for (int i = 0; i < 100; ++i)
                data.getChildFile ("m" + juce::String (i) + ".wav").replaceWithText ("measurement " + juce::String (i));
        });
        window = std::make_unique<DURe4Zododovuded::MainWindow> ("RNX4  start");
        ASSERT_TRUE (mainComponent->mainPanelShown());
        SetupOpening::convertAtStart (*controller);
    }
    juce::File convertedSetup() const { return setupFiles().getChildFile ("Simulated room.kvo"); }
    void expectConvertedWhole()
    {
        EXPECT_TRUE (convertedSetup().loadFileAsString().contains ("Magic: RNX4_v2"));
        for (int i = 0; i < 100; ++i)
            EXPECT_EQ (setupFiles().getChildFile ("_Simulated room/Mix/m" + juce::String (i) + ".wav").loadFileAsString(),
                       "measurement " + juce::String (i));
    }
    juce::File setupFiles() const { return controller->setupFilesFolder; }
    juce::String lastMessage() { return alerts.shown().empty() ? juce::String() : alerts.last().message; }
    // The setup written to `file` with 100 measurements in its group's data
    // folder `group`: a copy long enough for the job window.
    void writeSetupWithMeasurements (const juce::File& file, const juce::File& group)
    {
        ASSERT_TRUE (controller->files().WriteSetup (file.getFullPathName(), false));
        ASSERT_TRUE (group.createDirectory());
        for (int i = 0; i < 100; ++i)
            ASSERT_TRUE (group.getChildFile ("m" + juce::String (i) + ".wav").replaceWithText ("measurement " + juce::String (i)));
    }
    // The stand-in cloud service, reached through the real HTTP client the
    // fake forwards to, for a user logged in (before openWindow). Both outlive
    // the controller, which goes in TearDown.
    std::unique_ptr<sim::LocalHttpServer> cloudService;
    std::unique_ptr<JuceHttpClient> cloudHttp;
    std::shared_ptr<sim::LocalHttpServer::CloudStore> cloudStore;
    void serveCloud()
    {
        cloudService = std::make_unique<sim::LocalHttpServer>();
        cloudHttp = std::make_unique<JuceHttpClient>();
        ASSERT_TRUE (cloudService->isListening());
        cloudService->speakAccountContract ("jo@example.org", "pw", "L-77", "Jo");
        cloudStore = cloudService->speakSetupContract ("17", "L-77");
        cloudService->route ("/json/", sim::LocalHttpServer::Reply { 200, R"({"status":"success","country":"Finland","city":"Kuopio"})" });
        http.forwardTo = cloudHttp.get();
        settings().setValue ("cloudHost", cloudService->root());
        settings().setValue ("geoLocationHost", cloudService->root());
        settings().setValue ("LoginID", "L-77");
    }
    // The cloud's copy of `file` and its data folder (made with a
    // measurement when there is none) as they are on the disk now.
    void keepInCloud (const juce::File& file)
    {
        const auto data = file.getSiblingFile ("_" + file.getFileNameWithoutExtension());
        if (! data.isDirectory())
        {
            ASSERT_TRUE (data.getChildFile ("Mix").createDirectory());
            ASSERT_TRUE (data.getChildFile ("Mix/m.wav").replaceWithText ("measurement"));
        }
        // The archive carries the program's log as Save to Cloud packs it.
        const auto log = Folders().logFile();   // the home the fixture set
        if (! log.existsAsFile())
        {
            ASSERT_TRUE (log.getParentDirectory().createDirectory());
            ASSERT_TRUE (log.replaceWithText ("RNX4 starting...\n"));
        }
        const auto archive = setupFiles().getChildFile ("setup.zip");
        ASSERT_TRUE (controller->files().CompressSetupFile (file.getFullPathName(), "SetupDir"));
        juce::MemoryBlock bytes;
        ASSERT_TRUE (archive.loadFileAsData (bytes));
        ASSERT_TRUE (archive.deleteFile());
        std::lock_guard<std::mutex> g (cloudStore->lock);
        cloudStore->setups[file.getFileNameWithoutExtension()] = bytes;
    }
    // File > Open from Cloud, then the setup `file` picked on the cloud's
    // page once it has listed, and its Open.
    void openFromCloud (const juce::File& file)
    {
        pick (AppMenus::file, CloudPages::openFromCloudItem);
        CloudOpen* listed = nullptr;
        ASSERT_TRUE (dispatchUntil ([&] {
            listed = dynamic_cast<CloudOpen*> (page());
            return listed != nullptr && ! listed->slots.isLoading();
        }, 15000)) << "the cloud's page never listed";
        int slot = -1;
        for (int i = 0; i < CloudSetupSlots::count && slot < 0; ++i)
            if (listed->slots.names[i].getText() == file.getFileName())
                slot = i;
        ASSERT_GE (slot, 0) << "not listed: " << file.getFileName();
        const auto mouse = juce::Desktop::getInstance().getMainMouseSource();
        auto& name = listed->slots.names[slot];
        listed->slots.mouseUp (juce::MouseEvent (mouse, {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &name, &name,
                                                 juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false));
        ASSERT_TRUE (listed->slots.toggles[slot].getToggleState());
        click (listed->openButton);
    }
    // "a.kvo", then "b.kvo" written: b is the current setup, a the second in the recent list.
    void writeAThenB (juce::File& a, juce::File& b)
    {
        a = setupFiles().getChildFile ("a.kvo");
        b = setupFiles().getChildFile ("b.kvo");
        ASSERT_TRUE (controller->files().WriteSetup (a.getFullPathName(), false));
        ASSERT_TRUE (controller->files().WriteSetup (b.getFullPathName(), false));
        ASSERT_EQ (controller->recentSetupFiles[1], a.getFullPathName());
    }
};

// A data folder's copy held at its data sync whenever a test has set
// `hold` for it; however the test ends, the copy is let go and ended first.
struct CopyHeldAtDataSync
{
    CopyHeldAtDataSync()
    {
        disk.onStep = [this] (const RecordingCopyDisk::Step& step) {
            if (step.kind == RecordingCopyDisk::Kind::syncData)
                hold->hold();
        };
    }

    RecordingCopyDisk disk;
    std::unique_ptr<CopyHold> hold;
    CopiesEnd copiesEnd { [this] {
        if (hold != nullptr)
            hold->release();
    } };
};
} // namespace

// Setups and groups named with separate accents (a letter and a combining
// mark, as some systems write names): the main window, its menus and the
// tray's level panel show them composed (the framework draws no accent on a
// letter from a separate mark); the file is still opened and written, and the
// group's name kept, by their own bytes.
TEST_F (MenuActionsTest, NamesWithSeparateAccentsAreShownComposedAndKeptByTheirBytes)
{
    openWindow();
    struct Case
    {
        const char* written;
        const char* shown;
    };
    const Case cases[] = {
        { "U\xcc\x88" "bung", "\xc3\x9c" "bung" },                                   // Latin-1: U and a diaeresis
        { "S\xcc\x8c" "ta\xcc\x81" "dio", "\xc5\xa0" "t\xc3\xa1" "dio" },              // Latin Extended-A, then Latin-1
        { "\xce\xb1\xcc\x81" "ria", "\xce\xac" "ria" },                               // Greek alpha and an acute
        { "\xd0\x98\xcc\x86" "ra \xd0\xb5\xcc\x88", "\xd0\x99" "ra \xd1\x91" },       // Cyrillic: a breve, a diaeresis
    };
    for (const auto& c : cases)
    {
        const juce::String written = juce::CharPointer_UTF8 (c.written), shown = juce::CharPointer_UTF8 (c.shown);
        SCOPED_TRACE (shown);
        const auto file = FolderListing::childFile (setupFiles(), written + ".kvo");
        locked ([&] { controller->setup->groups[0]->Group_Name = written; });
        ASSERT_TRUE (controller->files().WriteSetup (file.getFullPathName(), false));
        chooser.answers = { file };
        pick (AppMenus::file, 2);   // Open...
        ASSERT_TRUE (settled());

        EXPECT_EQ (controller->currentSetupPath.toStdString(), file.getFullPathName().toStdString());
        EXPECT_EQ (underLock ([&] { return controller->setup->groups[0]->Group_Name.toStdString(); }), written.toStdString());
        auto* panel = dynamic_cast<MonitorControllerComponent*> (page());
        ASSERT_NE (panel, nullptr);
        // The page takes the new setup's names when the controller's lock
        // is free within a frame, else at its next refresh.
        ASSERT_TRUE (dispatchUntil ([panel] { return panel->showsSetup(); }, 10000));
        EXPECT_EQ (panel->setupNameLabel.getText(), shown + ".kvo");
        ASSERT_FALSE (panel->groupButtons.isEmpty());
        EXPECT_EQ (panel->groupButtons[0]->getButtonText(), shown);

        // File > Open Recent lists the file first, composed.
        juce::StringArray recent;
        const auto fileMenu = mainComponent->getMenuForIndex (AppMenus::file, {});
        for (juce::PopupMenu::MenuItemIterator it (fileMenu, true); it.next();)
            if (it.getItem().itemID >= AppMenus::firstRecentId
                && it.getItem().itemID < AppMenus::firstRecentId + AppMenus::maxRecent)
                recent.add (it.getItem().text);
        ASSERT_FALSE (recent.isEmpty());
        EXPECT_EQ (recent[0], setupFiles().getFullPathName() + "/" + shown + ".kvo");

        // The level panel the tray pops up names the group.
        InfoPanel panelOfTheTray (5);
        EXPECT_EQ (panelOfTheTray.groupName.getText(), shown);
    }
}

TEST_F (MenuActionsTest, SaveAsThenOpenRoundTripsAndRefusesNamesThatCannotBeFiles)
{
    openWindow();
    const auto saved = setupFiles().getChildFile ("Round trip.kvo");
    const juce::String groupName = controller->setup->groups[0]->Group_Name;

    // A name with a colon: the warning, nothing written, the page stays.
    auto* before = page();
    chooser.answers = { setupFiles().getChildFile ("bad:name.kvo") };
    pick (AppMenus::file, 4);
    EXPECT_EQ (page(), before);
    ASSERT_FALSE (alerts.shown().empty());
    EXPECT_EQ (alerts.last().title, "Error");
    EXPECT_TRUE (alerts.last().warning);
    EXPECT_TRUE (lastMessage().endsWith ("\\ / : * ? | < > \" # % & { } $ ! ' @ + = ` ")) << lastMessage();
    EXPECT_FALSE (setupFiles().getChildFile ("bad:name.kvo").exists());

    chooser.answers = { saved };
    pick (AppMenus::file, 4);
    EXPECT_EQ (chooser.titles[1], "RNX4 - Save As...");
    EXPECT_EQ (chooser.folders[1], setupFiles());
    // Written once the copy has looked for a data folder, beside.
    ASSERT_TRUE (dispatchUntil ([&] { return controller->currentSetupPath == saved.getFullPathName(); }, 10000));
    ASSERT_TRUE (saved.existsAsFile());
    EXPECT_EQ (controller->currentSetupPath, saved.getFullPathName());
    EXPECT_NE (page(), before) << "a fresh main control panel";
    EXPECT_TRUE (mainComponent->mainPanelShown());

    // A cancelled Open keeps the page; a chosen one reads the file and shows a new panel.
    before = page();
    pick (AppMenus::file, 2);
    EXPECT_EQ (page(), before);
    chooser.answers = { saved };
    pick (AppMenus::file, 2);
    ASSERT_TRUE (settled());
    EXPECT_NE (page(), before);
    EXPECT_EQ (controller->currentSetupPath, saved.getFullPathName());
    EXPECT_EQ (underLock ([&] { return controller->setup->groups[0]->Group_Name; }), groupName);
    EXPECT_EQ (controller->recentSetupFiles[0], saved.getFullPathName());

    // Save As cancelled still shows a fresh panel.
    before = page();
    pick (AppMenus::file, 4);
    EXPECT_NE (page(), before);
    EXPECT_TRUE (mainComponent->mainPanelShown());
}

// One limit for a setup's name wherever it goes: Save As takes a name of
// maxSetupNameBytes (in letters of one byte or of several), which the cloud
// archive takes too and whose download name fits a file name; one byte more
// is refused with the limit in the message, and nothing is written.
TEST_F (MenuActionsTest, SaveAsTakesASetupNameUpToTheOneLimitAndTellsItBeyond)
{
    openWindow();
    const auto euro = juce::String (juce::CharPointer_UTF8 ("\xe2\x82\xac"));   // three bytes
    const juce::String atLimit[] { juce::String::repeatedString ("n", maxSetupNameBytes),
                                   juce::String::repeatedString (euro, maxSetupNameBytes / 3)
                                       + juce::String::repeatedString ("n", maxSetupNameBytes % 3) };
    for (const auto& name : atLimit)
    {
        ASSERT_EQ (name.getNumBytesAsUTF8(), (size_t) maxSetupNameBytes);
        const auto file = setupFiles().getChildFile (name + ".kvo");
        chooser.answers = { file };
        pick (AppMenus::file, 4);
        // The data folder is copied beside the message thread; the setup file follows it.
        EXPECT_TRUE (dispatchUntil ([&] { return controller->currentSetupPath == file.getFullPathName(); }, 10000));
        EXPECT_TRUE (file.existsAsFile()) << name.getNumBytesAsUTF8();
        EXPECT_TRUE (CloudSetupArchive::isSafeName (name));
        EXPECT_LE (("#" + name + ".zip").getNumBytesAsUTF8(), (size_t) 255) << "the download's own name";
    }

    const auto alertsBefore = alerts.shown().size();
    for (const auto& name : { juce::String::repeatedString ("n", maxSetupNameBytes + 1),
                              juce::String::repeatedString (euro, maxSetupNameBytes / 3 + 1) })
    {
        const auto file = setupFiles().getChildFile (name + ".kvo");
        chooser.answers = { file };
        pick (AppMenus::file, 4);
        EXPECT_FALSE (file.exists());
        EXPECT_FALSE (CloudSetupArchive::isSafeName (name));
        ASSERT_GT (alerts.shown().size(), alertsBefore);
        EXPECT_EQ (alerts.last().title, "Error");
        EXPECT_EQ (lastMessage(), "The setup name is too long: it may be at most " + juce::String (maxSetupNameBytes)
                                      + " bytes (" + juce::String (maxSetupNameBytes) + " letters A-Z; other letters take 2 to 4 bytes each).");
    }
}

// File > Save As never holds the message thread for the data folder's copy:
// a few files are copied beside without a window, many in the job window
// with its progress and a Cancel. A Cancel leaves no half-saved setup (no new
// setup file, nothing of its data folder); a copy that ends carries every
// file, names the one it could not copy, and only then writes the setup file.
TEST_F (MenuActionsTest, SaveAsCopiesTheDataFolderBesideAndACancelSavesNothing)
{
    openWindow();
    const auto a = setupFiles().getChildFile ("a.kvo");
    ASSERT_TRUE (controller->files().WriteSetup (a.getFullPathName(), false));
    const auto dataA = setupFiles().getChildFile ("_a/Group_1");
    ASSERT_TRUE (dataA.createDirectory());
    dataA.getChildFile ("m0.wav").replaceWithText ("measurement 0");

    // A few files: beside, without a window.
    const auto small = setupFiles().getChildFile ("small.kvo");
    chooser.answers = { small };
    pick (AppMenus::file, 4);
    EXPECT_EQ (JobWindow::latest(), nullptr);
    ASSERT_TRUE (dispatchUntil ([&] { return controller->currentSetupPath == small.getFullPathName(); }, 10000));
    EXPECT_EQ (setupFiles().getChildFile ("_small/Group_1/m0.wav").loadFileAsString(), "measurement 0");
    ASSERT_TRUE (controller->files().WriteSetup (a.getFullPathName(), false));

    for (int i = 1; i < 100; ++i)
        dataA.getChildFile ("m" + juce::String (i) + ".wav").replaceWithText ("measurement " + juce::String (i));
    ASSERT_EQ (::mkfifo (dataA.getChildFile ("b fifo").getFullPathName().toRawUTF8(), 0600), 0);
    const auto told = alerts.shown().size();

    // Held at the data's sync, where the window is told how far the copy is
    // and Cancel is taken.
    RecordingCopyDisk disk;
    std::promise<void> release;
    auto released = release.get_future().share();
    std::atomic<bool> atSync { false };
    disk.onStep = [&] (const RecordingCopyDisk::Step& step) {
        if (step.kind == RecordingCopyDisk::Kind::syncData)
        {
            atSync = true;
            released.wait();
        }
    };
    CopiesEnd copiesEnd ([&] {
        try
        {
            release.set_value();
        }
        catch (const std::future_error&)
        {
        }
    });
    const auto b = setupFiles().getChildFile ("b.kvo");
    chooser.answers = { b };
    pick (AppMenus::file, 4);
    ASSERT_TRUE (dispatchUntil ([] { return JobWindow::latest() != nullptr; }, 10000)) << "no window for a long copy";
    auto* job = JobWindow::latest();
    EXPECT_EQ (job->title(), "RNX4 - Save As...");
    EXPECT_TRUE (job->hasCancel());
    ASSERT_TRUE (dispatchUntil ([&] { return atSync.load(); }, 10000));
    EXPECT_EQ (job->statusText(), "Copying the data folder...");
    EXPECT_NEAR (job->fractionShown(), 0.95, 1e-9) << "every file written";
    job->cancel();
    release.set_value();
    ASSERT_TRUE (dispatchUntil ([] { return JobWindow::latest() == nullptr; }, 10000));
    ASSERT_TRUE (settled());
    EXPECT_FALSE (b.exists()) << "no setup file beside a data folder that is not whole";
    EXPECT_FALSE (setupFiles().getChildFile ("_b").exists()) << "nothing of the copy stays";
    EXPECT_EQ (controller->currentSetupPath, a.getFullPathName());
    EXPECT_EQ (alerts.shown().size(), told);

    // Again, to its end.
    disk.onStep = nullptr;
    chooser.answers = { b };
    pick (AppMenus::file, 4);
    ASSERT_TRUE (dispatchUntil ([] { return ! DataCopyWindow::running() && JobWindow::latest() == nullptr; }, 10000));
    ASSERT_TRUE (settled());
    EXPECT_TRUE (b.existsAsFile());
    EXPECT_EQ (controller->currentSetupPath, b.getFullPathName());
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ (setupFiles().getChildFile ("_b/Group_1/m" + juce::String (i) + ".wav").loadFileAsString(),
                   "measurement " + juce::String (i));
    ASSERT_EQ (alerts.shown().size(), told + 1);
    EXPECT_EQ (alerts.last().title, "Data not copied");
    EXPECT_TRUE (lastMessage().contains ("Group_1/b fifo")) << lastMessage();
    EXPECT_FALSE (lastMessage().contains (".wav")) << lastMessage();
    EXPECT_TRUE (mainComponent->mainPanelShown());
}

// File > Save As into the setup's own data folder (setup "a", the file
// chosen "_a/inner.kvo"): the setup is saved there with its data as they were
// listed before the copy began, never the copy itself (also the second time,
// when "_a/_inner" is there already), and nothing goes untold.
TEST_F (MenuActionsTest, SaveAsIntoTheSetupsOwnDataFolderCarriesItsData)
{
    openWindow();
    const auto a = setupFiles().getChildFile ("a.kvo");
    const auto dataA = setupFiles().getChildFile ("_a");
    ASSERT_TRUE (dataA.getChildFile ("Group_1").createDirectory());
    ASSERT_TRUE (dataA.getChildFile ("Group_1/m0.wav").replaceWithText ("measurement 0"));
    const auto inner = dataA.getChildFile ("inner.kvo");
    const auto told = alerts.shown().size();
    for (int again = 0; again < 2; ++again)
    {
        SCOPED_TRACE (again == 0 ? "the first time" : "again");
        ASSERT_TRUE (controller->files().WriteSetup (a.getFullPathName(), false));
        chooser.answers = { inner };
        pick (AppMenus::file, 4);
        ASSERT_TRUE (dispatchUntil ([&] { return controller->currentSetupPath == inner.getFullPathName(); }, 10000));
        ASSERT_TRUE (settled());
        EXPECT_TRUE (inner.existsAsFile());
        EXPECT_EQ (dataA.getChildFile ("_inner/Group_1/m0.wav").loadFileAsString(), "measurement 0");
        EXPECT_FALSE (dataA.getChildFile ("_inner/_inner").exists()) << "the copy took in itself";
        EXPECT_EQ (alerts.shown().size(), told) << (alerts.shown().empty() ? juce::String() : lastMessage());
        EXPECT_TRUE (mainComponent->mainPanelShown());
    }
}

// Save As's follow-up writes the setup it was asked on: a setup opened while
// the data folder is copied is not written under the new name beside the old
// setup's data, and the user is told.
TEST_F (MenuActionsTest, ASetupOpenedDuringSaveAsIsNotWrittenUnderTheNewName)
{
    openWindow();
    juce::File other, a;
    writeAThenB (a, other);   // "a.kvo", then "b.kvo"
    ASSERT_TRUE (controller->files().ReadSetup (a.getFullPathName()));
    ASSERT_TRUE (setupFiles().getChildFile ("_a/Group_1/m.wav").create());
    RecordingCopyDisk disk;
    CopyHold hold;
    disk.onStep = [&] (const RecordingCopyDisk::Step& step) {
        if (step.kind == RecordingCopyDisk::Kind::syncData)
            hold.hold();
    };
    CopiesEnd copiesEnd ([&] { hold.release(); });
    const auto b = setupFiles().getChildFile ("new.kvo");
    chooser.answers = { b };
    pick (AppMenus::file, 4);
    ASSERT_TRUE (dispatchUntil ([&] { return hold.isHeld(); }, 10000)) << "the copy runs beside the message thread";
    ASSERT_TRUE (controller->files().ReadSetup (other.getFullPathName()));
    hold.release();
    ASSERT_TRUE (dispatchUntil ([] { return ! DataCopyWindow::running(); }, 10000));
    ASSERT_TRUE (settled());
    EXPECT_FALSE (hold.ranOut.load());
    EXPECT_FALSE (b.exists());
    EXPECT_EQ (controller->currentSetupPath, other.getFullPathName());
    ASSERT_FALSE (alerts.shown().empty());
    EXPECT_EQ (alerts.last().title, "Setup not saved");
    EXPECT_TRUE (lastMessage().startsWith ("Another setup was opened while the data folder was being copied."));
}

// A quit the user starts while Save As copies asks first; Yes lets the copy
// and its follow-up end (the new setup written), and the quit follows (a
// SIGTERM asks nothing and waits the same way: see the next test, where a
// second request ends at once). The shutdown itself never
// drops the copy: a quit at its last file still writes the new setup with
// every file of its data.
TEST_F (MenuActionsTest, AQuitDuringSaveAsLetsTheCopyEndAndTheNewSetupBeWritten)
{
    openWindow();
    const auto a = setupFiles().getChildFile ("a.kvo");
    const auto dataA = setupFiles().getChildFile ("_a/Group_1");
    ASSERT_NO_FATAL_FAILURE (writeSetupWithMeasurements (a, dataA));

    RecordingCopyDisk disk;
    auto hold = std::make_unique<CopyHold>();
    std::atomic<int> written { 0 };
    disk.onWritten = [&] (const std::string&) {
        if (++written % 100 == 0)
            hold->hold();
    };
    int quits = 0;
    CopiesEnd copiesEnd ([&] { hold->release(); });
    const auto b = setupFiles().getChildFile ("b.kvo");
    chooser.answers = { b };
    pick (AppMenus::file, 4);
    ASSERT_TRUE (dispatchUntil ([&] { return hold->isHeld() && JobWindow::latest() != nullptr; }, 10000));
    EXPECT_FALSE (QuitSteps::mayQuit (alerts, [&] { ++quits; }));
    ASSERT_FALSE (alerts.shown().empty()) << "the user was not asked";
    EXPECT_EQ (alerts.last().title, "Copy in progress");
    EXPECT_EQ (lastMessage(), "A data folder is still being copied. Quit when the copy has ended?");
    dispatch (50);
    EXPECT_EQ (quits, 0);
    ASSERT_NE (JobWindow::latest(), nullptr) << "the copy's window shows it going on";
    hold->release();
    ASSERT_TRUE (dispatchUntil ([&] { return quits == 1; }, 10000));
    EXPECT_TRUE (b.existsAsFile()) << "the quit came after Save As's follow-up";
    EXPECT_EQ (controller->currentSetupPath, b.getFullPathName());
    ASSERT_TRUE (settled());

    // A No keeps the program and asks for no quit later.
    alerts.answers = { ScriptedAlerts::Answer::no };
    hold = std::make_unique<CopyHold>();
    const auto c = setupFiles().getChildFile ("c.kvo");
    chooser.answers = { c };
    pick (AppMenus::file, 4);
    ASSERT_TRUE (dispatchUntil ([&] { return hold->isHeld(); }, 10000));
    EXPECT_FALSE (QuitSteps::mayQuit (alerts, [&] { ++quits; }));
    hold->release();
    ASSERT_TRUE (dispatchUntil ([] { return ! DataCopyWindow::running(); }, 10000));
    ASSERT_TRUE (settled());
    EXPECT_EQ (quits, 1);
    EXPECT_TRUE (c.existsAsFile());

    const auto d = setupFiles().getChildFile ("d.kvo");
    // The shutdown while a short copy (without a window) is held at its
    // first file: the copy ends in the shutdown, and its follow-up, which
    // the ended message loop would never deliver, writes the new setup.
    const auto small = setupFiles().getChildFile ("small.kvo");
    ASSERT_TRUE (controller->files().WriteSetup (small.getFullPathName(), false));
    ASSERT_TRUE (setupFiles().getChildFile ("_small/Group_1").createDirectory());
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE (setupFiles().getChildFile ("_small/Group_1/s" + juce::String (i) + ".wav").replaceWithText ("small"));
    hold = std::make_unique<CopyHold>();
    disk.onWritten = [&] (const std::string&) {
        if (++written == 1)
            hold->hold();
    };
    written = 0;
    const auto e = setupFiles().getChildFile ("e.kvo");
    chooser.answers = { e };
    pick (AppMenus::file, 4);
    EXPECT_EQ (JobWindow::latest(), nullptr);
    ASSERT_TRUE (dispatchUntil ([&] { return hold->isHeld(); }, 10000));
    hold->release();
    QuitSteps::prepare ({});
    EXPECT_TRUE (e.existsAsFile()) << "Save As dropped by the quit";
    EXPECT_EQ (controller->currentSetupPath, e.getFullPathName());
    EXPECT_EQ (setupFiles().getChildFile ("_e/Group_1/s2.wav").loadFileAsString(), "small");

    // The shutdown at a long copy's last file.
    ASSERT_TRUE (controller->files().ReadSetup (c.getFullPathName()));
    written = 0;
    disk.onWritten = [&] (const std::string&) {
        if (++written % 100 == 0)
            hold->hold();
    };
    hold = std::make_unique<CopyHold>();
    chooser.answers = { d };
    pick (AppMenus::file, 4);
    ASSERT_TRUE (dispatchUntil ([&] { return hold->isHeld(); }, 10000));
    hold->releaseWhen ([] { return JobWindow::endingAll(); });
    QuitSteps::prepare ({});
    EXPECT_FALSE (hold->ranOut.load()) << "the quit never came to the copy";
    EXPECT_TRUE (d.existsAsFile()) << "Save As dropped by the quit";
    EXPECT_EQ (controller->currentSetupPath, d.getFullPathName());
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ (setupFiles().getChildFile ("_d/Group_1/m" + juce::String (i) + ".wav").loadFileAsString(),
                   "measurement " + juce::String (i));
}

// A quit that waits for a copy on a disk that no longer answers (the copy
// held at its last file) ends at once at a second request to end: File >
// Exit or the close button again (asking nothing more), a SIGTERM's quit, or
// the Cancel that the copy's window offers meanwhile, also a window that
// offered none before (a group's rename). Nothing waits for the copy, and
// the user's files are as they were.
TEST_F (MenuActionsTest, ASecondRequestToEndWhileTheQuitWaitsForACopyEndsAtOnce)
{
    openWindow();
    const auto a = setupFiles().getChildFile ("a.kvo");
    const auto dataA = setupFiles().getChildFile ("_a/Group_1");
    ASSERT_NO_FATAL_FAILURE (writeSetupWithMeasurements (a, dataA));
    juce::MemoryBlock setupBefore;
    ASSERT_TRUE (a.loadFileAsData (setupBefore));

    int ends = 0, quits = 0;
    QuitSteps::installEnd ([&] { ++ends; });
    RecordingCopyDisk disk;
    std::unique_ptr<CopyHold> hold;
    std::atomic<int> written { 0 };
    disk.onWritten = [&] (const std::string&) {
        if (++written % 100 == 0)
            hold->hold();
    };

    enum class First { exit, signal };
    enum class Second { exitAgain, signalAgain, cancel };
    struct Case
    {
        const char* name;
        bool saveAs;   // else a rename's copy, whose window has no Cancel of its own
        First first;
        Second second;
    };
    const Case cases[] = {
        { "Exit, then Exit", true, First::exit, Second::exitAgain },
        { "SIGTERM, then Exit", true, First::signal, Second::exitAgain },
        { "Exit, then SIGTERM", true, First::exit, Second::signalAgain },
        { "Exit, then Cancel", true, First::exit, Second::cancel },
        { "SIGTERM, then the rename's Cancel", false, First::signal, Second::cancel },
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        hold = std::make_unique<CopyHold>();
        written = 0;
        ends = quits = 0;
        const auto target = setupFiles().getChildFile ("copy" + juce::String (++n) + ".kvo");
        if (c.saveAs)
        {
            chooser.answers = { target };
            pick (AppMenus::file, 4);
        }
        else
            DataCopyWindow::copy (setupFiles().getChildFile ("_a"), setupFiles().getChildFile ("_a/Stage"),
                                  "Rename Group", false, DataCopyJournal::Purpose::rename, {});
        ASSERT_TRUE (dispatchUntil ([&] { return hold->isHeld() && JobWindow::latest() != nullptr; }, 10000));
        auto* copyWindow = JobWindow::latest();
        EXPECT_EQ (copyWindow->cancelOffered(), c.saveAs);

        if (c.first == First::exit)
            EXPECT_FALSE (QuitSteps::mayQuit (alerts, [&] { ++quits; }));
        else
            EXPECT_FALSE (QuitSteps::quitNowOrAfterCopies ([&] { ++quits; }));
        EXPECT_TRUE (QuitSteps::waitingForCopies());
        EXPECT_TRUE (copyWindow->cancelOffered()) << "the quit's Cancel";
        dispatch (50);
        EXPECT_EQ (ends, 0);
        const auto questions = alerts.shown().size();

        if (c.second == Second::exitAgain)
            EXPECT_FALSE (QuitSteps::mayQuit (alerts, [&] { ++quits; }));
        else if (c.second == Second::signalAgain)
            EXPECT_FALSE (QuitSteps::quitNowOrAfterCopies ([&] { ++quits; }));
        else
            copyWindow->cancel();
        EXPECT_EQ (ends, 1) << "the program did not end at once";
        EXPECT_EQ (alerts.shown().size(), questions) << "asked again";
        EXPECT_TRUE (hold->isHeld()) << "it waited for the copy";
        juce::MemoryBlock setupNow;
        ASSERT_TRUE (a.loadFileAsData (setupNow));
        EXPECT_TRUE (setupNow == setupBefore);
        EXPECT_EQ (dataA.getChildFile ("m99.wav").loadFileAsString(), "measurement 99");

        // Here the program goes on (the end is the test's): the copy ends
        // and the first quit follows it, once.
        hold->release();
        ASSERT_TRUE (dispatchUntil ([] { return ! DataCopyWindow::running(); }, 10000));
        // The quit follows the copy's end through its follow-up, which a
        // loaded machine may deliver after the copy's window went.
        ASSERT_TRUE (dispatchUntil ([&] { return quits >= 1 && ! QuitSteps::waitingForCopies(); }, 10000))
            << "the quit never followed the copy's end";
        ASSERT_TRUE (settled());
        EXPECT_FALSE (hold->ranOut.load());
        EXPECT_EQ (quits, 1);
        EXPECT_FALSE (QuitSteps::waitingForCopies());
    }
    QuitSteps::installEnd (nullptr);
}

// A quit while the task thread is held on a disk that does not answer (a
// group rename's look at its folders) waits for it only in a window of its
// own with the Cancel that ends at once; Cancel, a second File > Exit, the
// close button or a second SIGTERM ends it at once, and when the disk answers
// first the quit follows.
TEST_F (MenuActionsTest, AQuitWhileTheTaskThreadIsHeldOnTheDiskWaitsInItsWindowAndEndsAtOnceWhenAskedAgain)
{
    openWindow();
    const auto setupFile = juce::File (controller->currentSetupPath);
    const auto data = setupFile.getSiblingFile ("_" + setupFile.getFileNameWithoutExtension());
    RecordingCopyDisk disk;
    std::unique_ptr<CopyHold> hold;
    std::atomic<bool> onTheMessageThread { false };
    disk.onLooking = [&] (const std::string&) {
        if (juce::MessageManager::getInstance()->isThisTheMessageThread())
            onTheMessageThread = true;
        else if (hold != nullptr)
            hold->hold();
    };
    CopiesEnd copiesEnd ([&] {
        if (hold != nullptr)
            hold->release();
    });
    int ends = 0, quits = 0;
    QuitSteps::installEnd ([&] { ++ends; });

    enum class First { exit, signal };
    enum class Second { cancel, exitAgain, closeButton, signalAgain, none };
    struct Case
    {
        const char* name;
        First first;
        Second second;
    };
    const Case cases[] = {
        { "Exit, then Cancel", First::exit, Second::cancel },
        { "SIGTERM, then Exit", First::signal, Second::exitAgain },
        { "Exit, then the close button", First::exit, Second::closeButton },
        { "Exit, then SIGTERM", First::exit, Second::signalAgain },
        { "SIGTERM, and the disk answers", First::signal, Second::none },
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        mainComponent->showMainPanel (false);
        ASSERT_TRUE (settled());
        ends = quits = 0;
        const auto group = controller->setup->activeGroup()->Group_Name;
        ASSERT_TRUE (data.getChildFile (group).createDirectory());
        ASSERT_TRUE (data.getChildFile (group).getChildFile ("m.wav").replaceWithText ("cal"));
        hold = std::make_unique<CopyHold>();
        GroupPresetMenu::handle (3);   // Edit
        auto* edit = groupPageRead();
        ASSERT_NE (edit, nullptr);
        const auto name = "Look" + juce::String (++n);
        edit->nameEditor.setText (name, false);
        edit->buttonClicked (&edit->confirmButton);
        ASSERT_TRUE (dispatchUntil ([&] { return hold->isHeld() || onTheMessageThread; }, 10000));
        ASSERT_FALSE (onTheMessageThread.load());
        ASSERT_FALSE (DataCopyWindow::running());

        if (c.first == First::exit)
            EXPECT_FALSE (QuitSteps::mayQuit (alerts, [&] { ++quits; }));
        else
            EXPECT_FALSE (QuitSteps::quitNowOrAfterCopies ([&] { ++quits; }));
        EXPECT_TRUE (QuitSteps::waitingForCopies());
        auto* quitting = JobWindow::latest();
        ASSERT_NE (quitting, nullptr) << "the quit waits unseen";
        EXPECT_EQ (quitting->title(), "Quitting");
        EXPECT_TRUE (quitting->cancelOffered());
        dispatch (50);
        EXPECT_EQ (ends, 0);
        EXPECT_EQ (quits, 0) << "the quit did not wait for the task thread";

        if (c.second == Second::cancel)
            quitting->cancel();
        else if (c.second == Second::exitAgain)
        {
            EXPECT_FALSE (QuitSteps::mayQuit (alerts, [&] { ++quits; }));
        }
        else if (c.second == Second::closeButton)
            window->closeButtonPressed();
        else if (c.second == Second::signalAgain)
        {
            EXPECT_FALSE (QuitSteps::quitNowOrAfterCopies ([&] { ++quits; }));
        }
        if (c.second != Second::none)
        {
            EXPECT_EQ (ends, 1) << "the program did not end at once";
            EXPECT_TRUE (hold->isHeld()) << "it waited for the disk";
        }

        // Here the program goes on (the end is the test's): once the disk
        // answers the first quit follows, once.
        hold->release();
        ASSERT_TRUE (dispatchUntil ([&] { return quits == 1; }, 10000)) << "the quit never followed the disk's answer";
        EXPECT_FALSE (QuitSteps::waitingForCopies());
        ASSERT_TRUE (dispatchUntil ([] { return ! DataCopyWindow::running() && ! JobWindow::anyRunning(); }, 10000));
        ASSERT_TRUE (settled());
        EXPECT_FALSE (hold->ranOut.load());
        EXPECT_EQ (quits, 1);
        EXPECT_EQ (ends, c.second == Second::none ? 0 : 1);
    }
    QuitSteps::installEnd (nullptr);
}

// File > Exit while a mute the user clicked is still queued on the task
// thread, behind work that holds it, and the quit's save has nothing to
// wait for (a new setup without a file): the quit waits in its window for
// the mute and quits only once the mute has gone out.
TEST_F (MenuActionsTest, AnExitWaitsInItsWindowForAClickStillQueuedOnTheTaskThread)
{
    openWindow();
    controller->CreateNewSetup();
    ASSERT_TRUE (controller->currentSetupPath.isEmpty());
    mainComponent->showMainPanel (false);
    ASSERT_TRUE (settled());
    auto* panel = dynamic_cast<MonitorControllerComponent*> (page());
    ASSERT_NE (panel, nullptr);
    ASSERT_FALSE (MUTED.load());
    int quits = 0;
    bool mutedAtTheQuit = false;
    QuitSteps::installQuit ([&] {
        ++quits;
        mutedAtTheQuit = MUTED.load();
    });
    {
        HeldTasks held;
        GuiFixture::click (panel->muteButton);
        pick (AppMenus::file, 8);
        EXPECT_EQ (quits, 0) << "the quit did not wait for the task thread";
        EXPECT_TRUE (QuitSteps::waitingForCopies());
        auto* quitting = JobWindow::latest();
        ASSERT_NE (quitting, nullptr) << "the quit waits unseen";
        EXPECT_EQ (quitting->title(), "Quitting");
        EXPECT_TRUE (quitting->cancelOffered());
        ASSERT_TRUE (held.release());
    }
    EXPECT_TRUE (dispatchUntil ([&] { return quits == 1; }, 10000)) << "the quit never followed the task thread";
    EXPECT_TRUE (mutedAtTheQuit) << "quit before the mute went out";
    EXPECT_FALSE (QuitSteps::waitingForCopies());
    ASSERT_TRUE (dispatchUntil ([] { return ! JobWindow::anyRunning(); }, 10000));
    ASSERT_TRUE (settled());
    QuitSteps::installQuit (nullptr);
    EXPECT_EQ (quits, 1);
    // The program went on here (the quit was the test's): the mute is taken back.
    GuiFixture::click (panel->muteButton);
    ASSERT_TRUE (settled());
    EXPECT_FALSE (MUTED.load());
}

// A copy's start looks at its source beside the message thread (whether it
// is large enough for the job window): with the source's disk held there, as
// a network mount that does not answer, the message thread answers, the
// copy's window comes up to show that it goes on, and the copy ends once the
// disk answers. File > Save As, a group's rename and its duplicate alike.
TEST_F (MenuActionsTest, TheMessageThreadAnswersWhileACopysSourceIsHeldAtItsStart)
{
    openWindow();
    const auto setupFile = juce::File (controller->currentSetupPath);
    const auto data = setupFile.getSiblingFile ("_" + setupFile.getFileNameWithoutExtension());
    RecordingCopyDisk disk;
    std::unique_ptr<CopyHold> hold;
    std::atomic<bool> onTheMessageThread { false };
    std::atomic<int> looks { 0 }, holdAt { 1 };
    disk.onLooking = [&] (const std::string&) {
        // Held here on the message thread, the test itself would wait.
        if (juce::MessageManager::getInstance()->isThisTheMessageThread())
            onTheMessageThread = true;
        else if (++looks == holdAt)
            hold->hold();
    };
    CopiesEnd copiesEnd ([&] {
        if (hold != nullptr)
            hold->release();
    });

    enum class Kind { saveAs, rename, duplicate };
    struct Case
    {
        const char* name;
        Kind kind;
        const char* title;
        int looksBefore;   // the rename's look at its folders on the task thread comes first
    };
    // Save As last: the setup is then another file, with another data folder.
    const Case cases[] = {
        { "rename", Kind::rename, "Rename Group", 1 },
        { "duplicate", Kind::duplicate, "Duplicate", 0 },
        { "Save As", Kind::saveAs, "RNX4 - Save As...", 0 },
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        mainComponent->showMainPanel (false);
        ASSERT_TRUE (settled());
        const auto group = controller->setup->activeGroup()->Group_Name;
        ASSERT_TRUE (data.getChildFile (group).createDirectory());
        ASSERT_TRUE (data.getChildFile (group).getChildFile ("m.wav").replaceWithText ("cal"));
        const auto groups = controller->setup->groups.size();
        hold = std::make_unique<CopyHold>();
        looks = 0;
        holdAt = c.looksBefore + 1;

        const auto name = "Held" + juce::String (++n);
        const auto target = setupFiles().getChildFile (name + ".kvo");
        if (c.kind == Kind::saveAs)
        {
            chooser.answers = { target };
            pick (AppMenus::file, FileMenuActions::saveAsItem);
        }
        else if (c.kind == Kind::rename)
        {
            GroupPresetMenu::handle (3);   // Edit
            auto* edit = groupPageRead();
            ASSERT_NE (edit, nullptr);
            edit->nameEditor.setText (name, false);
            edit->buttonClicked (&edit->confirmButton);
        }
        else
            GroupPresetMenu::handle (2);   // Duplicate

        ASSERT_TRUE (dispatchUntil ([&] { return hold->isHeld() || onTheMessageThread; }, 10000)) << "the source was never looked at";
        ASSERT_FALSE (onTheMessageThread.load()) << "the copy's source was looked at on the message thread";
        bool beat = false;
        juce::MessageManager::callAsync ([&beat] { beat = true; });
        EXPECT_TRUE (dispatchUntil ([&beat] { return beat; }, 10000)) << "the message thread waited for the disk";
        ASSERT_TRUE (dispatchUntil ([] { return JobWindow::latest() != nullptr; }, 10000)) << "nothing shows that the copy goes on";
        EXPECT_EQ (JobWindow::latest()->title(), c.title);

        hold->release();
        ASSERT_TRUE (dispatchUntil ([] { return ! DataCopyWindow::running() && ! JobWindow::anyRunning(); }, 10000));
        ASSERT_TRUE (settled());
        EXPECT_FALSE (hold->ranOut.load());
        if (c.kind == Kind::saveAs)
        {
            EXPECT_EQ (controller->currentSetupPath, target.getFullPathName());
            EXPECT_EQ (setupFiles().getChildFile ("_" + name).getChildFile (group).getChildFile ("m.wav").loadFileAsString(), "cal");
        }
        else if (c.kind == Kind::rename)
        {
            EXPECT_EQ (underLock ([&] { return controller->setup->activeGroup()->Group_Name; }), name);
            EXPECT_EQ (data.getChildFile (name).getChildFile ("m.wav").loadFileAsString(), "cal");
        }
        else
        {
            ASSERT_EQ (underLock ([&] { return controller->setup->groups.size(); }), groups + 1);
            const auto copied = controller->setup->groups.back()->Group_Name;
            EXPECT_EQ (data.getChildFile (copied).getChildFile ("m.wav").loadFileAsString(), "cal") << copied;
        }
    }
}

// A setup written beside takes its bytes, then waits for the disk; a later
// state of the setup is written meanwhile by a writer beside the task thread
// (as the end of a Save As or of a conversion at a quit writes it, File >
// Save itself queues behind the held write). The bytes taken first never
// land over it when the disk answers.
TEST_F (MenuActionsTest, AWriteBesideHeldAtTheDiskNeverPutsAnOlderSetupOverALaterSave)
{
    openWindow();
    const ShellCopier copier;
    RecordingCopyDisk disk;
    CopyHold hold;
    std::atomic<bool> armed { true };
    std::atomic<int> touched { 0 };
    const auto path = controller->currentSetupPath;
    disk.onTouching = [&] (const std::string& touchedPath) {
        if (juce::String (touchedPath) != path)
            return;
        ++touched;
        if (! juce::MessageManager::getInstance()->isThisTheMessageThread() && armed.exchange (false))
            hold.hold();
    };
    CopiesEnd copiesEnd ([&] { hold.release(); });
    const auto groups = controller->setup->groups.size();
    pick (AppMenus::groupPreset, 2);   // Duplicate: its setup is written beside
    ASSERT_TRUE (dispatchUntil ([&] { return hold.isHeld(); }, 10000)) << "the setup file was never written beside";
    {
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        ASSERT_EQ (controller->setup->groups.size(), groups + 1);
        controller->setup->activeGroup()->Group_Name = "SavedLater";
    }
    ASSERT_TRUE (controller->files().WriteSetup (path, false));
    ASSERT_EQ (touched.load(), 2);
    ASSERT_TRUE (juce::File (path).loadFileAsString().contains ("SavedLater")) << "the later save did not land";
    hold.release();
    ASSERT_TRUE (dispatchUntil ([] { return ! DataCopyWindow::running() && ! JobWindow::anyRunning(); }, 10000));
    ASSERT_TRUE (settled());
    EXPECT_FALSE (hold.ranOut.load());
    EXPECT_EQ (touched.load(), 2) << "written once more after the held write";
    EXPECT_TRUE (juce::File (path).loadFileAsString().contains ("SavedLater"))
        << "the older bytes written beside came back over the later save";
}

// What the group preset menu, the Setup menu's level restriction, the layout
// editor's Confirm and File > Save As write or look at under the setup's
// folders (the setup file, a group folder's look for a link, a deleted
// group's removal) happens beside the message thread: with the disk held at
// the setup file's write, as a network mount that does not answer, the
// message thread answers, and once the disk answers the work is done and
// written.
TEST_F (MenuActionsTest, TheMessageThreadAnswersWhileTheSetupsDiskIsHeldAfterAGroupOrSaveAsChange)
{
    openWindow();
    const ShellCopier copier;
    const auto setupFile = juce::File (controller->currentSetupPath);
    const auto data = setupFile.getSiblingFile ("_" + setupFile.getFileNameWithoutExtension());
    RecordingCopyDisk disk;
    std::unique_ptr<CopyHold> hold;
    std::mutex touchedLock;
    juce::StringArray onTheMessageThread;
    std::atomic<bool> armed { false };
    disk.onTouching = [&] (const std::string& path) {
        // Held here on the message thread, the test itself would wait.
        if (juce::MessageManager::getInstance()->isThisTheMessageThread())
        {
            std::lock_guard<std::mutex> g (touchedLock);
            onTheMessageThread.add (path);
        }
        else if (juce::String (path).endsWith (".kvo") && armed.exchange (false))
            hold->hold();
    };
    std::atomic<bool> removedOnTheMessageThread { false }, removalBegun { false };
    FolderRemoval::onOpening ([&] (const std::string&) {
        removalBegun = true;
        if (juce::MessageManager::getInstance()->isThisTheMessageThread())
            removedOnTheMessageThread = true;
    });
    struct HookGoes
    {
        ~HookGoes() { FolderRemoval::onOpening (nullptr); }
    } hookGoes;
    CopiesEnd copiesEnd ([&] {
        if (hold != nullptr)
            hold->release();
    });
    const auto written = [] (const juce::File& file) { return file.loadFileAsString(); };

    enum class Kind { duplicate, remove, rename, restriction, layout, saveAs };
    struct Case
    {
        const char* name;
        Kind kind;
    };
    // In this order: the duplicate makes the group the delete removes; Save
    // As last, the setup then being another file.
    const Case cases[] = {
        { "duplicate", Kind::duplicate },
        { "delete", Kind::remove },
        { "level restriction", Kind::restriction },
        { "layout edit", Kind::layout },
        { "Save As", Kind::saveAs },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        mainComponent->showMainPanel (false);
        ASSERT_TRUE (settled());
        const auto group = controller->setup->activeGroup()->Group_Name;
        ASSERT_TRUE (data.getChildFile (group).createDirectory());
        ASSERT_TRUE (data.getChildFile (group).getChildFile ("m.wav").replaceWithText ("cal"));
        const auto groups = controller->setup->groups.size();
        hold = std::make_unique<CopyHold>();
        armed = true;

        const auto target = setupFiles().getChildFile ("HeldSave.kvo");
        if (c.kind == Kind::duplicate)
            pick (AppMenus::groupPreset, 2);
        else if (c.kind == Kind::remove)
            pick (AppMenus::groupPreset, 5);   // answered Yes
        else if (c.kind == Kind::rename)
        {
            pick (AppMenus::groupPreset, 3);   // Edit
            auto* edit = groupPageRead();
            ASSERT_NE (edit, nullptr);
            edit->nameEditor.setText ("Renamed", false);
            edit->buttonClicked (&edit->confirmButton);
        }
        else if (c.kind == Kind::restriction)
        {
            controller->level().set (-20.5f, false);
            pick (AppMenus::setup, 6);
        }
        else if (c.kind == Kind::layout)
        {
            pick (AppMenus::setup, 14);
            auto* layout = dynamic_cast<CreateLayoutComponent*> (page());
            ASSERT_NE (layout, nullptr);
            layout->buttonClicked (&layout->confirmButton);
        }
        else
        {
            chooser.answers = { target };
            pick (AppMenus::file, FileMenuActions::saveAsItem);
        }

        ASSERT_TRUE (dispatchUntil ([&] { return hold->isHeld(); }, 10000)) << "the setup file was never written beside";
        bool beat = false;
        juce::MessageManager::callAsync ([&beat] { beat = true; });
        EXPECT_TRUE (dispatchUntil ([&beat] { return beat; }, 10000)) << "the message thread waited for the disk";
        // Until the write has ended: the restriction not yet told, the
        // layout page still up with its buttons off.
        const auto restrictionTold = juce::String ("Max level restriction is set to -20.5 dB.");
        if (c.kind == Kind::restriction)
        {
            EXPECT_NE (lastMessage(), restrictionTold);
        }
        if (c.kind == Kind::layout)
        {
            auto* layout = dynamic_cast<CreateLayoutComponent*> (page());
            ASSERT_NE (layout, nullptr) << "the page went before its write ended";
            EXPECT_FALSE (layout->confirmButton.isEnabled());
            EXPECT_FALSE (layout->cancelButton.isEnabled());
        }

        removalBegun = false;
        hold->release();
        // The delete's removal starts in its job window only once the save
        // beside has come back: until then no window runs.
        if (c.kind == Kind::remove)
        {
            ASSERT_TRUE (dispatchUntil ([&] { return removalBegun.load(); }, 10000)) << "the removal never began";
        }
        ASSERT_TRUE (dispatchUntil ([] { return ! DataCopyWindow::running() && ! JobWindow::anyRunning(); }, 10000));
        ASSERT_TRUE (settled());
        // A write's follow-up is posted to the message thread as its task ends.
        if (c.kind == Kind::saveAs)
        {
            ASSERT_TRUE (dispatchUntil ([&] { return controller->currentSetupPath == target.getFullPathName(); }, 10000));
        }
        EXPECT_FALSE (hold->ranOut.load());
        {
            std::lock_guard<std::mutex> g (touchedLock);
            EXPECT_TRUE (onTheMessageThread.isEmpty()) << "on the message thread: " << onTheMessageThread.joinIntoString (", ");
        }
        EXPECT_FALSE (removedOnTheMessageThread.load());
        const auto file = juce::File (controller->currentSetupPath);
        if (c.kind == Kind::duplicate)
        {
            ASSERT_EQ (underLock ([&] { return controller->setup->groups.size(); }), groups + 1);
            const auto copied = controller->setup->groups.back()->Group_Name;
            EXPECT_EQ (data.getChildFile (copied).getChildFile ("m.wav").loadFileAsString(), "cal") << copied;
            EXPECT_TRUE (written (file).contains (copied));
        }
        else if (c.kind == Kind::remove)
        {
            ASSERT_EQ (underLock ([&] { return controller->setup->groups.size(); }), groups - 1);
            EXPECT_FALSE (data.getChildFile (group).exists()) << "the deleted group's data folder stayed";
            EXPECT_FALSE (written (file).contains (group));
        }
        else if (c.kind == Kind::rename)
        {
            EXPECT_EQ (underLock ([&] { return controller->setup->activeGroup()->Group_Name; }), "Renamed");
            EXPECT_EQ (data.getChildFile ("Renamed").getChildFile ("m.wav").loadFileAsString(), "cal");
            EXPECT_TRUE (written (file).contains ("Renamed"));
        }
        else if (c.kind == Kind::restriction)
        {
            EXPECT_TRUE (written (file).contains ("Volume_Max_Limit: -20.5"));
            EXPECT_EQ (lastMessage(), restrictionTold);
        }
        else if (c.kind == Kind::layout)
        {
            EXPECT_NE (dynamic_cast<MonitorControllerComponent*> (page()), nullptr) << "the main panel did not follow";
        }
        else
        {
            // The setup becomes the new file when the write beside has come
            // back to the message thread, which may be after the task
            // thread fell idle.
            EXPECT_TRUE (dispatchUntil ([&] { return controller->currentSetupPath == target.getFullPathName(); }, 10000))
                << controller->currentSetupPath;
            EXPECT_TRUE (target.existsAsFile());
        }
    }
}

// A setup of the previous version is converted on open: its data folder is
// copied for the converted file beside the message thread (the job window for
// a long one), the open in progress goes on when the copy has ended, and a
// setup opened meanwhile is left alone (no converted file written for it).
TEST_F (MenuActionsTest, AnOlderSetupsDataIsCopiedBesideAndItsOpenGoesOnWhenTheCopyEnds)
{
    openWindow();
    const ShellCopier copier;
    const auto a = setupFiles().getChildFile ("a.kvo");
    ASSERT_TRUE (controller->files().WriteSetup (a.getFullPathName(), false));
    const auto elsewhere = folder.getFile().getChildFile ("home/old");
    ASSERT_TRUE (elsewhere.createDirectory());
    const auto original = elsewhere.getChildFile ("conv.kvo");
    ASSERT_TRUE (controller->files().WriteSetup (original.getFullPathName(), false));
    original.replaceWithText (original.loadFileAsString().replace ("Magic: RNX4_v2", "Magic: RNXv3_1"));
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE (elsewhere.getChildFile ("_conv/Group_1/m" + juce::String (i) + ".wav").create());
    ASSERT_TRUE (controller->files().ReadSetup (a.getFullPathName()));

    RecordingCopyDisk disk;
    auto hold = std::make_unique<CopyHold>();
    disk.onStep = [&] (const RecordingCopyDisk::Step& step) {
        if (step.kind == RecordingCopyDisk::Kind::syncData)
            hold->hold();
    };
    bool opened = false;
    CopiesEnd copiesEnd ([&] { hold->release(); });
    SetupOpening::open (*controller, original.getFullPathName(),
                        [&] (const MainController::SetupOpen&, bool loaded) { opened = loaded; });
    ASSERT_TRUE (dispatchUntil ([&] { return hold->isHeld() && JobWindow::latest() != nullptr; }, 10000));
    EXPECT_EQ (JobWindow::latest()->title(), "Opening a setup");
    bool beat = false;
    juce::MessageManager::callAsync ([&beat] { beat = true; });
    ASSERT_TRUE (dispatchUntil ([&] { return beat; }, 10000)) << "the message thread goes on";
    const auto converted = setupFiles().getChildFile ("conv.kvo");
    EXPECT_FALSE (converted.exists());
    EXPECT_TRUE (SetupOpening::running (*controller));
    EXPECT_FALSE (opened);
    hold->release();
    ASSERT_TRUE (settled());
    EXPECT_FALSE (hold->ranOut.load());
    EXPECT_TRUE (opened);
    EXPECT_TRUE (converted.loadFileAsString().contains ("Magic: RNX4_v2"));
    EXPECT_EQ (setupFiles().getChildFile ("_conv/Group_1").findChildFiles (juce::File::findFiles, false).size(), 100);
    EXPECT_EQ (controller->currentSetupPath, original.getFullPathName());
    EXPECT_EQ (controller->recentSetupFiles[1], converted.getFullPathName());

    // Again, with another setup opened while the copy is held.
    ASSERT_TRUE (controller->files().ReadSetup (a.getFullPathName()));
    hold = std::make_unique<CopyHold>();
    SetupOpening::open (*controller, original.getFullPathName(), {});
    ASSERT_TRUE (dispatchUntil ([&] { return hold->isHeld(); }, 10000));
    ASSERT_TRUE (controller->files().ReadSetup (a.getFullPathName()));
    hold->release();
    ASSERT_TRUE (settled());
    EXPECT_FALSE (setupFiles().getChildFile ("conv(2).kvo").exists()) << "written for a setup no longer open";
    EXPECT_EQ (controller->currentSetupPath, a.getFullPathName());
}

// An older setup opened by File > Open from a name with blanks and a tab is
// converted into "Setup Files" under that name, its data folder beside: the
// setup of the trimmed name there is another file and stays as it was.
TEST_F (MenuActionsTest, AnOlderSetupIsConvertedUnderItsOwnNameBesideOneOfTheTrimmedName)
{
    openWindow();
    const auto elsewhere = folder.getFile().getChildFile ("home/old");
    ASSERT_TRUE (elsewhere.createDirectory());
    const auto original = FolderListing::childFile (elsewhere, " conv\t.kvo");
    ASSERT_TRUE (controller->files().WriteSetup (original.getFullPathName(), false));
    ASSERT_TRUE (original.replaceWithText (original.loadFileAsString().replace ("Magic: RNX4_v2", "Magic: RNXv3_1")));
    ASSERT_TRUE (FolderListing::childFile (elsewhere, "_ conv\t").getChildFile ("Group_1/m.wav").create());
    const auto trimmed = setupFiles().getChildFile ("conv.kvo");
    ASSERT_TRUE (trimmed.replaceWithText ("another setup of the trimmed name"));
    ASSERT_TRUE (controller->files().WriteSetup (setupFiles().getChildFile ("a.kvo").getFullPathName(), false));

    chooser.answers = { original };
    pick (AppMenus::file, FileMenuActions::openItem);
    ASSERT_TRUE (settled());
    const auto converted = FolderListing::childFile (setupFiles(), " conv\t.kvo");
    EXPECT_TRUE (converted.loadFileAsString().contains ("Magic: RNX4_v2"));
    EXPECT_TRUE (FolderListing::childFile (setupFiles(), "_ conv\t").getChildFile ("Group_1/m.wav").existsAsFile());
    EXPECT_EQ (trimmed.loadFileAsString(), "another setup of the trimmed name");
    EXPECT_FALSE (setupFiles().getChildFile ("_conv").exists());
    EXPECT_EQ (controller->currentSetupPath, original.getFullPathName());
    EXPECT_EQ (controller->recentSetupFiles[1], converted.getFullPathName());
    EXPECT_TRUE (alerts.shown().empty()) << lastMessage();
}

// A last used setup of the previous version (the program ended without its
// quit's save) is converted at start-up as File > Open converts one: its data
// folder is copied beside the message thread, in the job window over the main
// window, which answers meanwhile; a SIGTERM waits for the copy; once it has
// ended the converted file is written and the setup is the user's.
TEST_F (MenuActionsTest, AnOlderLastUsedSetupIsConvertedAtStartUpBesideTheWindow)
{
    const ShellCopier copier;
    Heartbeat heartbeat;
    RecordingCopyDisk disk;
    CopyHold hold;
    juce::File original;
    ASSERT_NO_FATAL_FAILURE (startWithAnOlderSetup (disk, hold, original));
    ASSERT_TRUE (dispatchUntil ([&] { return hold.isHeld() && JobWindow::latest() != nullptr; }, 10000));
    EXPECT_EQ (JobWindow::latest()->title(), "Opening a setup");
    const double beatBefore = heartbeat.last;
    ASSERT_TRUE (dispatchUntil ([&] { return heartbeat.last > beatBefore; }, 10000)) << "the message thread goes on";
    EXPECT_LT (heartbeat.longest, 5000.0) << "the message thread was held from the first frame on";
    EXPECT_TRUE (SetupOpening::running (*controller));
    EXPECT_TRUE (controller->isSetupAheadOfPath()) << "nothing saves the setup meanwhile";
    EXPECT_FALSE (convertedSetup().exists());
    int quits = 0;
    EXPECT_FALSE (QuitSteps::quitNowOrAfterCopies ([&] { ++quits; })) << "SIGTERM waits for the copy";

    hold.release();
    ASSERT_TRUE (settled());
    ASSERT_TRUE (dispatchUntil ([&] { return quits == 1; }, 10000)) << "and quits once it has ended";
    // The converted file is written beside: the quit may have waited for it
    // in its window, which goes once the wait has ended.
    ASSERT_TRUE (dispatchUntil ([] { return ! JobWindow::anyRunning(); }, 10000));
    EXPECT_FALSE (hold.ranOut.load());
    expectConvertedWhole();
    EXPECT_FALSE (controller->isSetupAheadOfPath());
    EXPECT_EQ (controller->currentSetupPath, original.getFullPathName());
    EXPECT_EQ (controller->recentSetupFiles[1], convertedSetup().getFullPathName());
    EXPECT_TRUE (controller->setupLoaded);
    ASSERT_TRUE (controller->files().WriteSetup (controller->currentSetupPath, false)) << "the setup is saved as any";
    EXPECT_TRUE (original.loadFileAsString().contains ("Magic: RNX4_v2"));
}

// A quit while the start-up's conversion copies waits for it and writes the
// converted setup whole.
TEST_F (MenuActionsTest, AQuitDuringTheStartUpsConversionWritesTheConvertedSetupWhole)
{
    const ShellCopier copier;
    RecordingCopyDisk disk;
    CopyHold hold;
    juce::File original;
    ASSERT_NO_FATAL_FAILURE (startWithAnOlderSetup (disk, hold, original));
    ASSERT_TRUE (dispatchUntil ([&] { return hold.isHeld(); }, 10000));
    hold.releaseWhen ([] { return JobWindow::endingAll(); });
    QuitSteps::prepare ({});
    EXPECT_FALSE (hold.ranOut.load()) << "the quit never came to the copy";
    expectConvertedWhole();
    EXPECT_EQ (controller->currentSetupPath, original.getFullPathName());
    EXPECT_TRUE (original.loadFileAsString().contains ("Magic: RNX4_v2")) << "the quit saved the converted setup";
}

// The main window's close on the group page while "Rename Group" copies the
// group's data folder asks as the quit does: Yes carries the rename out whole
// (the setup file names the new name, which the page's going reads again, its
// folder whole) and then leaves the page; No keeps the page and its Confirm
// goes on when the copy has ended.
TEST_F (MenuActionsTest, TheCloseOnTheGroupPageDuringARenamesCopyAsksAndKeepsTheRenameWhole)
{
    openWindow();
    const auto setupFile = juce::File (controller->currentSetupPath);
    const auto data = [&] (const juce::String& group) {
        return setupFile.getSiblingFile ("_" + setupFile.getFileNameWithoutExtension()).getChildFile (group);
    };
    ASSERT_TRUE (data ("Mix").createDirectory());
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE (data ("Mix").getChildFile ("m" + juce::String (i) + ".wav").replaceWithText ("cal " + juce::String (i)));
    RecordingCopyDisk disk;
    std::unique_ptr<CopyHold> hold;
    disk.onStep = [&] (const RecordingCopyDisk::Step& step) {
        if (step.kind == RecordingCopyDisk::Kind::syncData)
            hold->hold();
    };
    const auto renameHeld = [&] (const juce::String& name) -> EditGroupComponent* {
        hold = std::make_unique<CopyHold>();
        GroupPresetMenu::handle (3);   // Edit
        auto* edit = groupPageRead();
        if (edit == nullptr)
            return nullptr;
        edit->nameEditor.setText (name, false);
        edit->buttonClicked (&edit->confirmButton);
        if (! dispatchUntil ([&] { return hold->isHeld(); }, 10000))
            return nullptr;
        EXPECT_FALSE (edit->cancelButton.isEnabled()) << "Cancel would read the setup again under the copy";
        EXPECT_FALSE (edit->previousButton.isEnabled());
        return edit;
    };
    const auto expectCopied = [&] (const juce::String& group) {
        for (int i = 0; i < 100; ++i)
            EXPECT_EQ (data (group).getChildFile ("m" + juce::String (i) + ".wav").loadFileAsString(), "cal " + juce::String (i));
    };

    // Yes: the page goes once the rename is whole.
    auto* edit = renameHeld ("Stage");
    ASSERT_NE (edit, nullptr);
    const auto asked = alerts.shown().size();
    window->closeButtonPressed();
    ASSERT_EQ (alerts.shown().size(), asked + 1);
    EXPECT_EQ (alerts.last().title, "Copy in progress");
    EXPECT_EQ (lastMessage(), "A data folder is still being copied. Close the page when the copy has ended?");
    dispatch (50);
    EXPECT_EQ (page(), edit) << "the page waits for the copy";
    hold->release();
    ASSERT_TRUE (dispatchUntil ([&] { return mainComponent->mainPanelShown(); }, 10000));
    ASSERT_TRUE (settled());
    EXPECT_FALSE (hold->ranOut.load());
    EXPECT_EQ (underLock ([&] { return controller->setup->groups[0]->Group_Name; }), "Stage") << "the rename was undone by the page's going";
    EXPECT_TRUE (setupFile.loadFileAsString().contains ("Stage"));
    expectCopied ("Stage");

    // No: the page stays, and Confirm goes on when the copy has ended.
    alerts.answers = { ScriptedAlerts::Answer::no };
    edit = renameHeld ("Balcony");
    ASSERT_NE (edit, nullptr);
    window->closeButtonPressed();
    EXPECT_EQ (alerts.last().title, "Copy in progress");
    dispatch (50);
    EXPECT_EQ (page(), edit);
    hold->release();
    ASSERT_TRUE (dispatchUntil ([&] { return page() != edit; }, 10000)) << "Confirm went on";
    ASSERT_TRUE (settled());
    EXPECT_FALSE (mainComponent->mainPanelShown()) << "No left the page";
    EXPECT_EQ (underLock ([&] { return controller->setup->groups[0]->Group_Name; }), "Balcony");
    expectCopied ("Balcony");
}

// The main window's close on the group page while a confirmed rename's first
// look at the group's folders waits on the disk: the close settles the rename
// first (its name stored and written, its copy asked about as any copy),
// then the page goes and reads the setup again, which names the new name.
// Without a data folder (nothing to copy) and with one (the copy follows the
// look, and the close asks about it as it does for any copy).
TEST_F (MenuActionsTest, TheCloseOnTheGroupPageWhileTheRenamesLookIsHeldWritesTheRenameFirst)
{
    openWindow();
    const auto setupFile = juce::File (controller->currentSetupPath);
    const auto data = [&] (const juce::String& group) {
        return setupFile.getSiblingFile ("_" + setupFile.getFileNameWithoutExtension()).getChildFile (group);
    };
    RecordingCopyDisk disk;
    std::unique_ptr<CopyHold> look;
    std::atomic<bool> onTheMessageThread { false };
    disk.onLooking = [&] (const std::string&) {
        if (juce::MessageManager::getInstance()->isThisTheMessageThread())
            onTheMessageThread = true;
        else if (look != nullptr)
            look->hold();
    };
    CopiesEnd copiesEnd ([&] {
        if (look != nullptr)
            look->release();
    });
    int n = 0;
    for (const bool withData : { false, true })
    {
        SCOPED_TRACE (withData ? "with a data folder" : "without a data folder");
        mainComponent->showMainPanel (false);
        ASSERT_TRUE (settled());
        const auto from = controller->setup->activeGroup()->Group_Name;
        const auto to = "Closed" + juce::String (++n);
        if (withData)
        {
            ASSERT_TRUE (data (from).createDirectory());
            ASSERT_TRUE (data (from).getChildFile ("m.wav").replaceWithText ("cal"));
        }
        look = std::make_unique<CopyHold>();
        GroupPresetMenu::handle (3);   // Edit
        auto* edit = groupPageRead();
        ASSERT_NE (edit, nullptr);
        edit->nameEditor.setText (to, false);
        edit->buttonClicked (&edit->confirmButton);
        ASSERT_TRUE (dispatchUntil ([&] { return look->isHeld() || onTheMessageThread; }, 10000));
        ASSERT_FALSE (onTheMessageThread.load());

        const auto asked = alerts.shown().size();
        window->closeButtonPressed();
        dispatch (50);
        EXPECT_EQ (page(), edit) << "the page went under the rename";
        EXPECT_EQ (alerts.shown().size(), asked) << "nothing to ask while the look waits";
        look->release();
        ASSERT_TRUE (dispatchUntil ([&] { return mainComponent->mainPanelShown(); }, 10000)) << "the page never went";
        ASSERT_TRUE (dispatchUntil ([] { return ! DataCopyWindow::running(); }, 10000));
        ASSERT_TRUE (settled());
        EXPECT_FALSE (look->ranOut.load());
        EXPECT_EQ (alerts.shown().size(), asked + (withData ? 1u : 0u));
        if (withData)
        {
            EXPECT_EQ (alerts.last().title, "Copy in progress");
            EXPECT_EQ (data (to).getChildFile ("m.wav").loadFileAsString(), "cal");
        }
        EXPECT_EQ (controller->setup->activeGroup()->Group_Name, to) << "the rename was dropped by the page's going";
        EXPECT_TRUE (setupFile.loadFileAsString().contains (to));
    }
}

// A rename's copy note stays until the setup file names the new name, also
// with the calibration pages installed as the program installs them (the
// confirmed rename goes on to the calibration page, which writes nothing):
// once the copy counts as ended, its note is gone and the file names the
// new name, so a stop in between is told at the next start.
TEST_F (MenuActionsTest, TheRenamesCopyNoteStaysUntilTheNewNameIsWrittenWithTheCalibrationPages)
{
    openWindow();
    ASSERT_TRUE (GroupPresetMenu::makeCalibrationPage != nullptr) << "the program installs the calibration pages";
    const auto setupFile = juce::File (controller->currentSetupPath);
    const auto data = [&] (const juce::String& group) {
        return setupFile.getSiblingFile ("_" + setupFile.getFileNameWithoutExtension()).getChildFile (group);
    };
    // The program's own notes, where it keeps them.
    const auto notes = controller->folders().copyJournal();
    const auto from = controller->setup->activeGroup()->Group_Name;
    ASSERT_TRUE (data (from).createDirectory());
    ASSERT_TRUE (data (from).getChildFile ("m.wav").replaceWithText ("cal"));
    CopyHeldAtDataSync held;
    held.hold = std::make_unique<CopyHold>();
    GroupPresetMenu::handle (3);   // Edit
    auto* edit = groupPageRead();
    ASSERT_NE (edit, nullptr);
    edit->nameEditor.setText ("Stage", false);
    edit->buttonClicked (&edit->confirmButton);
    ASSERT_TRUE (dispatchUntil ([&] { return held.hold->isHeld(); }, 10000));
    EXPECT_EQ (notes.getNumberOfChildFiles (juce::File::findFiles), 1);
    held.hold->release();
    ASSERT_TRUE (dispatchUntil ([&] { return page() != edit; }, 10000)) << "Confirm went on";
    EXPECT_FALSE (mainComponent->mainPanelShown()) << "the calibration page follows the rename";
    ASSERT_TRUE (dispatchUntil ([] { return ! DataCopyWindow::running(); }, 10000));
    EXPECT_FALSE (held.hold->ranOut.load());
    // The note goes on the task thread, after the write the copy was for.
    ASSERT_TRUE (settled());
    EXPECT_EQ (notes.getNumberOfChildFiles (juce::File::findFiles), 0);
    EXPECT_TRUE (setupFile.loadFileAsString().contains ("Stage")) << "the copy's note went before the new name was written";
}

// The close on the group page during a rename's copy, answered while the copy
// runs or after it has ended under the question (a short copy without a
// window, a long one in the job window): the answer acts on the state when it
// is given. Yes carries the rename out and leaves the page; No keeps the page,
// and its Confirm goes on to the calibration page as if nothing was asked.
TEST_F (MenuActionsTest, TheCloseOnTheGroupPageActsOnTheAnswerWhenItIsGiven)
{
    openWindow();
    const auto setupFile = juce::File (controller->currentSetupPath);
    const auto data = [&] (const juce::String& group) {
        return setupFile.getSiblingFile ("_" + setupFile.getFileNameWithoutExtension()).getChildFile (group);
    };
    CopyHeldAtDataSync held;
    auto& hold = held.hold;

    struct Case
    {
        const char* name;
        bool longCopy;
        bool yes;
        bool afterTheCopy;   // the copy ends while the question is open
    };
    const Case cases[] = {
        { "long, Yes during the copy", true, true, false },   { "long, No during the copy", true, false, false },
        { "long, Yes after the copy", true, true, true },     { "long, No after the copy", true, false, true },
        { "short, Yes during the copy", false, true, false }, { "short, No during the copy", false, false, false },
        { "short, Yes after the copy", false, true, true },   { "short, No after the copy", false, false, true },
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        mainComponent->loadMainPage();
        ASSERT_TRUE (dispatchUntil ([&] { return mainComponent->mainPanelShown(); }, 10000));
        ASSERT_TRUE (settled());
        const auto from = controller->setup->groups[0]->Group_Name;
        const auto to = "Renamed" + juce::String (++n);
        const int files = c.longCopy ? 100 : 3;
        data (from).deleteRecursively();
        ASSERT_TRUE (data (from).createDirectory());
        for (int i = 0; i < files; ++i)
            ASSERT_TRUE (data (from).getChildFile ("m" + juce::String (i) + ".wav").replaceWithText ("cal " + juce::String (i)));

        hold = std::make_unique<CopyHold>();
        GroupPresetMenu::handle (3);   // Edit
        auto* edit = groupPageRead();
        ASSERT_NE (edit, nullptr);
        edit->nameEditor.setText (to, false);
        edit->buttonClicked (&edit->confirmButton);
        ASSERT_TRUE (dispatchUntil ([&] { return hold->isHeld() && (! c.longCopy || JobWindow::latest() != nullptr); }, 10000));

        alerts.answers = { c.yes ? ScriptedAlerts::Answer::yes : ScriptedAlerts::Answer::no };
        if (c.afterTheCopy)
            alerts.whileAsked = [&] {
                // The copy ends and its end is delivered in the question's loop.
                hold->release();
                ASSERT_TRUE (dispatchUntil ([] { return ! JobWindow::anyRunning() && ! ControllerTasks::shared().busy(); },
                                            10000));
                EXPECT_TRUE (deliverPosted());
                EXPECT_EQ (page(), edit) << "the copy's follow-up went on before the answer";
            };
        const auto asked = alerts.shown().size();
        window->closeButtonPressed();
        ASSERT_EQ (alerts.shown().size(), asked + 1);
        EXPECT_EQ (lastMessage(), "A data folder is still being copied. Close the page when the copy has ended?");
        hold->release();

        if (c.yes)
            ASSERT_TRUE (dispatchUntil ([&] { return mainComponent->mainPanelShown(); }, 10000));
        else
            ASSERT_TRUE (dispatchUntil ([&] { return page() != edit; }, 10000)) << "Confirm did not go on";
        ASSERT_TRUE (settled());
        EXPECT_FALSE (hold->ranOut.load());
        EXPECT_EQ (mainComponent->mainPanelShown(), c.yes) << (c.yes ? "Yes kept the page" : "No left the page");
        EXPECT_EQ (underLock ([&] { return controller->setup->groups[0]->Group_Name; }), to);
        if (c.yes)
        {
            EXPECT_TRUE (setupFile.loadFileAsString().contains (to)) << "the page's going read a file without the rename";
        }
        for (int i = 0; i < files; ++i)
            EXPECT_EQ (data (to).getChildFile ("m" + juce::String (i) + ".wav").loadFileAsString(), "cal " + juce::String (i));
    }
}

// A rename's copy runs (short: the File menu stays usable)
// when a setup is opened from the recent list, the same one or another: the
// open comes after the rename in the order chosen, so the rename is saved in
// the setup it was made in and the open reads that.
TEST_F (MenuActionsTest, AnOpenChosenDuringARenamesCopyComesAfterTheRename)
{
    openWindow();
    const ShellCopier copier;
    const auto setupFile = juce::File (controller->currentSetupPath);
    const auto other = setupFiles().getChildFile ("other.kvo");
    ASSERT_TRUE (controller->files().WriteSetup (other.getFullPathName(), false));
    ASSERT_TRUE (controller->files().ReadSetup (setupFile.getFullPathName()));
    ASSERT_TRUE (settled());
    const auto data = [&] (const juce::String& group) {
        return setupFile.getSiblingFile ("_" + setupFile.getFileNameWithoutExtension()).getChildFile (group);
    };
    CopyHeldAtDataSync held;
    auto& hold = held.hold;

    int n = 0;
    for (const bool same : { true, false })
    {
        SCOPED_TRACE (same ? "the same setup" : "another setup");
        mainComponent->showMainPanel (false);
        ASSERT_TRUE (settled());
        const auto from = controller->setup->groups[0]->Group_Name;
        const auto to = "Renamed" + juce::String (++n);
        ASSERT_TRUE (data (from).createDirectory());
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE (data (from).getChildFile ("m" + juce::String (i) + ".wav").replaceWithText ("cal"));
        hold = std::make_unique<CopyHold>();
        GroupPresetMenu::handle (3);   // Edit
        auto* edit = groupPageRead();
        ASSERT_NE (edit, nullptr);
        edit->nameEditor.setText (to, false);
        edit->buttonClicked (&edit->confirmButton);
        ASSERT_TRUE (dispatchUntil ([&] { return hold->isHeld(); }, 10000));

        const auto opened = same ? setupFile : other;
        int at = 0;
        while (at < controller->recentSetupFiles.filled() && controller->recentSetupFiles[at] != opened.getFullPathName())
            ++at;
        ASSERT_LT (at, controller->recentSetupFiles.filled());
        pick (AppMenus::file, AppMenus::firstRecentId + at);
        dispatch (50);
        hold->release();
        ASSERT_TRUE (dispatchUntil ([&] { return mainComponent->mainPanelShown(); }, 10000));
        ASSERT_TRUE (settled());
        EXPECT_FALSE (hold->ranOut.load());
        EXPECT_EQ (controller->currentSetupPath, opened.getFullPathName());
        if (same)
        {
            EXPECT_EQ (underLock ([&] { return controller->setup->groups[0]->Group_Name; }), to) << "the rename was lost under the open";
        }
        EXPECT_EQ (data (to).getChildFile ("m2.wav").loadFileAsString(), "cal");
        ASSERT_TRUE (controller->files().ReadSetup (setupFile.getFullPathName()));
        EXPECT_EQ (underLock ([&] { return controller->setup->groups[0]->Group_Name; }), to) << "the setup file does not name the rename";
    }
}

// The close on the group page while a copy chosen from the File menu runs
// there (an older setup's conversion from File > Open or the recent list, a
// long Save As), answered during the copy or after it ended under the
// question: the copy's follow-up shows the main panel with the setup the user
// chose, and the page's going reads nothing again: one converted copy, the
// Save As written once.
TEST_F (MenuActionsTest, TheCloseOnTheGroupPageDuringAnOpensOrSaveAsCopyMakesOneCopy)
{
    openWindow();
    const ShellCopier copier;
    const auto a = setupFiles().getChildFile ("a.kvo");
    ASSERT_NO_FATAL_FAILURE (writeSetupWithMeasurements (a, setupFiles().getChildFile ("_a/Group_1")));
    const auto elsewhere = folder.getFile().getChildFile ("home/old");
    ASSERT_TRUE (elsewhere.createDirectory());
    const auto original = elsewhere.getChildFile ("conv.kvo");
    ASSERT_TRUE (controller->files().WriteSetup (original.getFullPathName(), false));
    const auto olderText = original.loadFileAsString().replace ("Magic: RNX4_v2", "Magic: RNXv3_1");
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE (elsewhere.getChildFile ("_conv/Group_1/m" + juce::String (i) + ".wav").create());

    CopyHeldAtDataSync held;
    auto& hold = held.hold;

    enum class Kind { open, recent, saveAs };
    struct Case
    {
        const char* name;
        Kind kind;
        bool yes;
        bool afterTheCopy;
    };
    const Case cases[] = {
        { "File > Open, Yes during the copy", Kind::open, true, false },
        { "recent list, Yes during the copy", Kind::recent, true, false },
        { "recent list, Yes after the copy", Kind::recent, true, true },
        { "recent list, No during the copy", Kind::recent, false, false },
        { "Save As, Yes during the copy", Kind::saveAs, true, false },
        { "Save As, Yes after the copy", Kind::saveAs, true, true },
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The older setup afresh, in the recent list; no converted copy yet.
        ASSERT_TRUE (original.replaceWithText (olderText));
        setupFiles().getChildFile ("conv.kvo").deleteFile();
        setupFiles().getChildFile ("_conv").deleteRecursively();
        ASSERT_TRUE (controller->files().ReadSetup (a.getFullPathName()));
        mainComponent->showMainPanel (false);
        ASSERT_TRUE (settled());
        hold = std::make_unique<CopyHold>();
        GroupPresetMenu::handle (3);   // Edit
        auto* edit = groupPageRead();
        ASSERT_NE (edit, nullptr);

        const auto saved = setupFiles().getChildFile ("saved" + juce::String (++n) + ".kvo");
        if (c.kind == Kind::open)
        {
            chooser.answers = { original };
            pick (AppMenus::file, FileMenuActions::openItem);
        }
        else if (c.kind == Kind::recent)
        {
            int at = 0;
            while (at < controller->recentSetupFiles.filled() && controller->recentSetupFiles[at] != original.getFullPathName())
                ++at;
            ASSERT_LT (at, controller->recentSetupFiles.filled());
            pick (AppMenus::file, AppMenus::firstRecentId + at);
        }
        else
        {
            chooser.answers = { saved };
            pick (AppMenus::file, FileMenuActions::saveAsItem);
        }
        ASSERT_TRUE (dispatchUntil ([&] { return hold->isHeld() && JobWindow::latest() != nullptr; }, 10000));

        alerts.answers = { c.yes ? ScriptedAlerts::Answer::yes : ScriptedAlerts::Answer::no };
        if (c.afterTheCopy)
            alerts.whileAsked = [&] {
                hold->release();
                ASSERT_TRUE (dispatchUntil ([] { return JobWindow::latest() == nullptr; }, 10000));
                EXPECT_TRUE (deliverPosted());
            };
        window->closeButtonPressed();
        EXPECT_EQ (lastMessage(), "A data folder is still being copied. Close the page when the copy has ended?");
        hold->release();
        ASSERT_TRUE (dispatchUntil ([&] { return mainComponent->mainPanelShown(); }, 10000));
        ASSERT_TRUE (settled());
        dispatch (50);
        ASSERT_TRUE (settled());
        EXPECT_FALSE (hold->ranOut.load());

        if (c.kind == Kind::saveAs)
        {
            EXPECT_TRUE (saved.existsAsFile());
            EXPECT_EQ (controller->currentSetupPath, saved.getFullPathName());
            EXPECT_EQ (setupFiles().getChildFile ("_saved" + juce::String (n) + "/Group_1").findChildFiles (juce::File::findFiles, false).size(),
                       100);
        }
        else
        {
            EXPECT_EQ (controller->currentSetupPath, original.getFullPathName());
            EXPECT_TRUE (setupFiles().getChildFile ("conv.kvo").loadFileAsString().contains ("Magic: RNX4_v2"));
            EXPECT_EQ (setupFiles().getChildFile ("_conv/Group_1").findChildFiles (juce::File::findFiles, false).size(), 100);
            EXPECT_FALSE (setupFiles().getChildFile ("conv(2).kvo").exists()) << "converted a second time";
            EXPECT_FALSE (setupFiles().getChildFile ("_conv(2)").exists()) << "its data copied a second time";
        }
    }
}

// While a quit waits for a copy, on any page: the wait is shown in the
// copy's window with its Cancel, also for a short copy whose window was not
// shown yet, and the main window's close is a second request to quit that
// ends at once.
TEST_F (MenuActionsTest, AQuitWaitingForACopyIsShownAndTheCloseEndsItOnAnyPage)
{
    openWindow();
    const auto setupFile = juce::File (controller->currentSetupPath);
    const auto data = setupFile.getSiblingFile ("_" + setupFile.getFileNameWithoutExtension()).getChildFile ("Mix");
    int ends = 0, quits = 0;
    QuitSteps::installEnd ([&] { ++ends; });
    CopyHeldAtDataSync held;
    auto& hold = held.hold;

    enum class Second { closeButton, cancel };
    for (const auto second : { Second::closeButton, Second::cancel })
    {
        SCOPED_TRACE (second == Second::closeButton ? "the close button" : "the window's Cancel");
        mainComponent->showMainPanel (false);
        ASSERT_TRUE (settled());
        const auto from = controller->setup->groups[0]->Group_Name;
        const auto folderOf = [&] (const juce::String& g) { return data.getSiblingFile (g); };
        ASSERT_TRUE (folderOf (from).createDirectory());
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE (folderOf (from).getChildFile ("m" + juce::String (i) + ".wav").replaceWithText ("cal"));
        hold = std::make_unique<CopyHold>();
        ends = quits = 0;
        GroupPresetMenu::handle (3);   // Edit
        auto* edit = groupPageRead();
        ASSERT_NE (edit, nullptr);
        edit->nameEditor.setText (second == Second::closeButton ? "Front" : "Back", false);
        edit->buttonClicked (&edit->confirmButton);
        ASSERT_TRUE (dispatchUntil ([&] { return hold->isHeld(); }, 10000));

        EXPECT_FALSE (QuitSteps::mayQuit (alerts, [&] { ++quits; }));
        EXPECT_TRUE (QuitSteps::waitingForCopies());
        auto* shown = JobWindow::latest();
        ASSERT_NE (shown, nullptr) << "nothing says that a quit waits";
        EXPECT_EQ (shown->title(), "Rename Group");
        EXPECT_TRUE (shown->cancelOffered());
        dispatch (50);
        const auto questions = alerts.shown().size();
        if (second == Second::closeButton)
            window->closeButtonPressed();
        else
            shown->cancel();
        EXPECT_EQ (ends, 1) << "the program did not end at once";
        EXPECT_EQ (alerts.shown().size(), questions) << "asked again";
        EXPECT_EQ (page(), edit);

        // Here the program goes on (the end is the test's): the copy ends,
        // its window closes and the first quit follows, once.
        hold->release();
        ASSERT_TRUE (dispatchUntil ([] { return ! DataCopyWindow::running() && JobWindow::latest() == nullptr; }, 10000));
        ASSERT_TRUE (dispatchUntil ([&] { return quits >= 1 && ! QuitSteps::waitingForCopies(); }, 10000))
            << "the quit never followed the copy's end";
        ASSERT_TRUE (settled());
        EXPECT_EQ (quits, 1);
        EXPECT_FALSE (QuitSteps::waitingForCopies());
    }
    QuitSteps::installEnd (nullptr);
}

TEST_F (MenuActionsTest, OpenAndRecentReportASetupThatCouldNotBeOpened)
{
    openWindow();
    juce::File a, b;
    ASSERT_NO_FATAL_FAILURE (writeAThenB (a, b));

    // Recent id 21 opens entry 1.
    pick (AppMenus::file, 21);
    ASSERT_TRUE (settled());
    EXPECT_EQ (controller->currentSetupPath, a.getFullPathName());
    EXPECT_TRUE (alerts.shown().empty());

    // The list is now a, b; b goes missing (the current setup a is saved first).
    b.deleteFile();
    const auto alertsBefore = alerts.shown().size();
    pick (AppMenus::file, 21);
    ASSERT_TRUE (settled());
    ASSERT_EQ (alerts.shown().size(), alertsBefore + 1);
    EXPECT_EQ (alerts.last().title, "Setup file not opened");
    EXPECT_TRUE (alerts.last().warning);
    EXPECT_TRUE (lastMessage().contains (b.getFullPathName()));
    EXPECT_TRUE (mainComponent->mainPanelShown());
}

TEST_F (MenuActionsTest, SaveWithoutAFileWritesNothingAndNewEndsOnTheLayoutEditor)
{
    openWindow();
    ASSERT_TRUE (controller->files().WriteSetup (setupFiles().getChildFile ("old.kvo").getFullPathName(), false));
    controller->CreateNewSetup();
    const auto filesBefore = setupFiles().findChildFiles (juce::File::findFiles, false).size();
    pick (AppMenus::file, 3);
    EXPECT_EQ (setupFiles().findChildFiles (juce::File::findFiles, false).size(), filesBefore);
    EXPECT_TRUE (alerts.shown().empty());

    // New: units back to their first input and a new setup in the layout editor.
    controller->files().ReadSetup (setupFiles().getChildFile ("old.kvo").getFullPathName());
    ASSERT_TRUE (dispatchUntil ([this] { return unitsOnline() >= (int) room.units().size(); }, 10000));
    room.network().clearLog();
    pick (AppMenus::file, 1);
    // The units are silenced and reset beside the message thread; the new
    // setup's layout page follows.
    ASSERT_TRUE (dispatchUntil ([this] { return dynamic_cast<CreateLayoutComponent*> (page()) != nullptr; }, 10000));
    auto* editor = dynamic_cast<CreateLayoutComponent*> (page());
    ASSERT_NE (editor, nullptr);
    EXPECT_FALSE (editor->editExisting);
    EXPECT_EQ (controller->currentSetupPath, "");
    EXPECT_EQ (underLock ([&] { return controller->setup->groups.size(); }), 1u);
    bool silenced = false;
    for (const auto& f : room.network().sentFrames (0xFF, 0x1F))
        silenced = silenced || (f.size() >= 5 && (((uint32_t) f[2] << 16) | ((uint32_t) f[3] << 8) | f[4]) == gainOf (-130.0f));
    EXPECT_TRUE (silenced);
}

// File > Save As into a folder named with any of the characters a folder
// may hold here: the setup and its data folder go into that folder, as it
// is named (never a failure after the dialog, never the folder of the same
// name without the character), and File > Save of the setup opened from
// such a folder, by Open and from the recent list, writes it there.
TEST_F (MenuActionsTest, SaveAsAndSaveWriteIntoTheFolderAsItIsNamed)
{
    openWindow();
    const auto home = folder.getFile().getChildFile ("home");
    const auto a = setupFiles().getChildFile ("a.kvo");
    ASSERT_TRUE (controller->files().WriteSetup (a.getFullPathName(), false));
    ASSERT_TRUE (setupFiles().getChildFile ("_a/Group_1/m0.wav").create());
    const auto plain = home.getChildFile ("Live 2026");
    ASSERT_TRUE (plain.createDirectory());

    juce::Array<juce::File> saved;
    for (const char* c = "\"#@,;:<>*^|?"; *c != 0; ++c)
    {
        const auto chosenFolder = home.getChildFile ("Live" + juce::String::charToString ((juce::juce_wchar) *c) + " 2026");
        SCOPED_TRACE (chosenFolder.getFileName());
        ASSERT_TRUE (chosenFolder.createDirectory());
        ASSERT_TRUE (controller->files().ReadSetup (a.getFullPathName()));
        const auto target = chosenFolder.getChildFile ("Take.kvo");
        chooser.answers = { target };
        pick (AppMenus::file, FileMenuActions::saveAsItem);
        ASSERT_TRUE (dispatchUntil ([&] { return controller->currentSetupPath == target.getFullPathName(); }, 10000));
        ASSERT_TRUE (settled());
        EXPECT_TRUE (target.existsAsFile());
        EXPECT_TRUE (chosenFolder.getChildFile ("_Take/Group_1/m0.wav").existsAsFile());
        EXPECT_TRUE (mainComponent->mainPanelShown());
        saved.add (target);
    }
    EXPECT_EQ (FolderListing::of (plain).entries.size(), 0u) << "nothing in the folder without the character";
    for (const auto& shown : alerts.shown())
        ADD_FAILURE() << "told: " << shown.title << ": " << shown.message;

    // Opened from its folder, then from the recent list: File > Save writes the file it came from.
    for (const auto& how : { "open", "recent" })
    {
        SCOPED_TRACE (how);
        const auto& file = saved.getReference (3);   // "Live, 2026"
        ASSERT_TRUE (controller->files().ReadSetup (a.getFullPathName()));
        if (juce::String (how) == "open")
        {
            chooser.answers = { file };
            pick (AppMenus::file, FileMenuActions::openItem);
        }
        else
        {
            const int listed = controller->recentSetupFiles.filled();
            int at = 0;
            while (at < listed && controller->recentSetupFiles[at] != file.getFullPathName())
                ++at;
            ASSERT_LT (at, listed);
            pick (AppMenus::file, AppMenus::firstRecentId + at);
        }
        ASSERT_TRUE (settled());
        ASSERT_EQ (controller->currentSetupPath, file.getFullPathName());
        ASSERT_TRUE (file.setLastModificationTime (juce::Time (2020, 0, 1, 0, 0)));
        pick (AppMenus::file, FileMenuActions::saveItem);
        ASSERT_TRUE (settled());   // written beside
        EXPECT_GT (file.getLastModificationTime().getYear(), 2020);
        EXPECT_EQ (controller->currentSetupPath, file.getFullPathName());
        EXPECT_TRUE (alerts.shown().empty()) << lastMessage();
    }
}

// A setup opened from a name another system may write (blanks around its
// base, a tab, a "~" with a blank) is saved under that name, byte for byte,
// by File > Save, by the save before another setup is opened and by the
// quit, and keeps it; the setup of the trimmed name beside it is another
// file and stays as it was. Nor is a setup that could not be read
// completely, opened after it, saved over either.
TEST_F (MenuActionsTest, ASetupIsSavedUnderTheNameItWasOpenedFromByteForByte)
{
    openWindow();
    controller->waitForStartupWork();   // its bass-management reset changes the setup
    const auto plain = setupFiles().getChildFile ("plain.kvo");
    ASSERT_TRUE (controller->files().WriteSetup (plain.getFullPathName(), false));
    const auto other = setupFiles().getChildFile ("other.kvo");
    ASSERT_TRUE (plain.copyFileTo (other));
    // Not in the home itself: the chosen file's folder is watched for the
    // message thread's disk calls, and the home holds the program's own files.
    const auto torn = folder.getFile().getChildFile ("home/elsewhere/torn.kvo");
    ASSERT_TRUE (torn.getParentDirectory().createDirectory());
    ASSERT_TRUE (torn.replaceWithText ("Magic: RNX4_v2\r\nDevices: 0\r\nGroups: 2\r\nActive_Group: 1\r\nHeader_End: \r\n"));

    // The opened file's bytes before the way, and a time of its last change
    // that no write keeps.
    juce::File opened;
    juce::MemoryBlock before;
    const auto mark = [&] {
        before.reset();   // a load appends
        ASSERT_TRUE (opened.loadFileAsData (before));
        ASSERT_TRUE (opened.setLastModificationTime (juce::Time (2020, 0, 1, 0, 0)));
    };
    struct Way
    {
        const char* how;
        bool writes;       // the opened file is written
        size_t told;       // alerts shown on the way
        std::function<void()> act;
    };
    const Way ways[] = {
        { "File > Save", true, 0,
          [&] {
              pick (AppMenus::file, FileMenuActions::saveItem);
              EXPECT_TRUE (settled());   // written beside
          } },
        { "File > Open of another setup", true, 0,
          [&] {
              chooser.answers = { other };
              pick (AppMenus::file, FileMenuActions::openItem);
              EXPECT_TRUE (settled());
              EXPECT_EQ (controller->currentSetupPath, other.getFullPathName());
          } },
        { "File > Save after a setup that could not be read", false, 1,
          [&] {
              // Its open saves the setup it leaves first, as any open does.
              chooser.answers = { torn };
              pick (AppMenus::file, FileMenuActions::openItem);
              EXPECT_TRUE (settled());
              EXPECT_FALSE (controller->setupLoaded);
              mark();
              pick (AppMenus::file, FileMenuActions::saveItem);
              EXPECT_TRUE (settled());
          } },
        { "the quit", true, 0, [&] { QuitSteps::prepare ({}); } },
    };
    for (const juce::String name : { "song .kvo", " song2.kvo", "song3\t.kvo", "~tilde .kvo" })
    {
        opened = FolderListing::childFile (setupFiles(), name);
        const auto trimmed = FolderListing::childFile (setupFiles(), name.upToLastOccurrenceOf (".", false, false).trim() + ".kvo");
        ASSERT_NE (trimmed, opened);
        for (const auto& way : ways)
        {
            SCOPED_TRACE ("\"" + name + "\", " + way.how);
            ASSERT_TRUE (plain.copyFileTo (opened));
            ASSERT_TRUE (trimmed.replaceWithText ("another setup of the trimmed name"));
            chooser.answers = { opened };
            pick (AppMenus::file, FileMenuActions::openItem);
            ASSERT_TRUE (settled());
            ASSERT_EQ (controller->currentSetupPath, opened.getFullPathName());
            ASSERT_TRUE (controller->setupLoaded);
            ASSERT_NO_FATAL_FAILURE (mark());
            const auto told = alerts.shown().size();

            way.act();
            if (way.writes)
                EXPECT_GT (opened.getLastModificationTime().getYear(), 2020) << "not written";
            else
            {
                juce::MemoryBlock after;
                ASSERT_TRUE (opened.loadFileAsData (after));
                EXPECT_TRUE (after == before) << "written";
                EXPECT_EQ (opened.getLastModificationTime().getYear(), 2020) << "written";
            }
            EXPECT_EQ (trimmed.loadFileAsString(), "another setup of the trimmed name");
            EXPECT_EQ (alerts.shown().size(), told + way.told) << lastMessage();
            if (juce::String (way.how) == "File > Save")
            {
                // The window, the last setup and the recent list name the file written.
                EXPECT_EQ (controller->currentSetupPath, opened.getFullPathName());
                EXPECT_EQ (controller->getSetupName(), name);
                EXPECT_EQ (settings().getValue (MainController::kLastUsedSetting), opened.getFullPathName());
                EXPECT_EQ (controller->recentSetupFiles[0], opened.getFullPathName());
            }
        }
    }
}

// File > Import RNX3 Setup of a file named "~a.kvo": stored as "~a.kvo" in
// "Setup Files" and shown as the current setup, saved there by File > Save
// and the quit, nothing written in the working folder or at the root. An
// import whose file cannot be written is told, never shown as done.
TEST_F (MenuActionsTest, AnImportOfANameBeginningWithATildeIsStoredInSetupFiles)
{
    openWindow();
    const TemporaryFolderForCwd working;
    const auto old = folder.getFile().getChildFile ("home/Documents/Varkelo/RNXv3/Setup Files");
    ASSERT_TRUE (old.createDirectory());
    const auto previous = FolderListing::childFile (old, "~a.kvo");
    controller->waitForStartupWork();
    juce::MemoryOutputStream text;
    {
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        controller->setup->write (&text);
    }
    ASSERT_TRUE (previous.replaceWithText (text.toString().replace ("Magic: RNX4_v2", "Magic: RNXv3_1")));
    const bool rootHadIt = juce::File ("/~a.kvo").exists();

    chooser.answers = { previous };
    pick (AppMenus::file, FileMenuActions::importItem);
    ASSERT_TRUE (settled());
    const auto stored = FolderListing::childFile (setupFiles(), "~a.kvo");
    EXPECT_TRUE (stored.loadFileAsString().contains ("Magic: RNX4_v2"));
    EXPECT_EQ (controller->currentSetupPath, stored.getFullPathName());
    EXPECT_EQ (controller->recentSetupFiles[0], stored.getFullPathName());
    EXPECT_TRUE (alerts.shown().empty()) << lastMessage();
    EXPECT_TRUE (mainComponent->mainPanelShown());

    ASSERT_TRUE (stored.setLastModificationTime (juce::Time (2020, 0, 1, 0, 0)));
    pick (AppMenus::file, FileMenuActions::saveItem);
    ASSERT_TRUE (settled());   // written beside
    EXPECT_GT (stored.getLastModificationTime().getYear(), 2020);
    EXPECT_TRUE (alerts.shown().empty()) << lastMessage();

    // A folder stands at the name of the next one: the write fails and is told.
    const auto held = FolderListing::childFile (setupFiles(), "~a(held).kvo");
    ASSERT_TRUE (held.createDirectory());
    ASSERT_TRUE (previous.copyFileTo (FolderListing::childFile (old, "~a(held).kvo")));
    alerts.answers = { Alerts::Answer::yes };   // replace what has that name
    chooser.answers = { FolderListing::childFile (old, "~a(held).kvo") };
    pick (AppMenus::file, FileMenuActions::importItem);
    ASSERT_TRUE (settled());
    ASSERT_FALSE (alerts.shown().empty());
    EXPECT_EQ (alerts.last().title, "Setup not saved");
    EXPECT_TRUE (lastMessage().endsWith ("\n" + held.getFullPathName())) << lastMessage();

    controller->prepareForQuit();
    EXPECT_TRUE (FolderListing::of (working.folder.getFile()).entries.empty());
    if (! rootHadIt && juce::File ("/~a.kvo").exists())
    {
        ::unlink ("/~a.kvo");
        ADD_FAILURE() << "the quit wrote /~a.kvo";
    }
}

TEST_F (MenuActionsTest, AFailedImportLeavesTheOpenSetupFileByteIdentical)
{
    openWindow();
    controller->waitForStartupWork();   // its bass-management reset changes the setup
    const auto open = setupFiles().getChildFile ("open.kvo");
    ASSERT_TRUE (controller->files().WriteSetup (open.getFullPathName(), false));
    juce::MemoryBlock before;
    ASSERT_TRUE (open.loadFileAsData (before));

    const auto torn = folder.getFile().getChildFile ("home/torn.kvo");
    torn.replaceWithText ("Magic: RNXv3_1\r\nDevices: 0\r\nGroups: 3\r\nHeader_End: \r\n");
    chooser.answers = { torn };
    pick (AppMenus::file, 7);
    ASSERT_TRUE (settled());   // the import goes through the open's queue
    EXPECT_EQ (chooser.titles[chooser.titles.size() - 1], "RNX4 - Import RNX3 Setup...");
    EXPECT_TRUE (chooser.folders.getLast().getFullPathName().endsWith ("Varkelo/RNXv3/Setup Files"));
    ASSERT_FALSE (alerts.shown().empty());
    EXPECT_TRUE (alerts.last().warning);
    EXPECT_TRUE (mainComponent->mainPanelShown());
    EXPECT_EQ (controller->currentSetupPath, open.getFullPathName());

    controller->prepareForQuit();
    juce::MemoryBlock after;
    ASSERT_TRUE (open.loadFileAsData (after));
    EXPECT_EQ (after, before);
}

TEST_F (MenuActionsTest, LevelRestrictionIsClampedReportedAndShownOnThePanel)
{
    openWindow();
    const auto path = setupFiles().getChildFile ("limits.kvo");
    ASSERT_TRUE (controller->files().WriteSetup (path.getFullPathName(), false));
    auto* panel = dynamic_cast<MonitorControllerComponent*> (page());
    ASSERT_NE (panel, nullptr);

    struct Row { float level, restriction; const char* text; };
    for (const auto& row : { Row { -75.0f, -60.0f, "-60" }, Row { -20.5f, -20.5f, "-20.5" }, Row { 0.0f, 0.0f, "0" } })
    {
        // The level as the user sets it, with no restriction yet to keep it down.
        pick (AppMenus::setup, 7);
        ASSERT_TRUE (settled());
        EXPECT_FALSE (panel->restrictionIndicatorShown());
        controller->level().set (row.level, false);
        pick (AppMenus::setup, 6);
        ASSERT_TRUE (settled());
        EXPECT_EQ (underLock ([&] { return controller->setup->Volume_Max_Limit.load(); }), row.restriction);
        EXPECT_EQ (lastMessage(), juce::String ("Max level restriction is set to ") + row.text + " dB.");
        EXPECT_TRUE (panel->restrictionIndicatorShown());
        EXPECT_TRUE (path.loadFileAsString().contains (juce::String ("Volume_Max_Limit: ") + row.text)) << row.text;
    }
    pick (AppMenus::setup, 7);
    ASSERT_TRUE (settled());
    EXPECT_EQ (underLock ([&] { return controller->setup->Volume_Max_Limit.load(); }), 0.0f);
    EXPECT_FALSE (panel->restrictionIndicatorShown());
    EXPECT_EQ (lastMessage(), "Max level restriction is removed.");
}

TEST_F (MenuActionsTest, PowerFlagsAndLedsFollowTheMenuAndTheUnitsHearIt)
{
    openWindow();
    auto& s = *controller->setup;
    const bool wake = s.AutomaticPowerUp, down = s.AutomaticShutDown;
    pick (AppMenus::setup, 1);
    pick (AppMenus::setup, 2);
    EXPECT_EQ (s.AutomaticPowerUp.load(), ! wake);
    EXPECT_EQ (s.AutomaticShutDown.load(), ! down);

    room.network().clearLog();
    pick (AppMenus::setup, 4);
    const auto standby = room.network().sentFrames (0xFF, 0x3A);
    ASSERT_EQ (standby.size(), 4u);
    EXPECT_EQ (standby[0].back(), 0x02);
    EXPECT_EQ (standby[3].back(), 0x00);

    {
        // A measurement holds the controller's lock: the walk over the units
        // waits for it beside the message thread.
        Heartbeat beat;
        HeldLock measurement (controller->controllerMutex);
        pick (AppMenus::setup, 9);
        const int before = beat.beats;
        ASSERT_TRUE (dispatchUntil ([&] { return beat.beats >= before + 20; }));
        EXPECT_TRUE (measurement.release()) << "the message thread waited for the lock";
        EXPECT_LT (beat.longest, kStandStillBesideAHeldLockMs) << "the message thread stood still for that long (ms)";
    }
    ASSERT_TRUE (settleTasks());
    EXPECT_EQ (s.LEDOFF.load(), 1);
    for (auto* d : controller->getDevices())
        EXPECT_EQ (d->ledOff.load(), 1);
    pick (AppMenus::setup, 8);
    ASSERT_TRUE (settleTasks());
    EXPECT_EQ (s.LEDOFF.load(), 0);
    for (auto* d : controller->getDevices())
        EXPECT_EQ (d->ledOff.load(), 0);

    {
        // The USB knob's switch, clicked twice while a measurement holds the
        // lock: both wait beside the message thread and act in turn.
        const bool knob = s.PowerMateKnopEnabled;
        Heartbeat beat;
        HeldLock measurement (controller->controllerMutex);
        pick (AppMenus::setup, 5);
        pick (AppMenus::setup, 5);
        const int before = beat.beats;
        ASSERT_TRUE (dispatchUntil ([&] { return beat.beats >= before + 20; }));
        EXPECT_EQ (s.PowerMateKnopEnabled.load(), knob) << "switched before the lock was free";
        EXPECT_TRUE (measurement.release()) << "the message thread waited for the lock";
        EXPECT_LT (beat.longest, kStandStillBesideAHeldLockMs) << "the message thread stood still for that long (ms)";
        ASSERT_TRUE (settleTasks());
        EXPECT_EQ (s.PowerMateKnopEnabled.load(), knob);
        EXPECT_EQ (s.knob == nullptr, ! knob);
        pick (AppMenus::setup, 5);
        ASSERT_TRUE (settleTasks());
        EXPECT_EQ (s.PowerMateKnopEnabled.load(), ! knob);
        EXPECT_EQ (s.knob == nullptr, knob);
    }

    pick (AppMenus::setup, 14);
    auto* editor = dynamic_cast<CreateLayoutComponent*> (page());
    ASSERT_NE (editor, nullptr);
    EXPECT_TRUE (editor->editExisting);
}

TEST_F (MenuActionsTest, SettingsAreStoredAndALanguageChangeRebuildsThePageInItsMode)
{
    openWindow();
    struct Row { int id; const char* key; juce::var value; };
    for (const auto& row : { Row { 4, "toastPanelDelay_s", -1 }, Row { 5, "toastPanelDelay_s", 2 }, Row { 8, "toastPanelDelay_s", 5 },
                             Row { 13, "toastPanelLocation", 3 }, Row { 18, "toastPanelLocation", 8 },
                             Row { 102, "EnableTooltips", false }, Row { 101, "EnableTooltips", true } })
    {
        pick (AppMenus::settings, row.id);
        EXPECT_EQ (settings().getValue (row.key), row.value.toString()) << row.id;
    }

    pick (AppMenus::settings, 3);
    EXPECT_EQ (settings().getValue ("theme"), "light");
    EXPECT_FALSE (MainComponent::themeIsDark());
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &mainComponent->getLookAndFeel());
    pick (AppMenus::settings, 2);
    EXPECT_TRUE (MainComponent::themeIsDark());

    // German (k = 4): the panel is built again, in German.
    auto* before = page();
    pick (AppMenus::settings, AppMenus::firstLanguageId + 4);
    EXPECT_EQ (settings().getValue ("language"), "German");
    EXPECT_NE (page(), before);
    EXPECT_TRUE (mainComponent->mainPanelShown());
    EXPECT_EQ (TRANS ("File"), "Datei");

    // An edit of the current layout stays an edit.
    pick (AppMenus::setup, 14);
    pick (AppMenus::settings, AppMenus::firstLanguageId + 1);
    auto* editor = dynamic_cast<CreateLayoutComponent*> (page());
    ASSERT_NE (editor, nullptr);
    EXPECT_TRUE (editor->editExisting);
}

TEST_F (MenuActionsTest, ExportAndManualReportTheirOutcome)
{
    openWindow();
    // A setup never saved cannot be exported.
    controller->CreateNewSetup();
    mainComponent->setCurrentDisplayedComponent (new MonitorControllerComponent());
    const auto before = alerts.shown().size();
    pick (AppMenus::help, 3);
    // The packing runs beside the message thread; its answer comes back here.
    ASSERT_TRUE (dispatchUntil ([&] { return alerts.shown().size() > before; }));
    EXPECT_EQ (alerts.last().message,
               "Failed to export the setup to the desktop.\nThe setup has not been saved to a file yet. Save it first.");
    EXPECT_TRUE (alerts.last().warning);

    ASSERT_TRUE (controller->files().WriteSetup (setupFiles().getChildFile ("show.kvo").getFullPathName(), false));
    Folders().logFile().create();
    ASSERT_FALSE (Folders().desktop().exists()) << "a home without a desktop folder";
    const auto shownBefore = alerts.shown().size();
    pick (AppMenus::help, 3);
    ASSERT_TRUE (dispatchUntil ([&] { return alerts.shown().size() > shownBefore; }));
    EXPECT_EQ (alerts.last().message, "Setup has been exported to the desktop.");
    EXPECT_TRUE (Folders().desktop().getChildFile ("show.zip").existsAsFile());

    // The manual: a folder of that name counts as missing, and the path is named.
    const auto apps = folder.getFile().getChildFile ("apps");
    apps.getChildFile ("RNX4/RNX4Manual.pdf").createDirectory();
    HelpMenuActions::openManual (apps, "true");
    EXPECT_EQ (alerts.last().message, "The RNX manual is not installed. It is expected here:\n"
                                                  + apps.getChildFile ("RNX4/RNX4Manual.pdf").getFullPathName());
    const auto count = alerts.shown().size();
    apps.getChildFile ("RNX4/RNX4Manual.pdf").deleteRecursively();
    apps.getChildFile ("RNX4/RNX4Manual.pdf").create();
    HelpMenuActions::openManual (apps, "true");
    EXPECT_EQ (alerts.shown().size(), count);
}

TEST (SetupMenuRestriction, TextHasUpToSixDigitsAndNoTrailingZeros)
{
    EXPECT_EQ (SetupMenuActions::restrictionFor (-75.0f), -60.0f);
    EXPECT_EQ (SetupMenuActions::restrictionFor (3.0f), 0.0f);
    EXPECT_EQ (SetupMenuActions::restrictionFor (-12.25f), -12.25f);
    EXPECT_EQ (SetupMenuActions::restrictionText (-20.0f), "-20");
    EXPECT_EQ (SetupMenuActions::restrictionText (-20.5f), "-20.5");
    EXPECT_EQ (SetupMenuActions::restrictionText (-0.0f), "0");
    EXPECT_EQ (SetupMenuActions::restrictionText (-33.333333f), "-33.3333");
}

// File > Open chosen while New still resets the units beside the message
// thread: the opened setup is the user's later choice and stays.
TEST_F (MenuActionsTest, AnOpenChosenWhileNewStillRunsIsNotReplacedByTheNewSetup)
{
    openWindow();
    const auto saved = setupFiles().getChildFile ("room.kvo");
    controller->setup->Setup_Name = "Kept room";
    ASSERT_TRUE (controller->files().WriteSetup (saved.getFullPathName(), false));

    // The task thread is held up, as by New's settling pause and unit resets.
    auto& tasks = ControllerTasks::shared();
    std::promise<void> release;
    auto gate = release.get_future().share();
    tasks.post ([gate] { gate.wait(); });
    pick (AppMenus::file, 1);
    chooser.answers = { saved };
    pick (AppMenus::file, 2);
    release.set_value();
    ASSERT_TRUE (settled());
    dispatch (100);
    EXPECT_EQ (controller->currentSetupPath, saved.getFullPathName());
    EXPECT_EQ (underLock ([&] { return controller->setup->Setup_Name; }), "Kept room");
    EXPECT_TRUE (controller->setupLoaded);
    EXPECT_TRUE (mainComponent->mainPanelShown());
}

// File > Open while the poll step hangs on a unit's held-back reply: the
// menu returns at once, the window goes on handling messages and says that it
// is opening, and of two opens chosen one after the other the later one stays.
TEST_F (MenuActionsTest, OpensWaitForASlowPollStepBesideTheWindowAndTheLaterOneStays)
{
    openWindow();
    std::map<juce::String, juce::File> files;
    for (const char* name : { "First", "Second" })
    {
        controller->setup->Setup_Name = name;
        files[name] = setupFiles().getChildFile (juce::String (name) + ".kvo");
        ASSERT_TRUE (controller->files().WriteSetup (files[name].getFullPathName(), false));
    }
    // A setup of no file (nothing is saved first, which waits for the
    // controller's lock), shown by a panel that holds its units already.
    controller->CreateNewSetup();
    ASSERT_EQ (controller->currentSetupPath, "");
    mainComponent->showMainPanel (false);

    // The units' poll replies are held back until the test (or, should the
    // menu not return, a safety thread) lets them go. The state is shared
    // with the handler, which the controller thread may still call after
    // this test's body has ended.
    struct Hold
    {
        std::mutex m;
        std::condition_variable letGo;
        bool holding = true;
        std::atomic<bool> held { false }, releasedBySafety { false };
    };
    auto hold = std::make_shared<Hold>();
    room.network().onCommand (0x08, [hold] (sim::SimNetwork&, sim::SimUnit&, const sim::Bytes&, sim::Bytes&) {
        std::unique_lock<std::mutex> l (hold->m);
        hold->held = hold->held || hold->holding;
        hold->letGo.wait (l, [&] { return ! hold->holding; });
        return false;
    });
    std::thread safety ([hold] {
        std::unique_lock<std::mutex> l (hold->m);
        if (! hold->letGo.wait_for (l, std::chrono::seconds (20), [&] { return ! hold->holding; }))
        {
            hold->releasedBySafety = true;
            hold->holding = false;
            hold->letGo.notify_all();
        }
    });
    const auto letTheStepEnd = [hold] {
        {
            std::lock_guard<std::mutex> l (hold->m);
            hold->holding = false;
        }
        hold->letGo.notify_all();
    };
    ASSERT_TRUE (dispatchUntil ([&] { return hold->held.load(); }, 5000));

    bool delivered = false;
    juce::MessageManager::callAsync ([&delivered] { delivered = true; });
    chooser.answers = { files["First"] };
    pick (AppMenus::file, 2);
    chooser.answers = { files["Second"] };
    pick (AppMenus::file, 2);
    EXPECT_FALSE (hold->releasedBySafety.load()) << "the menu waited for the poll step";
    juce::Label* label = nullptr;
    for (auto* child : window->getChildren())
        if (auto* l = dynamic_cast<juce::Label*> (child))
            label = l;
    ASSERT_NE (label, nullptr);
    EXPECT_TRUE (dispatchUntil ([&] { return delivered && label->isVisible(); }, 5000));
    EXPECT_EQ (label->getText(), "Opening the setup...");
    EXPECT_NE (underLock ([&] { return controller->setup->Setup_Name; }), "Second") << "nothing opened yet: the setup in use";
    EXPECT_EQ (controller->currentSetupPath, "");

    letTheStepEnd();
    safety.join();
    ASSERT_TRUE (settled());
    EXPECT_EQ (underLock ([&] { return controller->setup->Setup_Name; }), "Second");
    EXPECT_EQ (controller->currentSetupPath, files["Second"].getFullPathName());
    EXPECT_EQ (controller->recentSetupFiles[0], files["Second"].getFullPathName());
    EXPECT_TRUE (mainComponent->mainPanelShown());
    EXPECT_TRUE (dispatchUntil ([&] { return ! label->isVisible() || ! label->getText().startsWith ("Opening"); }, 5000));
}

// The views read the controller's setup on the message thread without its
// lock: an open, a re-read (Cancel back to the main page) and New read and
// wait beside it, but the setup is replaced only once the message thread
// takes the swap up. Messages are held back here until the part beside has
// ended: the panel's setup is still the one it shows, then it follows.
TEST_F (MenuActionsTest, TheSetupIsReplacedOnlyOnTheMessageThread)
{
    openWindow();
    controller->setup->Setup_Name = "Later";
    const auto later = setupFiles().getChildFile ("Later.kvo");
    ASSERT_TRUE (controller->files().WriteSetup (later.getFullPathName(), false));
    controller->CreateNewSetup();
    mainComponent->showMainPanel (false);
    ASSERT_TRUE (settled());

    const std::vector<std::pair<const char*, std::function<void()>>> requests {
        { "open", [&] {
             chooser.answers = { later };
             pick (AppMenus::file, 2);
         } },
        { "re-read", [&] { mainComponent->Load(); } },
        { "new", [&] { pick (AppMenus::file, 1); } },
    };
    for (const auto& [name, request] : requests)
    {
        SCOPED_TRACE (name);
        auto* shown = controller->setup.get();
        const auto generation = controller->setupGeneration.load();
        request();
        ASSERT_TRUE (SetupOpening::running (*controller));
        // No message is handled meanwhile.
        const auto until = juce::Time::getMillisecondCounter() + 10000;
        while (ControllerTasks::shared().busy() && juce::Time::getMillisecondCounter() < until)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        ASSERT_FALSE (ControllerTasks::shared().busy());
        EXPECT_EQ (controller->setup.get(), shown);
        EXPECT_EQ (controller->setupGeneration.load(), generation);

        ASSERT_TRUE (settled());
        EXPECT_GT (controller->setupGeneration.load(), generation);
    }
    EXPECT_EQ (controller->currentSetupPath, "");
    EXPECT_FALSE (controller->setupLoaded);
}

// Between New's swap and its follow-up the controller holds the new, empty
// setup while the path is still the open file's: a quit (or any save of the
// current file) then must not write the empty setup over the user's file.
TEST_F (MenuActionsTest, AQuitWhileNewIsOnItsWayLeavesTheOpenFileAsItWas)
{
    openWindow();
    const auto saved = setupFiles().getChildFile ("studio.kvo");
    controller->setup->Setup_Name = "Studio";
    ASSERT_TRUE (controller->files().WriteSetup (saved.getFullPathName(), false));
    ASSERT_EQ (controller->currentSetupPath, saved.getFullPathName());
    juce::MemoryBlock before;
    ASSERT_TRUE (saved.loadFileAsData (before));

    // New's part after the swap (its bass-management reset) waits behind a
    // held task, so the swap is in and the follow-up is not. New first saves
    // the setup it leaves through the task thread, and posts its own parts
    // after that: the gate goes round the queue until the swap is in. The
    // swap counts the generation under the controller's lock before it posts
    // the next part, so a gate that saw none under that lock is queued first.
    const auto generation = controller->setupGeneration.load();
    std::promise<void> release;
    auto gate = release.get_future().share();
    auto* c = controller.get();
    auto goRound = std::make_shared<std::function<void()>>();
    *goRound = [c, gate, generation, weak = std::weak_ptr<std::function<void()>> (goRound)] {
        // A turn of the queue leaves the other parts their time.
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
        {
            std::lock_guard<std::mutex> g (c->controllerMutex);
            if (c->setupGeneration.load() == generation)
            {
                if (auto again = weak.lock())
                    ControllerTasks::shared().post (*again);
                return;
            }
        }
        gate.wait();
    };
    pick (AppMenus::file, 1);
    ControllerTasks::shared().post (*goRound);
    ASSERT_TRUE (dispatchUntil ([&] { return controller->setupGeneration.load() != generation; }, 10000));
    EXPECT_NE (underLock ([&] { return controller->setup->Setup_Name; }), "Studio");
    EXPECT_EQ (controller->currentSetupPath, saved.getFullPathName());

    controller->prepareForQuit();
    EXPECT_FALSE (controller->files().WriteSetup (saved.getFullPathName(), false));
    juce::MemoryBlock after;
    ASSERT_TRUE (saved.loadFileAsData (after));
    EXPECT_TRUE (after == before);

    release.set_value();
    ASSERT_TRUE (settled());
    EXPECT_EQ (controller->currentSetupPath, "");
    // Once New has ended, its setup is saved where the user says.
    const auto other = setupFiles().getChildFile ("new room.kvo");
    EXPECT_TRUE (controller->files().WriteSetup (other.getFullPathName(), false));
}

// File > Open and the recent list save the setup they leave before the
// other one comes in: its file then holds what was not yet written, such as
// the level the user set since the last save.
TEST_F (MenuActionsTest, OpenAndRecentSaveTheLevelOfTheSetupTheyLeave)
{
    openWindow();
    juce::File a, b;
    ASSERT_NO_FATAL_FAILURE (writeAThenB (a, b));

    struct Row
    {
        const char* how;
        float level;
        const char* written;   // the level's line in the file left
        juce::File left, opened;
        std::function<void()> choose;
    };
    const Row rows[] {
        { "File > Open", -17.5f, "Volume: -17.5", b, a, [&] {
             chooser.answers = { a };
             pick (AppMenus::file, FileMenuActions::openItem);
         } },
        // The list is b, a then a, b: its second entry is the other file.
        { "the recent list", -23.0f, "Volume: -23", a, b, [&] { pick (AppMenus::file, AppMenus::firstRecentId + 1); } },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.how);
        ASSERT_EQ (controller->currentSetupPath, row.left.getFullPathName());
        controller->level().set (row.level, true);
        ASSERT_FALSE (row.left.loadFileAsString().contains (row.written)) << "not saved yet";
        row.choose();
        ASSERT_TRUE (settled());
        EXPECT_EQ (controller->currentSetupPath, row.opened.getFullPathName());
        EXPECT_TRUE (row.left.loadFileAsString().contains (row.written)) << row.left.loadFileAsString();
    }
}

// Open and Save As choose for the setup files, the Import for the old
// version's setups (each purpose keeps its own folders); a Save As is
// reported written, and so remembered, only once its file is on the disk:
// one with a data folder once the copy's follow-up has written it.
TEST_F (MenuActionsTest, EachFileActionNamesItsPurposeAndASaveIsReportedOnlyOnceWritten)
{
    openWindow();
    using P = SetupFileChooser::Purpose;
    const auto lost = folder.getFile().getChildFile ("gone/lost.kvo");
    chooser.answers = { lost };
    pick (AppMenus::file, 4);
    ASSERT_TRUE (dispatchUntil ([] { return ! DataCopyWindow::running(); }, 10000));
    ASSERT_TRUE (settled());
    ASSERT_FALSE (lost.existsAsFile());
    EXPECT_TRUE (chooser.writtenFiles.isEmpty()) << "a save that failed is not remembered";

    const auto saved = setupFiles().getChildFile ("kept.kvo");
    chooser.answers = { saved };
    pick (AppMenus::file, 4);
    ASSERT_TRUE (dispatchUntil ([] { return ! DataCopyWindow::running(); }, 10000));
    ASSERT_TRUE (settled());
    ASSERT_TRUE (saved.existsAsFile());
    EXPECT_EQ (chooser.writtenFiles, juce::Array<juce::File> { saved });

    ASSERT_TRUE (setupFiles().getChildFile ("_kept/Group_1").createDirectory());
    ASSERT_TRUE (setupFiles().getChildFile ("_kept/Group_1/m0.wav").replaceWithText ("measurement 0"));
    const auto copied = setupFiles().getChildFile ("copied.kvo");
    chooser.answers = { copied };
    pick (AppMenus::file, 4);
    ASSERT_TRUE (dispatchUntil ([] { return ! DataCopyWindow::running(); }, 10000));
    ASSERT_TRUE (settled());
    // The write's follow-up is posted to the message thread as the task ends.
    ASSERT_TRUE (dispatchUntil ([&] { return controller->currentSetupPath == copied.getFullPathName(); }, 10000));
    ASSERT_TRUE (copied.existsAsFile());
    ASSERT_EQ (setupFiles().getChildFile ("_copied/Group_1/m0.wav").loadFileAsString(), "measurement 0");
    EXPECT_EQ (chooser.writtenFiles, (juce::Array<juce::File> { saved, copied })) << "a Save As with a data folder is not remembered";

    pick (AppMenus::file, 2);
    pick (AppMenus::file, 7);
    EXPECT_EQ (chooser.purposes,
               (std::vector<P> { P::setupFiles, P::setupFiles, P::setupFiles, P::setupFiles, P::rnx3Setup }));
}

// File > Exit with the setup's folder gone: the program stays, says why and
// asks. Cancel keeps it as it was; Save As... saves it elsewhere and the
// program still stays; Quit without saving quits, and the shutdown then
// writes nothing and reports no failure.
TEST_F (MenuActionsTest, AnExitThatCannotWriteTheSetupStaysAndLetsTheUserSaveElsewhereOrQuitWithoutSaving)
{
    openWindow();
    int quits = 0;
    struct QuitCounted
    {
        explicit QuitCounted (int& q) { QuitSteps::installQuit ([&q] { ++q; }); }
        ~QuitCounted() { QuitSteps::installQuit (nullptr); }
    } counted (quits);
    using Answer = ScriptedAlerts::Answer;
    const auto gone = setupFiles().getSiblingFile ("Removable");
    const auto setup = gone.getChildFile ("Room.kvo");
    for (const auto answer : { Answer::cancel, Answer::yes, Answer::no })
    {
        SCOPED_TRACE (answer == Answer::cancel ? "Cancel" : answer == Answer::yes ? "Save As..." : "Quit without saving");
        ASSERT_TRUE (gone.createDirectory());
        ASSERT_TRUE (controller->files().WriteSetup (setup.getFullPathName(), false));
        ASSERT_TRUE (gone.deleteRecursively());
        const auto elsewhere = setupFiles().getChildFile ("elsewhere " + juce::String ((int) answer) + ".kvo");
        chooser.answers = { elsewhere };
        alerts.answers = { answer };
        const auto before = alerts.shown().size();
        pick (AppMenus::file, 8);
        // The question comes once the write beside has been refused.
        ASSERT_TRUE (dispatchUntil ([&] { return alerts.shown().size() > before; }, 10000)) << "quit without a word";
        // Save As... copies the data folder (if any) beside the window, then
        // writes its file beside too.
        ASSERT_TRUE (dispatchUntil ([] { return ! DataCopyWindow::running(); }, 10000));
        ASSERT_TRUE (settled());
        if (answer == Answer::yes)
        {
            ASSERT_TRUE (dispatchUntil ([&] { return controller->currentSetupPath == elsewhere.getFullPathName(); }, 10000));
        }
        EXPECT_EQ (alerts.last().title, "Setup not saved");
        EXPECT_TRUE (alerts.last().message.contains (gone.getFullPathName())) << alerts.last().message;
        EXPECT_TRUE (alerts.last().message.endsWith ("Save the setup under another name before quitting, or quit without saving it?"));
        EXPECT_EQ (quits, answer == Answer::no ? 1 : 0);
        EXPECT_EQ (elsewhere.existsAsFile(), answer == Answer::yes);
        EXPECT_EQ (controller->currentSetupPath, (answer == Answer::yes ? elsewhere : setup).getFullPathName());
    }
    ASSERT_TRUE (gone.createDirectory());
    EXPECT_TRUE (QuitSteps::prepare ({}));
    EXPECT_FALSE (setup.existsAsFile()) << "saved after Quit without saving";
}

// File > Open, Open Recent and New over a setup the user changed whose file
// cannot be written (its folder read-only, the disk full): the exit's
// question comes first, while that setup is still the one in place, and each
// answer does what it says. Cancel stays on it as it was; "Open without
// saving" / "Continue without saving" goes on and writes nothing; Save As...
// saves it elsewhere and then goes on to what was chosen, and a Save As
// cancelled stays on it.
TEST_F (MenuActionsTest, OpenOpenRecentAndNewOverASetupThatCannotBeWrittenAskBeforeAnythingIsDropped)
{
    openWindow();
    using Answer = ScriptedAlerts::Answer;
    enum class Request { open, openRecent, create };
    enum class Disk { readOnly, full };
    const auto roomFolder = setupFiles().getSiblingFile ("Locked");
    const auto setup = roomFolder.getChildFile ("Room.kvo");
    const auto other = setupFiles().getChildFile ("Other.kvo");
    ASSERT_TRUE (controller->files().WriteSetup (other.getFullPathName(), false));
    std::signal (SIGXFSZ, SIG_IGN);
    // Whatever made the file unwritable, undone when the user answers (the
    // disk's room freed) and at the latest at the case's end.
    struct Unwritable
    {
        juce::File folder;
        std::optional<WithoutPermissionBypass> noBypass;
        std::optional<rlimit> saved;
        // The setup is written on the task thread: its capabilities are its
        // own, lowered and given back there, in the queue's order.
        std::shared_ptr<std::optional<WithoutPermissionBypass>> onTheTaskThread;
        void lowerOnTheTaskThread()
        {
            onTheTaskThread = std::make_shared<std::optional<WithoutPermissionBypass>>();
            ControllerTasks::shared().post ([lowered = onTheTaskThread] { lowered->emplace(); });
        }
        void lift()
        {
            if (onTheTaskThread != nullptr)
                ControllerTasks::shared().post ([lowered = std::move (onTheTaskThread)] { lowered->reset(); });
            onTheTaskThread = nullptr;
            noBypass.reset();
            if (saved)
                ::setrlimit (RLIMIT_FSIZE, &*saved);
            saved.reset();
            const DiskWatch::TestsOwn testsOwn;
            ::chmod (folder.getFullPathName().toRawUTF8(), 0755);
        }
        ~Unwritable() { lift(); }
    };
    int n = 0;
    for (const auto disk : { Disk::readOnly, Disk::full })
        for (const auto request : { Request::open, Request::openRecent, Request::create })
            for (const auto& [answer, saveAsCancelled] : std::vector<std::pair<Answer, bool>> {
                     { Answer::cancel, false }, { Answer::no, false }, { Answer::yes, false }, { Answer::yes, true } })
            {
                SCOPED_TRACE (juce::String (disk == Disk::readOnly ? "read-only folder, " : "full disk, ")
                              + (request == Request::open         ? "Open, "
                                 : request == Request::openRecent ? "Open Recent, "
                                                                  : "New, ")
                              + (answer == Answer::cancel ? "Cancel"
                                 : answer == Answer::no ? "without saving"
                                 : saveAsCancelled      ? "Save As... cancelled"
                                                        : "Save As..."));
                ++n;
                // The setup as written to its file, then changed in memory only.
                ASSERT_TRUE (controller->files().ReadSetup (other.getFullPathName()));
                ASSERT_TRUE (roomFolder.createDirectory());
                ASSERT_TRUE (controller->files().WriteSetup (setup.getFullPathName(), false));
                const juce::String changed = "Only in memory " + juce::String (n);
                locked ([&] { controller->setup->groups[0]->Group_Name = changed; });
                const auto elsewhere = setupFiles().getChildFile ("Elsewhere " + juce::String (n) + ".kvo");
                chooser.answers.clear();
                if (request == Request::open)
                    chooser.answers.push_back (other);
                if (! saveAsCancelled)
                    chooser.answers.push_back (elsewhere);
                alerts.answers = { answer };
                // Nothing is dropped unless the user says so or it was saved.
                const bool stays = answer == Answer::cancel || saveAsCancelled;

                Unwritable unwritable { roomFolder, {}, {}, {} };
                if (disk == Disk::readOnly)
                {
                    ASSERT_EQ (::chmod (roomFolder.getFullPathName().toRawUTF8(), 0555), 0);
                    unwritable.noBypass.emplace();
                    if (! unwritable.noBypass->active())
                        GTEST_SKIP() << "the powers that write past a folder's permissions could not be dropped";
                    unwritable.lowerOnTheTaskThread();
                }
                else
                {
                    rlimit limit {};
                    ASSERT_EQ (::getrlimit (RLIMIT_FSIZE, &limit), 0);
                    unwritable.saved = limit;
                    limit.rlim_cur = 256;   // less than a setup file
                    ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &limit), 0);
                }
                bool askedOverTheChangedSetup = false;
                alerts.whileAsked = [&] {
                    askedOverTheChangedSetup = controller->currentSetupPath == setup.getFullPathName()
                                               && controller->setup->groups[0]->Group_Name == changed;
                    unwritable.lift();
                };
                const auto before = alerts.shown().size();
                const auto* pageBefore = page();
                if (request == Request::open)
                    pick (AppMenus::file, FileMenuActions::openItem);
                else if (request == Request::create)
                    pick (AppMenus::file, FileMenuActions::newItem);
                else
                {
                    int at = 0;
                    while (at < controller->recentSetupFiles.filled()
                           && controller->recentSetupFiles[at] != other.getFullPathName())
                        ++at;
                    ASSERT_LT (at, controller->recentSetupFiles.filled());
                    pick (AppMenus::file, AppMenus::firstRecentId + at);
                }
                ASSERT_TRUE (dispatchUntil ([] { return ! DataCopyWindow::running(); }, 10000));
                ASSERT_TRUE (settled());
                unwritable.lift();

                const auto shown = alerts.shown();
                ASSERT_EQ (shown.size(), before + 1) << "one question, and nothing else";
                const auto& question = shown.back();
                EXPECT_EQ (question.title, "Setup not saved");
                EXPECT_TRUE (question.message.contains (setup.getFullPathName())) << question.message;
                EXPECT_TRUE (question.message.endsWith (
                    request == Request::create
                        ? "Save the setup under another name before making a new one, or continue without saving it?"
                        : "Save the setup under another name before opening another, or open without saving it?"))
                    << question.message;
                EXPECT_TRUE (askedOverTheChangedSetup) << "the setup was left before the question";

                EXPECT_FALSE (setup.loadFileAsString().contains (changed));
                EXPECT_EQ (elsewhere.existsAsFile(), answer == Answer::yes && ! saveAsCancelled);
                if (elsewhere.existsAsFile())
                {
                    EXPECT_TRUE (elsewhere.loadFileAsString().contains (changed));
                }
                if (stays)
                {
                    EXPECT_EQ (controller->currentSetupPath, setup.getFullPathName());
                    EXPECT_EQ (underLock ([&] { return controller->setup->groups[0]->Group_Name; }), changed);
                    if (answer == Answer::cancel)
                        EXPECT_EQ (page(), pageBefore) << "the page the user was on stays";
                    else
                        EXPECT_TRUE (mainComponent->mainPanelShown());
                }
                else if (request == Request::create)
                {
                    EXPECT_EQ (controller->currentSetupPath, "");
                    EXPECT_NE (dynamic_cast<CreateLayoutComponent*> (page()), nullptr);
                }
                else
                {
                    EXPECT_EQ (controller->currentSetupPath, other.getFullPathName());
                    EXPECT_TRUE (mainComponent->mainPanelShown());
                }
            }
}

// A setup file keeps the rules its owner gave it. One the user may not write
// (0444) in a folder they may write is not replaced: File > Save says why
// with its path, and File > Open over it asks as for a read-only folder,
// offering Save As. One they may write (0664, of a group shared with others)
// is replaced keeping its mode and its group. Run as an ordinary user would,
// on the message thread and on the task thread that writes.
TEST_F (MenuActionsTest, ASetupFileKeepsItsOwnersRulesAndOneTheUserMayNotWriteIsNotReplaced)
{
    openWindow();
    const auto shared = setupFiles().getSiblingFile ("Shared");
    const auto setup = shared.getChildFile ("Room.kvo");
    const auto other = setupFiles().getChildFile ("Other.kvo");
    ASSERT_TRUE (controller->files().WriteSetup (other.getFullPathName(), false));
    constexpr gid_t kSharedGroup = 4242;
    struct Case
    {
        const char* name;
        mode_t mode;
        bool mayWrite;
    };
    int n = 0;
    for (const Case c : { Case { "0444", 0444, false }, Case { "0664", 0664, true } })
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (controller->files().ReadSetup (other.getFullPathName()));
        ASSERT_TRUE (shared.createDirectory());
        ASSERT_TRUE (controller->files().WriteSetup (setup.getFullPathName(), false));
        const auto path = setup.getFullPathName().toStdString();
        ASSERT_EQ (::chown (path.c_str(), (uid_t) -1, kSharedGroup), 0);
        ASSERT_EQ (::chmod (path.c_str(), c.mode), 0);
        juce::MemoryBlock before;
        ASSERT_TRUE (setup.loadFileAsData (before));
        const juce::String changed = "Changed " + juce::String (++n);
        locked ([&] { controller->setup->groups[0]->Group_Name = changed; });

        auto onTheTaskThread = std::make_shared<std::optional<WithoutPermissionBypass>>();
        {
            WithoutPermissionBypass asUser;
            if (! asUser.active())
                GTEST_SKIP() << "the powers that write past a file's permissions could not be dropped";
            ControllerTasks::shared().post ([onTheTaskThread] { onTheTaskThread->emplace(); });
            const auto shownBefore = alerts.shown().size();
            pick (AppMenus::file, FileMenuActions::saveItem);
            ASSERT_TRUE (settled());
            const auto shown = alerts.shown();
            if (c.mayWrite)
            {
                EXPECT_EQ (shown.size(), shownBefore) << (shown.empty() ? juce::String() : shown.back().message);
            }
            else
            {
                ASSERT_EQ (shown.size(), shownBefore + 1) << "the refusal was not told";
                EXPECT_EQ (shown.back().title, "Setup not saved");
                EXPECT_EQ (shown.back().message, "The setup could not be saved.\nThere is no permission to write there ("
                                                     + juce::String (std::strerror (EACCES)) + "):\n"
                                                     + setup.getFullPathName());

                // Leaving it asks, with Save As, as for a read-only folder;
                // Cancel stays on it.
                chooser.answers = { other };
                alerts.answers = { ScriptedAlerts::Answer::cancel };
                pick (AppMenus::file, FileMenuActions::openItem);
                ASSERT_TRUE (dispatchUntil ([] { return ! DataCopyWindow::running(); }, 10000));
                ASSERT_TRUE (settled());
                ASSERT_EQ (alerts.shown().size(), shownBefore + 2);
                const auto question = alerts.shown().back();
                EXPECT_EQ (question.title, "Setup not saved");
                EXPECT_TRUE (question.message.contains (setup.getFullPathName())) << question.message;
                EXPECT_TRUE (question.message.endsWith (
                    "Save the setup under another name before opening another, or open without saving it?"))
                    << question.message;
                EXPECT_EQ (controller->currentSetupPath, setup.getFullPathName());
                EXPECT_EQ (controller->setup->groups[0]->Group_Name, changed);
            }
            ControllerTasks::shared().post ([onTheTaskThread] { onTheTaskThread->reset(); });
            ASSERT_TRUE (settled());
        }

        struct stat st {};
        ASSERT_EQ (::stat (path.c_str(), &st), 0);
        EXPECT_EQ (st.st_mode & 07777, c.mode);
        EXPECT_EQ (st.st_gid, kSharedGroup);
        juce::MemoryBlock after;
        ASSERT_TRUE (setup.loadFileAsData (after));
        if (c.mayWrite)
        {
            EXPECT_TRUE (setup.loadFileAsString().contains (changed));
        }
        else
        {
            EXPECT_TRUE (after == before) << "a file the user may not write was replaced";
        }
        ASSERT_EQ (::chmod (path.c_str(), 0644), 0);
    }
}

// A second request to quit while "Setup not saved" is up is answered by that
// question: no second one comes over it, and its Cancel keeps the program.
TEST_F (MenuActionsTest, AnExitWhileSetupNotSavedIsUpAsksNoSecondQuestion)
{
    openWindow();
    int quits = 0;
    struct QuitCounted
    {
        explicit QuitCounted (int& q) { QuitSteps::installQuit ([&q] { ++q; }); }
        ~QuitCounted() { QuitSteps::installQuit (nullptr); }
    } counted (quits);
    const auto gone = setupFiles().getSiblingFile ("Removable");
    ASSERT_TRUE (gone.createDirectory());
    ASSERT_TRUE (controller->files().WriteSetup (gone.getChildFile ("Room.kvo").getFullPathName(), false));
    ASSERT_TRUE (gone.deleteRecursively());
    alerts.answers = { ScriptedAlerts::Answer::cancel, ScriptedAlerts::Answer::cancel };
    const auto before = alerts.shown().size();
    bool askedAgain = false;
    alerts.whileAsked = [&] {
        const auto asked = alerts.shown().size();
        pick (AppMenus::file, 8);
        askedAgain = alerts.shown().size() != asked;
    };
    pick (AppMenus::file, 8);
    // The question comes once the write beside has been refused.
    ASSERT_TRUE (dispatchUntil ([&] { return alerts.shown().size() > before; }, 10000));
    ASSERT_TRUE (settled());
    ASSERT_EQ (alerts.shown().size(), before + 1) << "asked " << alerts.shown().size() - before << " times";
    EXPECT_EQ (alerts.last().title, "Setup not saved");
    EXPECT_FALSE (askedAgain);
    EXPECT_EQ (quits, 0);
    ASSERT_TRUE (gone.createDirectory());
    EXPECT_TRUE (QuitSteps::prepare ({}));
}

// The quit's save on a disk that does not answer: the quit waits for it in
// its window, never unseen, and that window's Cancel, Exit again or a
// SIGTERM ends the program at once, asking nothing. Here the program goes on
// (the end is the test's): once the disk answers the quit follows the
// write, once, and the shutdown then finds the file holding the setup and
// touches the disk no more.
TEST_F (MenuActionsTest, TheQuitsSaveOnADiskThatDoesNotAnswerWaitsInItsWindowAndASecondRequestEndsAtOnce)
{
    openWindow();
    const auto saved = setupFiles().getChildFile ("studio.kvo");
    ASSERT_TRUE (controller->files().WriteSetup (saved.getFullPathName(), false));
    int ends = 0, quits = 0;
    QuitSteps::installEnd ([&] { ++ends; });
    struct EndGoes
    {
        ~EndGoes() { QuitSteps::installEnd (nullptr); }
    } endGoes;
    RecordingCopyDisk disk;
    std::unique_ptr<CopyHold> hold;
    std::atomic<bool> armed { false };
    std::atomic<int> setupWrites { 0 };
    disk.onTouching = [&] (const std::string& path) {
        if (! juce::String (path).endsWith (".kvo"))
            return;
        ++setupWrites;
        if (armed.exchange (false))
            hold->hold();
    };
    CopiesEnd writesEnd ([&] {
        if (hold != nullptr)
            hold->release();
        settleTasks();
    });

    enum class First { exit, signal };
    enum class Second { exitAgain, signalAgain, cancel };
    struct Case
    {
        const char* name;
        First first;
        Second second;
    };
    const Case cases[] = {
        { "Exit, then Cancel", First::exit, Second::cancel },
        { "Exit, then SIGTERM", First::exit, Second::signalAgain },
        { "SIGTERM, then SIGTERM", First::signal, Second::signalAgain },
        { "SIGTERM, then Exit", First::signal, Second::exitAgain },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        hold = std::make_unique<CopyHold>();
        armed = true;
        ends = quits = 0;
        const auto questions = alerts.shown().size();
        if (c.first == First::exit)
            EXPECT_FALSE (QuitSteps::mayQuit (alerts, [&] { ++quits; }));
        else
            EXPECT_FALSE (QuitSteps::quitNowOrAfterCopies ([&] { ++quits; }));
        ASSERT_TRUE (dispatchUntil ([&] { return hold->isHeld(); }, 10000)) << "the save never reached the disk";
        ASSERT_TRUE (dispatchUntil (
            [] {
                auto* w = JobWindow::latest();
                return w != nullptr && w->shown() && w->cancelOffered();
            },
            10000))
            << "the quit waits unseen";
        auto* quitsWindow = JobWindow::latest();
        EXPECT_TRUE (QuitSteps::waitingForCopies());
        EXPECT_EQ (ends, 0);

        if (c.second == Second::exitAgain)
            EXPECT_FALSE (QuitSteps::mayQuit (alerts, [&] { ++quits; }));
        else if (c.second == Second::signalAgain)
            EXPECT_FALSE (QuitSteps::quitNowOrAfterCopies ([&] { ++quits; }));
        else
            quitsWindow->cancel();
        EXPECT_EQ (ends, 1) << "the program did not end at once";
        EXPECT_EQ (alerts.shown().size(), questions) << "asked";
        EXPECT_TRUE (hold->isHeld()) << "it waited for the disk";
        EXPECT_EQ (quits, 0);

        hold->release();
        ASSERT_TRUE (dispatchUntil ([&] { return quits >= 1 && ! QuitSteps::waitingForCopies(); }, 10000))
            << "the quit never followed the save";
        ASSERT_TRUE (settled());
        ASSERT_TRUE (dispatchUntil ([] { return JobWindow::latest() == nullptr; }, 10000));
        EXPECT_FALSE (hold->ranOut.load());
        EXPECT_EQ (quits, 1);
    }
    const int writesBefore = setupWrites.load();
    EXPECT_TRUE (QuitSteps::prepare ({}));
    EXPECT_EQ (setupWrites.load(), writesBefore) << "the shutdown wrote the setup again";
}

// A SIGTERM while "Setup not saved" is up quits without waiting for an
// answer: nobody may be there to give one. The shutdown then leaves the disk
// alone (the save was refused already) and the program ends with an error.
TEST_F (MenuActionsTest, ASigtermWhileSetupNotSavedIsUpQuitsAndTheShutdownWritesNothingMore)
{
    openWindow();
    int quits = 0;
    struct QuitCounted
    {
        explicit QuitCounted (int& q) { QuitSteps::installQuit ([&q] { ++q; }); }
        ~QuitCounted() { QuitSteps::installQuit (nullptr); }
    } counted (quits);
    const auto gone = setupFiles().getSiblingFile ("Removable");
    const auto setup = gone.getChildFile ("Room.kvo");
    ASSERT_TRUE (gone.createDirectory());
    ASSERT_TRUE (controller->files().WriteSetup (setup.getFullPathName(), false));
    ASSERT_TRUE (gone.deleteRecursively());
    alerts.answers = { ScriptedAlerts::Answer::cancel };
    const auto before = alerts.shown().size();
    int quitsUnderTheQuestion = -1;
    alerts.whileAsked = [&] {
        EXPECT_FALSE (QuitSteps::quitNowOrAfterCopies ({}));
        // The quit follows the task thread's work still under way (the
        // refused write's end), as a question's own loop delivers it.
        dispatchUntil ([&] { return quits > 0; }, 10000);
        quitsUnderTheQuestion = quits;
    };
    pick (AppMenus::file, 8);
    ASSERT_TRUE (dispatchUntil ([&] { return alerts.shown().size() > before; }, 10000));
    ASSERT_TRUE (settled());
    EXPECT_EQ (alerts.last().title, "Setup not saved");
    EXPECT_EQ (quitsUnderTheQuestion, 1) << "the SIGTERM waited for the answer";
    EXPECT_EQ (quits, 1) << "the answer acted after the SIGTERM";
    ASSERT_TRUE (gone.createDirectory());
    EXPECT_FALSE (QuitSteps::prepare ({})) << "ended as if saved";
    EXPECT_FALSE (setup.existsAsFile()) << "written at the shutdown";
}

// Types keys into a question's alert window through the X server, one at a
// time, once the box has come up and one of its buttons has the keyboard (a
// key that answers ends the loop before the next one). Past its bound it
// closes every box with its safe answer and says so.
struct KeysToQuestion : juce::Timer
{
    // With `lateMaps`, the box's window is mapped and focused only once it
    // has come up in the program, as a busy window manager does it.
    KeysToQuestion (juce::String boxTitle, std::vector<std::string> toType, XInput::LateMaps* lateMaps = nullptr)
        : title (std::move (boxTitle)), keys (std::move (toType)), late (lateMaps)
    {
        startTimer (50);
    }
    ~KeysToQuestion() override { stopTimer(); }

    juce::String title;
    std::vector<std::string> keys;
    XInput::LateMaps* late = nullptr;
    size_t typed = 0;
    juce::String focusedAtOpen;   // the text of the button with the focus
    bool timedOut = false;
    bool seen = false;   // the box came up
    const juce::uint32 end = juce::Time::getMillisecondCounter() + 20000;

    // The box came up and went, or the bound ran out.
    bool over() const { return timedOut || (seen && ! OpenAlertWindows::open (OpenAlertWindows::titled (title))); }

    void timerCallback() override
    {
        if (juce::Time::getMillisecondCounter() > end)
        {
            timedOut = true;
            OpenAlertWindows::closeAll();
            return;
        }
        auto box = OpenAlertWindows::titled (title);
        if (! OpenAlertWindows::open (box) || typed == keys.size())
            return;
        seen = true;
        if (late != nullptr)
        {
            if (late->mapWaiting (box->getWindowHandle()))
                late = nullptr;
            return;
        }
        if (focusedAtOpen.isEmpty())
        {
            // As a window manager gives it on the box's coming up; the keys
            // go only once the X server has the box focused (a key typed
            // before went to the window focused until then).
            XInput::focus (box->getWindowHandle());
            if (auto* peer = box->getPeer(); peer == nullptr || ! peer->isFocused())
                return;
            if (auto* now = dynamic_cast<juce::TextButton*> (juce::Component::getCurrentlyFocusedComponent());
                now != nullptr && box->isParentOf (now))
                focusedAtOpen = now->getButtonText();
            return;
        }
        XInput::chord ({ keys[typed++] });
    }
};

// The exit's question in the alert window itself, keys typed through the X
// server as the user types them: in every language a stray key (Tab, an
// arrow, a letter, the first letter of an answer) leaves the question up,
// and only Escape (Cancel), Return or Space on the focused button answer it;
// after Tab, the button Tab moved to. The main panel's delayed focus, two
// seconds after a language's new page, took the keyboard from under a
// question up by then, and the keys typed there were lost.
// The framework's buttons took their text's first character as a shortcut:
// a bare "q" quit without saving, and a Korean, Chinese or Japanese one, which
// no keyboard types, was taken for whatever key came next.
TEST_F (MenuActionsTest, OnlyEscapeOrAFocusedButtonAnswersTheExitsQuestionInEveryLanguage)
{
    if (! XInput::available())
        GTEST_SKIP() << "no XTEST extension on this X server";
    openWindow();
    installShellAlerts (nullptr);   // the real alert windows
    int quits = 0;
    struct QuitCounted
    {
        explicit QuitCounted (int& q) { QuitSteps::installQuit ([&q] { ++q; }); }
        ~QuitCounted() { QuitSteps::installQuit (nullptr); }
    } counted (quits);
    const auto gone = setupFiles().getSiblingFile ("Removable");
    const auto setup = gone.getChildFile ("Room.kvo");
    ASSERT_TRUE (gone.createDirectory());
    ASSERT_TRUE (controller->files().WriteSetup (setup.getFullPathName(), false));
    ASSERT_TRUE (gone.deleteRecursively());

    // A letter the keyboard types for the first character of a text, if any.
    const auto letterOf = [] (const juce::String& text) -> std::string {
        const auto c = juce::CharacterFunctions::toLowerCase (text[0]);
        return c >= 'a' && c <= 'z' ? std::string (1, (char) c) : std::string ("a");
    };
    enum class Answered { saveAs, quit, cancel };
    for (const auto& language : Language::table())
    {
        applyLanguage (language.setting);
        const auto question = TRANS ("Setup not saved");
        const std::vector<std::pair<std::vector<std::string>, Answered>> cases {
            { { "Tab", "Escape" }, Answered::cancel },
            { { "Left", "Escape" }, Answered::cancel },
            { { "Down", "Escape" }, Answered::cancel },
            { { letterOf (TRANS ("Quit without saving")), "Escape" }, Answered::cancel },
            { { letterOf (TRANS ("Save As...")), "Escape" }, Answered::cancel },
            { { "Return" }, Answered::saveAs },   // the first button has the focus
            { { "Tab", "Return" }, Answered::quit },
            { { "Tab", "space" }, Answered::quit },
        };
        for (const auto& [keys, expected] : cases)
        {
            SCOPED_TRACE (juce::String (language.setting) + ": " + juce::StringArray ([&] {
                              juce::StringArray k;
                              for (auto& key : keys)
                                  k.add (key);
                              return k;
                          }()).joinIntoString (" "));
            const int quitsBefore = quits;
            const auto choosersBefore = chooser.purposes.size();
            KeysToQuestion typist (question, keys);
            pick (AppMenus::file, 8);
            // The question comes once the write beside has been refused.
            EXPECT_TRUE (dispatchUntil ([&] { return typist.over(); }, 30000));
            EXPECT_TRUE (settled());
            typist.stopTimer();
            EXPECT_FALSE (typist.timedOut) << "the question was not answered; keys typed: " << typist.typed;
            if (typist.timedOut)
                continue;
            EXPECT_EQ (typist.focusedAtOpen, TRANS ("Save As..."));
            EXPECT_EQ (typist.typed, keys.size()) << "answered before the last key";
            const auto answered = quits > quitsBefore                     ? Answered::quit
                                  : chooser.purposes.size() > choosersBefore ? Answered::saveAs
                                                                             : Answered::cancel;
            EXPECT_EQ ((int) answered, (int) expected);
            EXPECT_EQ (controller->currentSetupPath, setup.getFullPathName());
        }
    }
    juce::LocalisedStrings::setCurrentMappings (nullptr);
    ASSERT_TRUE (gone.createDirectory());
    EXPECT_TRUE (QuitSteps::prepare ({}));   // the quit's state as a quit leaves it
}

// File > Exit while Save As's copy runs in the job window: the question has
// the keyboard on its safe answer, and Return there keeps the program; Tab
// moves it to Yes (from the last button to the first), and Return or Space
// there quits once the copy has ended.
TEST_F (MenuActionsTest, TheCopysQuestionAtTheExitHasTheKeyboardOnItsNo)
{
    if (! XInput::available())
        GTEST_SKIP() << "no XTEST extension on this X server";
    openWindow();
    const auto a = setupFiles().getChildFile ("a.kvo");
    ASSERT_NO_FATAL_FAILURE (writeSetupWithMeasurements (a, setupFiles().getChildFile ("_a/Group_1")));
    RecordingCopyDisk disk;
    std::array<CopyHold, 4> holds;   // one for each case's copy, at its 100th file
    std::atomic<size_t> row { 0 };
    std::atomic<int> written { 0 };
    disk.onWritten = [&] (const std::string&) {
        if (++written == 100)
            holds[row].hold();
    };
    CopiesEnd copiesEnd ([&] {
        for (auto& h : holds)
            h.release();
    });
    int quits = 0;
    struct QuitCounted
    {
        explicit QuitCounted (int& q) { QuitSteps::installQuit ([&q] { ++q; }); }
        ~QuitCounted() { QuitSteps::installQuit (nullptr); }
    } counted (quits);
    struct Case
    {
        std::vector<std::string> keys;
        int quits;
        // The box's window mapped and focused only after it came up.
        bool mappedLate = false;
    };
    const std::vector<Case> cases {
        { { "Return" }, 0 },
        { { "Tab", "Return" }, 1 },
        { { "Tab", "space" }, 1 },
        { { "Return" }, 0, true },
    };
    ASSERT_EQ (holds.size(), cases.size());
    for (; row < cases.size(); ++row)
    {
        const auto& [keys, expectedQuits, mappedLate] = cases[row];
        auto& hold = holds[row];
        SCOPED_TRACE ((keys.size() == 1 ? keys[0] : keys[0] + " " + keys[1]) + (mappedLate ? ", mapped late" : ""));
        installShellAlerts (&alerts);
        written = 0;
        chooser.answers = { setupFiles().getChildFile ("b" + juce::String ((int) row) + ".kvo") };
        pick (AppMenus::file, 4);
        ASSERT_TRUE (dispatchUntil ([&] { return hold.isHeld() && JobWindow::latest() != nullptr; }, 10000));

        installShellAlerts (nullptr);   // the real alert windows
        const int quitsBefore = quits;
        std::optional<XInput::LateMaps> lateMaps;
        if (mappedLate)
        {
            lateMaps.emplace();
            ASSERT_TRUE (lateMaps->active());
        }
        KeysToQuestion typist (TRANS ("Copy in progress"), keys, lateMaps ? &*lateMaps : nullptr);
        pick (AppMenus::file, 8);
        EXPECT_TRUE (dispatchUntil ([&] { return typist.over(); }, 30000));
        typist.stopTimer();
        lateMaps.reset();
        ASSERT_FALSE (typist.timedOut) << "the question was not answered; keys typed: " << typist.typed;
        EXPECT_EQ (typist.focusedAtOpen, TRANS ("No"));
        EXPECT_EQ (typist.typed, keys.size()) << "answered before the last key";
        hold.release();
        ASSERT_TRUE (dispatchUntil ([] { return ! DataCopyWindow::running(); }, 10000));
        ASSERT_TRUE (settled());
        ASSERT_TRUE (dispatchUntil ([] { return ! QuitSteps::waitingForCopies(); }, 10000));
        EXPECT_EQ (quits - quitsBefore, expectedQuits);
    }
}

// The copy's question, asked at File > Exit while Save As's copy runs in its
// job window, comes up above every window of the program, the job window
// too, as the X server stacks them, and stays there when the job window gets
// the keyboard or the user clicks the main window under it (each raises the
// windows that wait for the user); the keyboard is on its safe answer, and Return there keeps
// the program. The framework's raise of its waiting windows put the question
// under the job window: the user saw only the copy's progress and could not
// answer. Each row asks again over a new copy, its window up before the
// question or still hidden when the user asks to quit.
TEST_F (MenuActionsTest, TheCopysQuestionComesUpAboveTheCopysWindowWithTheKeyboardOnItsNo)
{
    if (! XInput::available())
        GTEST_SKIP() << "no XTEST extension on this X server";
    openWindow();
    const auto a = setupFiles().getChildFile ("a.kvo");
    ASSERT_NO_FATAL_FAILURE (writeSetupWithMeasurements (a, setupFiles().getChildFile ("_a/Group_1")));
    RecordingCopyDisk disk;
    // The copy's window up before the question is asked, or still hidden
    // then (the copy just started: the quit shows it as it asks).
    struct Row
    {
        bool windowFirst;
        int heldAt;   // the file the copy is held at
    };
    const std::array<Row, 2> rows { { { true, 100 }, { false, 1 } } };
    std::array<CopyHold, 2> holds;   // one for each row's copy
    std::atomic<size_t> row { 0 };
    std::atomic<int> written { 0 };
    disk.onWritten = [&] (const std::string&) {
        if (++written == rows[row].heldAt)
            holds[row].hold();
    };
    CopiesEnd copiesEnd ([&] {
        for (auto& h : holds)
            h.release();
    });
    int quits = 0;
    struct QuitCounted
    {
        explicit QuitCounted (int& q) { QuitSteps::installQuit ([&q] { ++q; }); }
        ~QuitCounted() { QuitSteps::installQuit (nullptr); }
    } counted (quits);
    struct BoxesClosed
    {
        ~BoxesClosed() { OpenAlertWindows::closeAll(); }
    } boxesClosed;   // a row that fails leaves none up
    for (; row < holds.size(); ++row)
    {
        auto& hold = holds[row];
        const bool windowFirst = rows[row].windowFirst;
        SCOPED_TRACE (windowFirst ? "the copy's window up first" : "the copy's window still hidden");
        installShellAlerts (&alerts);
        written = 0;
        chooser.answers = { setupFiles().getChildFile ("c" + juce::String ((int) row) + ".kvo") };
        pick (AppMenus::file, 4);
        ASSERT_TRUE (dispatchUntil ([&] { return hold.isHeld() && (! windowFirst || JobWindow::latest() != nullptr); },
                                    10000));
        // Asked in the same turn (on a machine so busy that the window came
        // up first, this row is the other's).
        installShellAlerts (nullptr);   // the real alert windows
        const int quitsBefore = quits;
        pick (AppMenus::file, 8);
        juce::Component::SafePointer<juce::AlertWindow> box;
        ASSERT_TRUE (dispatchUntil ([&] {
            box = OpenAlertWindows::titled (TRANS ("Copy in progress"));
            return OpenAlertWindows::open (box) && box->getPeer() != nullptr;
        }, 10000));
        ASSERT_TRUE (dispatchUntil ([&] { return JobWindow::latest() != nullptr; }, 10000));
        auto* job = JobWindow::latest()->contentComponent()->getTopLevelComponent();
        ASSERT_TRUE (dispatchUntil ([&] { return job->isShowing() && job->getPeer() != nullptr; }, 10000));
        // Above the job window and the main window on the screen.
        const auto stackedAbove = [&] {
            const auto places = XInput::stackingPlaces ({ box->getWindowHandle(), job->getWindowHandle(),
                                                          window->getWindowHandle() });
            return places[0] >= 0 && places[1] >= 0 && places[2] >= 0 && places[0] > places[1] && places[0] > places[2];
        };
        // Once the program has handled what came before (posted work and
        // X events: the click's press and release), and the server has done
        // what it asked.
        const auto staysAbove = [&] {
            EXPECT_TRUE (deliverPosted());
            // The program raises the box again at its next look (it looks
            // every few frames): it is above once the program has looked.
            return dispatchUntil ([&] {
                ProgramsDisplay::sync();
                return stackedAbove();
            });
        };
        EXPECT_TRUE (staysAbove()) << "the question came up under another window of the program";
        // The keyboard given to the job window, as a window manager gives it
        // (a click on its frame, a switch between windows).
        XInput::focus (job->getWindowHandle());
        ASSERT_TRUE (dispatchUntil ([&] { return job->getPeer() != nullptr && job->getPeer()->isFocused(); }, 10000));
        EXPECT_TRUE (staysAbove()) << "the keyboard given to the job window put the question under it";
        // A click on the main window where the box does not cover it.
        const auto area = window->getScreenBounds().reduced (6);
        const auto boxArea = box->getScreenBounds().expanded (2);
        std::optional<juce::Point<int>> at;
        for (const auto& p : { area.getCentre(), area.getTopLeft(), area.getTopRight(), area.getBottomLeft(),
                               area.getBottomRight(), area.getCentre().withY (area.getY()),
                               area.getCentre().withY (area.getBottom()) })
            if (! at && ! boxArea.contains (p))
                at = p;
        ASSERT_TRUE (at.has_value()) << "the box covers the main window";
        auto mouse = juce::Desktop::getInstance().getMainMouseSource();
        const auto pressedBefore = mouse.getLastMouseDownTime();
        ASSERT_TRUE (XInput::click (at->x, at->y));
        ASSERT_TRUE (dispatchUntil ([&] {
            return mouse.getLastMouseDownTime() != pressedBefore && ! mouse.isDragging()
                   && ! juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown();
        }, 10000)) << "the click never reached the program";
        EXPECT_TRUE (staysAbove()) << "a click on the main window put the question under a window";
        ASSERT_TRUE (OpenAlertWindows::open (box)) << "a click under the question answered it";
        // The keyboard, as a window manager gives it to the box on top.
        juce::String focused;
        ASSERT_TRUE (dispatchUntil ([&] {
            XInput::focus (box->getWindowHandle());
            if (auto* peer = box->getPeer(); peer == nullptr || ! peer->isFocused())
                return false;
            if (auto* now = dynamic_cast<juce::TextButton*> (juce::Component::getCurrentlyFocusedComponent());
                now != nullptr && box->isParentOf (now))
                focused = now->getButtonText();
            return focused.isNotEmpty();
        }, 10000));
        EXPECT_EQ (focused, TRANS ("No"));
        ASSERT_TRUE (XInput::chord ({ "Return" }));
        ASSERT_TRUE (dispatchUntil ([&] { return ! OpenAlertWindows::open (box); }, 10000));
        hold.release();
        ASSERT_TRUE (dispatchUntil ([] { return ! DataCopyWindow::running(); }, 10000));
        ASSERT_TRUE (settled());
        EXPECT_EQ (quits, quitsBefore) << "No keeps the program";
    }
}

// A save asked while an open reads the next setup (the read held at the disk,
// as a network mount that does not answer), from File > Save, the Setup
// menu's level restriction, the layout editor's Confirm or the calibration
// wizard's end, during File > Open, Open Recent or Open from Cloud: a save is
// the setup left's, in its own file, in its turn (never dropped unseen); the
// file opened is read as it was on the disk (the cloud's copy as it came),
// nothing of the setup left written over it, and it is the path in effect
// afterwards. The save's turn is on the task thread, the open's swap on the
// message thread: a save whose turn comes after the swap is refused and told
// (and a restriction refused is not told as set). The layout editor goes with
// the open (its Confirm's follow-up finds another setup): it writes nothing
// more. The wizard's end is confirmed in the open's own turn of the message
// thread (what it reads of the setup queues behind the open's leaving save),
// so its write is asked while the read is held. The wizard's and the cloud's
// rows are taken in the turn that can go wrong: the write before the swap,
// its follow-up after it. The wizard's results of the room left then go into
// no data folder of either setup, and the user is told. (Open from Cloud
// shows its own page first: the layout editor and the wizard are gone before
// its read.)
TEST_F (MenuActionsTest, ASaveAskedWhileAnOpenReadsTheNextSetupWritesOnlyTheSetupLeftInItsOwnFile)
{
    ASSERT_NO_FATAL_FAILURE (serveCloud());
    // Monitors alone: the wizard's first page is its last (no subwoofer, no
    // woofer system to go on to).
    room.populateGrid (3, "6240A");
    openWindow();
    ASSERT_TRUE (myCloud->identity().loggedIn);
    const ShellCopier copier;
    juce::File a, b;
    ASSERT_NO_FATAL_FAILURE (writeAThenB (a, b));
    RecordingCopyDisk disk;
    std::unique_ptr<CopyHold> hold;
    std::atomic<bool> armed { false };
    juce::String heldAt, counted;   // the file whose read is held; the file whose writes are counted
    std::mutex namesLock;   // the two names, read on the task thread
    std::atomic<int> writes { 0 };
    const auto name = [&] (juce::String& which, const juce::File& file) {
        std::lock_guard<std::mutex> g (namesLock);
        which = file == juce::File() ? juce::String() : file.getFullPathName();
    };
    disk.onTouching = [&] (const std::string& path) {
        if (juce::MessageManager::getInstance()->isThisTheMessageThread())
            return;
        bool held = false;
        {
            std::lock_guard<std::mutex> g (namesLock);
            if (juce::String (path) == counted)
                ++writes;
            held = juce::String (path) == heldAt;
        }
        if (held && armed.exchange (false))
            hold->hold();
    };
    CopiesEnd copiesEnd ([&] {
        if (hold != nullptr)
            hold->release();
    });

    enum class Save { fileSave, restriction, layoutConfirm, wizardsEnd };
    enum class Open { file, recent, cloud };
    struct Row
    {
        const char* name;
        Save save;
        Open open;
    };
    const Row rows[] = {
        { "File > Save during File > Open", Save::fileSave, Open::file },
        { "File > Save during Open Recent", Save::fileSave, Open::recent },
        { "Setup menu's restriction during File > Open", Save::restriction, Open::file },
        { "Setup menu's restriction during Open Recent", Save::restriction, Open::recent },
        { "layout editor's Confirm during File > Open", Save::layoutConfirm, Open::file },
        { "layout editor's Confirm during Open Recent", Save::layoutConfirm, Open::recent },
        { "File > Save during Open from Cloud", Save::fileSave, Open::cloud },
        { "Setup menu's restriction during Open from Cloud", Save::restriction, Open::cloud },
        { "wizard's end during File > Open", Save::wizardsEnd, Open::file },
        { "wizard's end during Open Recent", Save::wizardsEnd, Open::recent },
    };
    const auto results = [] (const juce::File& dataFolder) {
        return dataFolder.findChildFiles (juce::File::findFiles, true, "400001.txt");
    };
    int n = 0;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        mainComponent->showMainPanel (false);
        ASSERT_TRUE (settled());
        // The setup in place and the other one of the recent list.
        const auto left = juce::File (controller->currentSetupPath);
        const auto opened = left == a ? b : a;
        ASSERT_EQ (controller->recentSetupFiles[1], opened.getFullPathName());
        const float limit = -20.5f - (float) ++n;
        const auto restrictionLine = "Volume_Max_Limit: " + juce::String (limit);
        const auto openedBefore = opened.loadFileAsString();
        ASSERT_FALSE (openedBefore.contains (restrictionLine));
        controller->level().set (limit, false);
        if (row.save == Save::layoutConfirm)
        {
            pick (AppMenus::setup, 14);
            ASSERT_NE (dynamic_cast<CreateLayoutComponent*> (page()), nullptr);
        }
        juce::Component::SafePointer<CalibrateComponent> wizard;
        if (row.save == Save::wizardsEnd)
        {
            GroupPresetMenu::handle (4);   // Calibrate
            ASSERT_TRUE (settled());
            wizard = dynamic_cast<CalibrateComponent*> (page());
            ASSERT_NE (wizard, nullptr);
            // A measurement completed: its results in the work folder.
            ASSERT_TRUE (controller->workFolder.getChildFile ("400001.txt").replaceWithText ("room of " + left.getFileName()));
            wizard->calibrationComplete();
        }
        if (row.open == Open::cloud)
        {
            ASSERT_NO_FATAL_FAILURE (keepInCloud (opened));
        }

        hold = std::make_unique<CopyHold>();
        name (heldAt, opened);
        armed = true;
        if (row.open == Open::file)
        {
            chooser.answers = { opened };
            pick (AppMenus::file, FileMenuActions::openItem);
        }
        else if (row.open == Open::recent)
            pick (AppMenus::file, AppMenus::firstRecentId + 1);
        else
        {
            ASSERT_NO_FATAL_FAILURE (openFromCloud (opened));
        }
        if (row.save == Save::wizardsEnd)
        {
            // Confirm pressed at once, in the same turn of the message
            // thread: what it reads of the setup queues behind the open's
            // leaving save, and the end's write, asked once it has, behind
            // the open's read.
            ASSERT_EQ (wizard->skipButton.getButtonText(), "Confirm TuneFit");
            wizard->buttonClicked (&wizard->skipButton);
        }
        ASSERT_TRUE (dispatchUntil ([&] { return hold->isHeld(); }, 10000)) << "the open's read was never held";
        // The setup left was saved in its turn before the read.
        const auto leftAtTheRead = left.loadFileAsString();
        writes = 0;
        name (counted, left);
        const auto toldBefore = alerts.shown().size();

        if (row.save == Save::fileSave)
            pick (AppMenus::file, FileMenuActions::saveItem);
        else if (row.save == Save::restriction)
            pick (AppMenus::setup, 6);
        else if (row.save == Save::layoutConfirm)
        {
            auto* layout = dynamic_cast<CreateLayoutComponent*> (page());
            ASSERT_NE (layout, nullptr);
            layout->buttonClicked (&layout->confirmButton);
        }
        else
        {
            // The end's write asked while the read is held (the page disabled
            // while it is on its way).
            ASSERT_TRUE (dispatchUntil ([&] { return wizard != nullptr && ! wizard->isEnabled(); }, 10000))
                << "the end never asked its write during the read";
        }
        bool beat = false;
        juce::MessageManager::callAsync ([&beat] { beat = true; });
        EXPECT_TRUE (dispatchUntil ([&beat] { return beat; }, 10000)) << "the message thread waited for the read";
        EXPECT_EQ (controller->currentSetupPath, left.getFullPathName()) << "the path moved before the read";

        hold->release();
        if (row.save == Save::wizardsEnd || row.open == Open::cloud)
        {
            // The read's end and the write asked after it run on the task
            // thread while the message thread, which swaps the setup read in,
            // waits: the write comes before the swap, its follow-up after it.
            bool ran = false;
            for (int i = 0; i < 1000 && ! (ran = ! ControllerTasks::shared().busy()); ++i)
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            ASSERT_TRUE (ran) << "the task thread never ended the read and the write";
        }
        ASSERT_TRUE (dispatchUntil ([] { return ! DataCopyWindow::running() && ! JobWindow::anyRunning(); }, 10000));
        ASSERT_TRUE (settled());
        EXPECT_FALSE (hold->ranOut.load());
        EXPECT_EQ (controller->currentSetupPath, opened.getFullPathName());
        EXPECT_EQ (opened.loadFileAsString(), openedBefore) << "the setup left was written over the one opened";
        EXPECT_TRUE (mainComponent->mainPanelShown());
        const auto leftNow = left.loadFileAsString();
        const auto told = alerts.shown();
        // What the open from the cloud tells of itself is not the save's.
        std::vector<ScriptedAlerts::Shown> toldOfSave;
        for (size_t i = toldBefore; i < told.size(); ++i)
            if (told[i].message != "Setup file downloaded from Varkelo Cloud.")
                toldOfSave.push_back (told[i]);
        const bool refused = ! toldOfSave.empty() && toldOfSave.front().title == "Setup not saved";
        if (row.save == Save::wizardsEnd)
        {
            EXPECT_EQ (writes.load(), 1) << "the end's write was not the setup left's in its own file";
            for (const auto& f : results (setupFiles().getChildFile ("_" + opened.getFileNameWithoutExtension())))
                ADD_FAILURE() << "the results of the room left went into the opened setup's folder: " << f.getFullPathName();
            for (const auto& f : results (setupFiles().getChildFile ("_" + left.getFileNameWithoutExtension())))
                ADD_FAILURE() << "the results were copied after another setup was opened: " << f.getFullPathName();
            ASSERT_FALSE (toldOfSave.empty()) << "the results kept nowhere were not told";
            EXPECT_EQ (toldOfSave.back().message, Calibration::copyFailureText (Calibration::CopyOutcome::setupChanged));
        }
        else if (row.save == Save::fileSave)
        {
            EXPECT_TRUE (writes == 1 || refused) << "the Save was neither written nor told";
            EXPECT_EQ (leftNow, leftAtTheRead);
        }
        else if (row.save == Save::restriction && refused)
        {
            EXPECT_EQ (leftNow, leftAtTheRead);
            EXPECT_EQ (toldOfSave.size(), 1u) << "a restriction refused was told as set: " << lastMessage();
        }
        else if (row.save == Save::restriction)
        {
            EXPECT_EQ (writes.load(), 1);
            EXPECT_TRUE (leftNow.contains (restrictionLine)) << leftNow.substring (0, 800);
            ASSERT_FALSE (toldOfSave.empty());
            EXPECT_EQ (toldOfSave.back().message, "Max level restriction is set to " + juce::String (limit) + " dB.");
        }
        else
        {
            EXPECT_EQ (writes.load(), 0);
            EXPECT_EQ (leftNow, leftAtTheRead);
        }
        name (counted, {});
    }
}

// A group's rename confirmed on its page and, at once (before the task
// thread has read the group's subwoofers), File > Open, Open Recent or New:
// the leaving action waits for the confirmed edit as the page's close does,
// so the file left has the new name and the opened one is as it was.
TEST_F (MenuActionsTest, ARenameConfirmedJustBeforeALeavingActionIsInTheFileLeft)
{
    openWindow();
    const ShellCopier copier;
    juce::File a, b;
    ASSERT_NO_FATAL_FAILURE (writeAThenB (a, b));
    enum class Leave { open, recent, fresh };
    const std::pair<const char*, Leave> rows[] = {
        { "File > Open", Leave::open }, { "Open Recent", Leave::recent }, { "New", Leave::fresh } };
    int n = 0;
    for (const auto& [what, leave] : rows)
    {
        SCOPED_TRACE (what);
        mainComponent->showMainPanel (false);
        ASSERT_TRUE (settled());
        const auto left = juce::File (controller->currentSetupPathSnapshot());
        const auto opened = left == a ? b : a;
        const auto openedBefore = opened.loadFileAsString();
        GroupPresetMenu::handle (3);   // Edit
        auto* edit = groupPageRead();
        ASSERT_NE (edit, nullptr);
        const auto name = "Renamed" + juce::String (++n);
        edit->nameEditor.setText (name, false);
        {
            // The click and the leaving action in one turn of the message
            // thread: nothing of the Confirm has come back yet.
            HeldTasks held;
            edit->buttonClicked (&edit->confirmButton);
            if (leave == Leave::open)
            {
                chooser.answers = { opened };
                pick (AppMenus::file, FileMenuActions::openItem);
            }
            else if (leave == Leave::recent)
                pick (AppMenus::file, AppMenus::firstRecentId + 1);
            else
                pick (AppMenus::file, FileMenuActions::newItem);
        }
        ASSERT_TRUE (dispatchUntil ([] { return ! DataCopyWindow::running() && ! JobWindow::anyRunning(); }, 10000));
        ASSERT_TRUE (settled());
        EXPECT_TRUE (left.loadFileAsString().contains (name)) << "the confirmed rename is not in the file left";
        EXPECT_EQ (opened.loadFileAsString(), openedBefore);
        if (leave == Leave::fresh)
        {
            // Back to a setup of the list for the next row.
            chooser.answers = { left };
            pick (AppMenus::file, FileMenuActions::openItem);
            ASSERT_TRUE (dispatchUntil ([&] { return controller->currentSetupPathSnapshot() == left.getFullPathName(); }, 10000));
            ASSERT_TRUE (settled());
        }
    }
}
