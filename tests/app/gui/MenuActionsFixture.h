#pragma once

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
#include "CopyHeldAtDataSync.h"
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

// The fixture of the main window's menu tests, in three files by what
// they do: the file actions, the data folder copies beside them, and the
// ways of leaving a setup or the program.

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

    // For a test that shows the real alert windows: however it ends, none is
    // left up, and the scripted ones are back.
    struct AlertsBack
    {
        MenuActionsTest& test;
        ~AlertsBack()
        {
            OpenAlertWindows::closeAll();   // a row that fails leaves none up
            installShellAlerts (&test.alerts);
        }
    };

    // The keyboard given to the main window, where the user works: on the
    // server and within the window.
    void giveTheMainWindowTheKeyboard()
    {
        ASSERT_TRUE (XInput::focus (window->getWindowHandle()));
        ASSERT_TRUE (dispatchUntil ([this] {
            return window->getPeer()->isFocused() && window->isParentOf (juce::Component::getCurrentlyFocusedComponent());
        }, 10000)) << "the main window never had the keyboard";
    }

    // Waits until `box` stands above the job window `job` on the screen, with
    // the keyboard on its button `answer`; `focused` tells where it is.
    bool inFrontWithTheKeyboardOn (juce::Component* box, juce::Component* job, const juce::String& answer, juce::String& focused)
    {
        return dispatchUntil ([&] {
            EXPECT_TRUE (deliverPosted());
            ProgramsDisplay::sync();
            const auto places = XInput::stackingPlaces ({ box->getWindowHandle(), job->getWindowHandle() });
            auto* now = dynamic_cast<juce::TextButton*> (juce::Component::getCurrentlyFocusedComponent());
            focused = now != nullptr ? now->getButtonText() : juce::String ("(none of the buttons)");
            return places[0] >= 0 && places[0] > places[1] && box->getPeer()->isFocused() && box->isParentOf (now)
                   && focused == answer;
        }, 10000);
    }

    // A click, through the server, on the button `text` of `box`.
    static void clickOn (juce::Component* box, const juce::String& text)
    {
        juce::Button* found = nullptr;
        for (auto* child : box->getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == text)
                found = button;
        ASSERT_NE (found, nullptr);
        const auto at = found->getScreenBounds().getCentre();
        ASSERT_TRUE (XInput::click (at.x, at.y));
    }

    // The setup written to `file` as a setup of the previous version.
    void writeOlderSetup (const juce::File& file)
    {
        ASSERT_TRUE (controller->files().WriteSetup (file.getFullPathName(), false));
        ASSERT_TRUE (file.replaceWithText (file.loadFileAsString().replace ("Magic: RNX4_v2", "Magic: RNXv3_1")));
    }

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
        ASSERT_NO_FATAL_FAILURE (waitForCloudList());
        ASSERT_NO_FATAL_FAILURE (openFromCloudList (file));
    }
    // The cloud's page, once it has listed (after File > Open from Cloud).
    void waitForCloudList()
    {
        ASSERT_TRUE (dispatchUntil ([&] {
            auto* listed = dynamic_cast<CloudOpen*> (page());
            return listed != nullptr && ! listed->slots.isLoading();
        }, 15000)) << "the cloud's page never listed";
    }
    // The setup `file` picked on the cloud's page, and its Open.
    void openFromCloudList (const juce::File& file)
    {
        CloudOpen* listed = nullptr;
        ASSERT_TRUE (dispatchUntil ([&] {
            listed = dynamic_cast<CloudOpen*> (page());
            return listed != nullptr && ! listed->slots.isLoading();
        }, 15000)) << "the cloud's page never listed";
        ASSERT_NO_FATAL_FAILURE (openListed (*listed, file));
    }
    // On the cloud's page that has listed, the setup `file` picked and its Open.
    void openListed (CloudOpen& listed, const juce::File& file)
    {
        int slot = -1;
        for (int i = 0; i < CloudSetupSlots::count && slot < 0; ++i)
            if (listed.slots.names[i].getText() == file.getFileName())
                slot = i;
        ASSERT_GE (slot, 0) << "not listed: " << file.getFileName();
        const auto mouse = juce::Desktop::getInstance().getMainMouseSource();
        auto& name = listed.slots.names[slot];
        listed.slots.mouseUp (juce::MouseEvent (mouse, {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &name, &name,
                                                juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false));
        ASSERT_TRUE (listed.slots.toggles[slot].getToggleState());
        click (listed.openButton);
    }
    // "a.kvo", then "b.kvo" written: b is the current setup, a the second in the recent list.
    void writeAThenB (juce::File& a, juce::File& b)
    {
        a = setupFiles().getChildFile ("a.kvo");
        b = setupFiles().getChildFile ("b.kvo");
        ASSERT_TRUE (controller->files().WriteSetup (a.getFullPathName(), false));
        ASSERT_TRUE (controller->files().WriteSetup (b.getFullPathName(), false));
        ASSERT_EQ (controller->files().recentSetupFiles[1], a.getFullPathName());
    }
};
