#pragma once

#include "ui/AlertWindowAlerts.h"
#include "GuiFixture.h"
#include "LocalHttpServer.h"
#include "SandboxedController.h"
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
    SandboxedController sandbox;
    std::unique_ptr<MainController>& controller = sandbox.controller;

    void SetUp() override
    {
        GuiFixture::SetUp();
        ASSERT_TRUE (server.isListening());
        sim::installDeviceIdentity (net);
        adapterNode = std::make_unique<sim::SimAdapterNode> (net);
        settings().setValue ("cloudHost", server.root());
    }

    // Every folder of the run under "home" in the test's folder.
    SandboxedController::Options options()
    {
        SandboxedController::Options o;
        o.home = folder.getFile().getChildFile ("home");
        o.systemFoldersInHome = false;
        o.alerts = &alerts;
        return o;
    }

    Folders homeFolders() { return SandboxedController::foldersFor (options()); }

    void startController()
    {
        sandbox.start (net, *applicationProperties->getUserSettings(), http, options(),
                       [] (MainController&) { myCloud->accountName = [] { return juce::String ("Jo Doe"); }; });
    }

    void TearDown() override
    {
        sandbox.end();
        GuiFixture::TearDown();
    }

    ScriptedAlerts::Shown lastAlert() const
    {
        const auto shown = alerts.shown();
        return shown.empty() ? ScriptedAlerts::Shown {} : shown.back();
    }
};
