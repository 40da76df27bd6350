#pragma once

#include "app/ControllerLink.h"
#include "ui/AlertWindowAlerts.h"
#include "ui/DataCopyWindow.h"
#include "ui/JobWindow.h"
#include "BesideController.h"
#include "GuiFixture.h"
#include "DiskWatch.h"
#include "WatchedFolders.h"
#include "controller/Folders.h"
#include "controller/MainController.h"
#include "controller/SettingsFile.h"
#include "jobs/ControllerTasks.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// The one way window tests start and end a real MainController (also
// myController): a home of its own, the controller's edges handed in, a short
// cycle without fixed pauses, and the teardown order every window test needs.
// The window fixtures differ only in the options they pass.
struct SandboxedController
{
    struct Options
    {
        // Every folder of the run under this home; nullopt: the process
        // environment (a fixture that sets HOME itself).
        std::optional<juce::File> home;
        bool systemFoldersInHome = true;   // XDG_DATA_DIRS and XDG_CONFIG_DIRS under the home too
        int cycleMs = 20;
        int linkReopenMs = 5;
        double pauseScale = 0.0;           // the controller's fixed pauses: left out unless a test times against them
        juce::String version = "4.2.2";
        bool waitForStartupWork = true;
        Alerts* alerts = nullptr;
        bool alertsAsTheShells = true;     // the alerts are also the shell's while the controller runs
        MidiEcho* midi = nullptr;
        SecondaryWindows* windows = nullptr;
        // Started as the program starts it (ControllerLink::initialize): the
        // folders and the last setup read beside, the rest in the program's
        // turn of the message thread, where the disk watch looks.
        bool startAsTheProgram = false;
    };

    // The settings file the controller was handed, written beside until the end.
    SettingsFile* besideSettings = nullptr;
    // Declared before the controller: it goes after it.
    BesideController beside;
    std::unique_ptr<MainController> controller;

    static Folders foldersFor (const Options& o)
    {
        if (! o.home.has_value())
            return Folders();
        const auto home = *o.home;
        const bool system = o.systemFoldersInHome;
        return Folders ([home, system] (const juce::String& name) -> juce::String {
            if (name == "HOME")
                return home.getFullPathName();
            if (system && name == "XDG_DATA_DIRS")
                return home.getChildFile ("system-share").getFullPathName();
            if (system && name == "XDG_CONFIG_DIRS")
                return home.getChildFile ("system-etc").getFullPathName();
            return {};
        });
    }

    // Makes and starts the controller; `beforeInitialize` adjusts it first.
    MainController& start (HidBackend& hid, SettingsStore& settings, HttpClient& http, const Options& o,
                           const std::function<void (MainController&)>& beforeInitialize = {})
    {
        // As the program does once it has read its settings: each change of
        // a settings file is written on the task thread from here on.
        if (auto* file = dynamic_cast<SettingsFile*> (&settings))
        {
            file->writeBeside();
            besideSettings = file;
        }
        MainController::Services services { hid, settings, http, foldersFor (o), o.alerts, o.midi, o.windows };
        for (const auto& folder : WatchedFolders::of (services.folders))
            DiskWatch::watch (juce::File (folder));
        MainController::Timing timing;
        timing.cycleMs = o.cycleMs;
        timing.linkReopenMs = o.linkReopenMs;
        timing.pauseScale = o.pauseScale;
        controller = std::make_unique<MainController> (services, timing);
        myController = controller.get();
        beside.build (*controller, http, settings, true);
        if (beforeInitialize)
            beforeInitialize (*controller);
        if (o.startAsTheProgram)
        {
            const DiskWatch::Turn programsTurn;
            ControllerLink::initialize (o.version);
        }
        else
            controller->initialize (o.version);
        if (o.waitForStartupWork)
            controller->waitForStartupWork();
        if (o.alerts != nullptr && o.alertsAsTheShells)
            installShellAlerts (o.alerts);
        return *controller;
    }

    // What a test reads or changes of the setup and its units, under the
    // controller's lock as every thread of the program does: the task thread,
    // the poll and the workers change them at any time, and a vector being
    // replaced may be read half made. Held for the read alone: never across a
    // dispatch of the message loop (a view there may try the lock) nor around
    // a call that takes the lock itself (getDevices, a group change).
    template <typename Read>
    auto underLock (Read read) const
    {
        std::lock_guard<std::mutex> lock (controller->controllerMutex);
        return read();
    }

    void locked (const std::function<void()>& action) const { underLock (action); }

    // The teardown order: the shell's alerts, the poll and the start-up work,
    // then what views queued on the task thread, the cloud client, then the
    // controller.
    void end()
    {
        // A data folder's copy the test started has ended and been followed
        // up (the setup's write after a rename ends it): its window and its
        // note are the program's, which the next test would meet still
        // running. One that does not end fails the test that left it.
        if (controller != nullptr
            && ! GuiFixture::dispatchUntil ([] { return ! DataCopyWindow::running(); }))
            ADD_FAILURE() << "a data folder's copy still ran at the test's end";
        // A wait's window whose wait has ended (a quit's "Quitting" once the
        // task thread's mark ran) goes on its own timer: let it go. One that
        // stays is told by the window check after.
        if (controller != nullptr)
            GuiFixture::dispatchUntil ([] { return ! JobWindow::anyRunning(); }, 10000);
        installShellAlerts (nullptr);
        if (controller != nullptr)
        {
            controller->stopControllerThread();
            controller->waitForStartupWork();   // the start-up worker also touches the setup
            controller->waitForCopyClearing();   // the controller's end would leave it running
        }
        ControllerTasks::endShared();   // what views queued uses the controller
        // Its queued writes have landed: a later change is written where it
        // is made, as in the program's shutdown.
        if (besideSettings != nullptr)
            besideSettings->writeInPlaceFromNow();
        besideSettings = nullptr;
        beside.endCloud();   // its worker's job may use the controller
        controller.reset();
        myController = nullptr;
        beside.reset();
    }
};
