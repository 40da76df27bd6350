#pragma once

#include "../MainPanelFixture.h"
#include "../ScriptedChooser.h"

#include "calibration/CalibrationImport.h"
#include "network/Device.h"
#include "optimisation/ui/CalibrationResultPage.h"
#include "ui/AlertWindowAlerts.h"
#include "ui/JobWindow.h"

#include <csignal>
#include <sys/stat.h>

// A started controller on the simulated room with the shell's alerts and the
// setup file chooser scripted, a stand-in for the wizard page, and fake
// optimiser scripts written into the controller's own work folder.
struct OptimisationFixture : MainPanelFixture
{
    struct Page : CalibrationResultPage
    {
        int completed = 0;
        void calibrationComplete() override { ++completed; }
    };

    ScriptedChooser chooser;
    std::unique_ptr<Page> page = std::make_unique<Page>();
    juce::StringArray groupNames { "Mix" };   // the setup's group presets (beforeStart may set more)

    void SetUp() override
    {
        MainPanelFixture::SetUp();
        SetupFileChooser::install (&chooser);
        installShellAlerts (&alerts);
        beforeStart();
        start (groupNames);
        work().createDirectory();
    }

    void TearDown() override
    {
        JobWindow::endAll();
        installShellAlerts (nullptr);
        SetupFileChooser::install (nullptr);
        MainPanelFixture::TearDown();
    }

    // Settings a derived fixture needs before the controller starts.
    virtual void beforeStart() {}

    juce::File work() const { return controller->workFolder; }

    void script (const juce::String& name, const juce::String& body)
    {
        auto f = work().getChildFile (name);
        f.replaceWithText ("#!/bin/sh\n" + body + "\n", false, false, "\n");
        ::chmod (f.getFullPathName().toRawUTF8(), 0755);
    }

    // The serials of the units that take TuneFit results.
    juce::StringArray importedSerials()
    {
        juce::StringArray serials;
        locked ([&] {
            for (auto& d : controller->setup->devices)
                if (CalibrationImport::isImported (*d))
                    serials.add (d->getSerialString());
        });
        return serials;
    }

    // Shell lines that write a usable local result for every such unit.
    juce::String resultLines()
    {
        juce::String lines;
        for (const auto& s : importedSerials())
            lines << "printf '[Time_of_Flight_s] 0.02\\n[Level_dB] -1\\n' > " << s << ".txt\n";
        return lines;
    }

    juce::String calibratedStamp()
    {
        juce::String stamp;
        locked ([&] { stamp = controller->setup->activeGroup()->Group_Calibrated; });
        return stamp;
    }

    juce::StringArray titles() const
    {
        juce::StringArray t;
        for (const auto& s : alerts.shown())
            t.add (s.title);
        return t;
    }

    // A job window deletes itself when its job ends, however early: the
    // tests hold it weakly, so a job that ends too soon fails its test alone.
    using WindowRef = juce::WeakReference<JobWindow>;
    static juce::String statusOf (const WindowRef& window)
    {
        return window != nullptr ? window->statusText() : juce::String ("(the window has closed)");
    }

    bool waitForWindowToEnd (int ms = 30000)
    {
        return dispatchUntil ([] { return JobWindow::latest() == nullptr; }, ms);
    }

    // Waits until the controller task thread has run what the completion posted.
    void settle()
    {
        // Work a follow-up posts (the import after the setup's write) too.
        EXPECT_TRUE (settleTasks()) << "the task thread did not settle";
        dispatch (50);
    }
};
