#pragma once

#include "ui/AlertWindowAlerts.h"
#include "GuiFixture.h"
#include "LocalHttpServer.h"
#include "ScriptedAlerts.h"
#include "SimAdapterNode.h"
#include "SimDeviceIdentity.h"
#include "SimNetwork.h"
#include "TestLogger.h"

#include "cloud/JuceHttpClient.h"
#include "controller/MainController.h"
#include "jobs/ControllerTasks.h"

// The cloud pages' tests: a real controller (also myController) on the
// simulated network, its cloud host the stand-in server on 127.0.0.1 reached
// through the real HTTP client, scripted alerts installed as the shell's, and
// a home folder of its own. The derived test sets the server's contract and
// settings up, then calls startController().
struct CloudGuiFixture : GuiFixture
{
    sim::SimNetwork net;
    std::unique_ptr<sim::SimAdapterNode> adapterNode;
    sim::LocalHttpServer server;
    JuceHttpClient http;
    ScriptedAlerts alerts;
    TestLogger logger;
    std::unique_ptr<MainController> controller;

    void SetUp() override
    {
        GuiFixture::SetUp();
        ASSERT_TRUE (server.isListening());
        sim::installDeviceIdentity (net);
        adapterNode = std::make_unique<sim::SimAdapterNode> (net);
        settings().setValue ("cloudHost", server.root());
    }

    // Every folder of the run under "home" in the test's folder.
    Folders homeFolders() const
    {
        const auto home = folder.getFile().getChildFile ("home");
        return Folders ([home] (const juce::String& name) { return name == "HOME" ? home.getFullPathName() : juce::String(); });
    }

    void startController()
    {
        MainController::Services services { net, *applicationProperties->getUserSettings(), http, homeFolders(),
                                            &alerts, nullptr, nullptr };
        MainController::Timing timing;
        timing.cycleMs = 20;
        timing.linkReopenMs = 5;
        timing.pauseScale = 0.0;
        controller = std::make_unique<MainController> (services, timing);
        myController = controller.get();
        controller->cloud.accountName = [] { return juce::String ("Jo Doe"); };
        controller->initialize ("4.2.2");
        controller->waitForStartupWork();
        installShellAlerts (&alerts);
    }

    void TearDown() override
    {
        installShellAlerts (nullptr);
        if (controller != nullptr)
        {
            controller->stopControllerThread();
            controller->waitForStartupWork();   // the start-up worker also touches the setup
        }
        ControllerTasks::endShared();   // what views queued uses the controller
        controller.reset();
        myController = nullptr;
        GuiFixture::TearDown();
    }

    ScriptedAlerts::Shown lastAlert() const
    {
        const auto shown = alerts.shown();
        return shown.empty() ? ScriptedAlerts::Shown {} : shown.back();
    }
};
