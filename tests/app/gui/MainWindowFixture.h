#pragma once

#include "MainPanelFixture.h"
#include "ScriptedChooser.h"
#include "app/DURe4Zododovuded.h"
#include "app/MainComponent.h"
#include "controller/SetupOpening.h"
#include "jobs/ControllerTasks.h"
#include "ui/AlertWindowAlerts.h"
#include "ui/SetupFileChooser.h"
#include "ui/WindowWrapper.h"

#include <atomic>
#include <memory>

// The main window on a real controller over the simulated room, with
// scripted file choosers and alerts, in a home of its own. `openWindow`
// starts the controller and shows the window on the main panel.
struct MainWindowFixture : MainPanelFixture
{
    ScriptedChooser chooser;
    std::unique_ptr<DURe4Zododovuded::MainWindow> window;

    void SetUp() override
    {
        MainPanelFixture::SetUp();
        SetupFileChooser::install (&chooser);
        installShellAlerts (&alerts);
    }

    void TearDown() override
    {
        closeAllSecondaryWindows();
        window.reset();
        installShellAlerts (nullptr);
        SetupFileChooser::install (nullptr);
        juce::LocalisedStrings::setCurrentMappings (nullptr);
        MainPanelFixture::TearDown();
    }

    void openWindow (const juce::String& title)
    {
        start();
        window = std::make_unique<DURe4Zododovuded::MainWindow> (title);
        ASSERT_NE (mainComponent, nullptr);
        ASSERT_TRUE (mainComponent->mainPanelShown());
    }

    juce::Component* page() { return mainComponent->getCurrentPage(); }
    juce::File setupFiles() const { return controller->setupFilesFolder; }

    // Until the opens and new setups chosen and the work the pages handed on
    // have run and been followed up. A task's follow-up is posted to the
    // message thread as the task ends: a message posted after that is
    // delivered after it, and what it started in turn is waited for again.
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
};
