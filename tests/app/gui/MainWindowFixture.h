#pragma once

#include "MainPanelFixture.h"
#include "ScriptedChooser.h"
#include "app/DURe4Zododovuded.h"
#include "app/MainComponent.h"
#include "ui/AlertWindowAlerts.h"
#include "ui/SetupFileChooser.h"
#include "ui/WindowWrapper.h"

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
};
