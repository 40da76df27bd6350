#pragma once

#include <functional>

#include "../groups/GroupsFixture.h"

#include "calibration/ui/CalibrateComponent.h"
#include "calibration/ui/MeasurementProgressWindow.h"
#include "calibration/ui/WizardRoute.h"
#include "jobs/ControllerTasks.h"
#include "ui/JobWindow.h"
#include "ui/SetupFileChooser.h"

#include <cmath>
#include "controller/SetupFileOwner.h"

// A room of two monitors and a subwoofer on the simulated network, the poll
// stopped, the microphone connected at a quiet level, the cloud answering
// through the fake client; the calibration page built on the test host, and
// the hand-over to the optimisation and the dialog recorded.
struct TuneFitPageFixture : GroupsFixture
{
    static constexpr uint32_t kLeft = 0x400001, kRight = 0x400002, kSub = 0x400003;

    struct HandOver
    {
        int positions = 0, count = 0, mode = -1;
    };
    std::vector<HandOver> handOvers;
    int dialogsOpened = 0;
    bool cloudUp = true, micInCloud = true, micDownload = false;

    struct ScriptedChooser : SetupFileChooser
    {
        juce::File answer;
        int asked = 0;
        void chooseToOpen (Purpose, const juce::String&, const juce::File&, const juce::String&, Chosen then) override
        {
            then ({});
        }
        void chooseToSave (Purpose, const juce::String&, const juce::File&, const juce::String&, Chosen then) override
        {
            ++asked;
            then (answer);
        }
        // Runs on the message thread as the end reports its setup written,
        // just before the end's copy of the results.
        std::function<void()> onWritten;
        void written (Purpose, const juce::File&) override
        {
            if (onWritten)
                onWritten();
        }
    } chooser;

    WizardRoute::Makers routeBefore;

    CalibrateComponent* page() const { return dynamic_cast<CalibrateComponent*> (host->page.get()); }

    void SetUp() override
    {
        GroupsFixture::SetUp();
        SetupFileChooser::install (&chooser);
        MeasurementProgressWindow::waitScale = 0.0;
        // The route's destinations start empty (passed over), whatever an
        // earlier test's main window installed; each test installs those it
        // goes to, and the route is restored afterwards.
        routeBefore = WizardRoute::makers();
        WizardRoute::makers() = {};
        WizardRoute::makers().localOptimisation = [this] (CalibrateComponent&, int p, int n) { handOvers.push_back ({ p, n, 1 }); };
        WizardRoute::makers().cloudOptimisation = [this] (CalibrateComponent&, int p, int n) { handOvers.push_back ({ p, n, 0 }); };
        WizardRoute::makers().preparations = [this] (CalibrateComponent&) { ++dialogsOpened; };
        http.handler = [this] (const juce::String& address) {
            HttpResponse r;
            if (! cloudUp)
                return r;
            r.opened = true;
            r.status = 200;
            if (address == "http://127.0.0.1:9/")
                r.body = "Varkelo Cloud Server";
            else if (address.contains ("checkmicfile"))
                r.body = micInCloud ? "MicFileExists" : "NoFile";
            else if (! micDownload)
                r.status = 404;
            else
                r.body = "1000 0.0\n";
            return r;
        };
    }

    void TearDown() override
    {
        JobWindow::endAll();
        host->page.reset();
        ASSERT_TRUE (dispatchUntil ([] { return ! ControllerTasks::shared().busy(); }));
        dispatch (50);
        SetupFileChooser::install (nullptr);
        MeasurementProgressWindow::waitScale = 1.0;
        WizardRoute::makers() = routeBefore;
        GroupsFixture::TearDown();
    }

    // The units of the room, by id and model.
    std::vector<std::pair<uint32_t, std::string>> roomUnits { { kLeft, "6240A" }, { kRight, "6240A" }, { kSub, "3270A" } };

    void startCalibrationRoom (bool withFile = true)
    {
        adapterNode.micSerial = "123456";
        for (const auto& u : roomUnits)
            network.addUnit (u.first, u.second);
        startRoom();
        if (HasFatalFailure())
            return;
        controller->stopControllerThread();
        controller->waitForStartupWork();
        if (withFile)
        {
            ASSERT_TRUE (controller->files().WriteSetup (folder.getFile().getChildFile ("home/Room.kvo").getFullPathName(), false));
        }
        setMicrophone (true, 40);
    }

    // The adapter's microphone reading for a level in dB SPL (no correction).
    void setMicrophone (bool present, int spl)
    {
        auto& a = *controller->adapter;
        a.micCounter = present ? 4 : 0;
        a.micCorrection = 0.0;
        a.micRms = (int) std::lround (std::pow (2.0, 31) * std::pow (10.0, (spl - 114 - 0.5) / 20.0));
    }

    void showPage (const CalibrateComponent::State* state = nullptr)
    {
        host->showPage (state != nullptr ? new CalibrateComponent (*state) : new CalibrateComponent());
        page()->setSize (1000, 640);
        waitForTasks();
    }

    // Until the task thread is idle and the follow-ups have run, also those
    // that posted another task (a page's copy that stores something back).
    void waitForTasks() { ASSERT_TRUE (settleTasks()) << "the task thread never settled"; }

    // A button pressed as the user does (its listeners run on a later
    // message), and what it started beside the message thread ended.
    void click (juce::Button& b)
    {
        GuiFixture::click (b);
        waitForTasks();
    }

    // Presses Start Calibration and waits until its checks have ended.
    void start()
    {
        click (page()->startButton);
        ASSERT_TRUE (dispatchUntil ([&] { return page() == nullptr || ! page()->isChecking(); }, 15000));
        dispatch (20);
    }

    // The unit of that id, looked up under the controller's lock (which it
    // takes: never call it with the lock held).
    Device* unit (uint32_t id)
    {
        return underLock ([&]() -> Device* {
            if (controller->setup != nullptr)
                for (auto& d : controller->setup->devices)
                    if (d->deviceId == (juce::int64) id)
                        return d.get();
            return nullptr;
        });
    }

    // The unit's serial, read under the controller's lock (which it takes):
    // the read also writes the unit's copy of it.
    juce::String serialOf (uint32_t id)
    {
        auto* d = unit (id);
        return underLock ([d] { return d->getSerialString(); });
    }

    juce::File workFile (const juce::String& name) const { return controller->workFolder.getChildFile (name); }
};
