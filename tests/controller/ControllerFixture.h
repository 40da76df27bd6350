#pragma once

#include "FakeHttpClient.h"
#include "KnobBackend.h"
#include "MessageLoopFixture.h"
#include "RecordingMidiEcho.h"
#include "ScriptedAlerts.h"
#include "SimAdapterNode.h"
#include "SimDeviceIdentity.h"
#include "SimNetwork.h"
#include "BesideController.h"
#include "TestLogger.h"
#include "controller/CopyClearing.h"
#include "controller/MainController.h"
#include "jobs/ControllerTasks.h"
#include "controller/SecondaryWindows.h"
#include "controller/SettingsFile.h"
#include "outside/FolderRemoval.h"

#include <map>
#include <thread>

// A folder of its own under the system's temporary folder, removed afterwards.
class TempFolder
{
public:
    TempFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("rnx-test-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64())))
    {
        folder.createDirectory();
    }
    // Removed by raw names: tests leave names in it that are not UTF-8.
    ~TempFolder() { FolderRemoval::removeAll (folder); }

    const juce::File& get() const { return folder; }

private:
    juce::File folder;
};

// Secondary windows that count how often, and on which thread, they were closed.
class CountingWindows : public SecondaryWindows
{
public:
    void closeAll() override
    {
        ++closed;
        auto* mm = juce::MessageManager::getInstanceWithoutCreating();
        onMessageThread = mm != nullptr && mm->isThisTheMessageThread();
        if (onClose)
            onClose();
    }
    std::function<void()> onClose;
    std::atomic<int> closed { 0 };
    std::atomic<bool> onMessageThread { false };
};

// A controller on the simulated network, its thread on a short cycle, with a
// home folder of its own: HOME and the system data and config folders all
// point into a temporary folder. The test's thread is the message thread.
class ControllerFixture : public MessageLoopFixture
{
protected:
    static constexpr int kCycleMs = 10;
    // How long a setup swap waits for the poll step (the product's bound by default).
    int pollHoldMs = MainController::Timing().pollHoldMs;
    // The adapter link's reopen interval (its first open comes after one).
    int linkReopenMs = 2;

    void SetUp() override
    {
        // The controller's clock runs ten times fast here; the adapter's
        // time-outs run faster still, so a step with a silent unit or adapter
        // still fits a few cycles.
        network.setTimeScale (0.05);
        sim::installDeviceIdentity (network);
        environment["HOME"] = home.get().getFullPathName();
        environment["XDG_DATA_DIRS"] = systemShare().getFullPathName();
        environment["XDG_CONFIG_DIRS"] = home.get().getChildFile ("system-etc").getFullPathName();
        settings = std::make_unique<SettingsFile> (folders().settingsFile());
    }

    void TearDown() override
    {
        // Work a test left on the program's task thread ends before the controller goes.
        ControllerTasks::endShared();
        controller.reset();
        // The start's clearing, which the controller's end does not wait
        // for, has ended too (it looks at the home's folders).
        EXPECT_TRUE (waitFor ([] { return ! CopyClearing::anyRunning(); }));
        beside.reset();
        for (const auto& e : network.hostErrors())
            ADD_FAILURE() << "host framing error: " << e;
    }

    Folders folders() const
    {
        auto env = environment;
        return Folders ([env] (const juce::String& name) {
            auto it = env.find (name);
            return it != env.end() ? it->second : juce::String();
        });
    }

    juce::File systemShare() const { return home.get().getChildFile ("system-share"); }

    // pauseScale 0 leaves out the fixed pauses; the pause tests use 1.
    void makeController (double pauseScale = 0.0)
    {
        MainController::Services s { knobBackend, *settings, http, folders(), &alerts, &midi, &windows };
        MainController::Timing t;
        t.cycleMs = kCycleMs;
        t.linkReopenMs = linkReopenMs;
        t.pauseScale = pauseScale;
        t.pollHoldMs = pollHoldMs;
        controller = std::make_unique<MainController> (s, t);
        beside.build (*controller, http, *settings);
    }

    // The calibration and the cloud client beside the controller.
    Calibration& calibration() { return *beside.calibration; }
    CloudClient& cloud() { return *beside.cloud; }

    void start (double pauseScale = 0.0)
    {
        makeController (pauseScale);
        controller->initialize ("4.0.0");
    }

    // The end of a run, as the application ends one: what is queued on the
    // task thread (the recent list's write, a follow-up's save) runs before
    // the controller goes, so the next start reads what this run wrote.
    void endRun()
    {
        ControllerTasks::endShared();
        controller.reset();
    }

    // A started controller whose thread is stopped, so that only the
    // operation under test sends frames.
    void startQuiet (double pauseScale = 0.0)
    {
        start (pauseScale);
        ASSERT_TRUE (waitFor ([this] { return controller->adapterWasOnline.load(); }));
        controller->stopControllerThread();
        controller->waitForStartupWork(); // a new setup's bypass frames go out from there
        messageLoop.dispatch (50);   // what the last step posted reaches nobody's counter
        network.clearLog();
        midi.clear();
    }

    // Delivers messages while waiting for the condition.
    bool waitFor (const std::function<bool()>& condition, int timeoutMs = kHangLimitMs)
    {
        return messageLoop.dispatchUntil (condition, timeoutMs);
    }

    // Waits until every present unit holds an address and its device is on line.
    bool waitForUnitsOnline (int count, int timeoutMs = kHangLimitMs)
    {
        return waitFor (
            [this, count] {
                int online = 0;
                for (auto* d : controller->getDevices())
                    if (d->initialised && d->rid != 0)
                        ++online;
                return online >= count;
            },
            timeoutMs);
    }

    // Lets the controller thread run for about n poll cycles.
    void runCycles (int n) { messageLoop.dispatch (n * kCycleMs); }

    // The master-level frames sent since the log was cleared, as gain values.
    std::vector<uint32_t> levelGains() const
    {
        std::vector<uint32_t> gains;
        for (const auto& f : network.sentFrames (0xFF, 0x1F))
            gains.push_back (f.size() >= 5 ? ((uint32_t) f[2] << 16) | ((uint32_t) f[3] << 8) | f[4] : 0);
        return gains;
    }

    static uint32_t gainOf (float dB) { return vrkVNetEngine::levelToGain (dB); }

    // The fixture's controller is the program's own while this lives: the
    // file owner's follow-ups run only for the program's controller.
    struct AsTheProgramsController
    {
        explicit AsTheProgramsController (MainController& c) { myController = &c; }
        ~AsTheProgramsController() { myController = nullptr; }
        AsTheProgramsController (const AsTheProgramsController&) = delete;
        AsTheProgramsController& operator= (const AsTheProgramsController&) = delete;
    };

    // The frames to the network (decoded) with their times, since the log was cleared.
    std::vector<sim::LogEntry> sentLog() const
    {
        std::vector<sim::LogEntry> out;
        for (auto& e : network.log())
            if (e.direction == sim::LogEntry::toNetwork)
                out.push_back (e);
        return out;
    }

    TempFolder home;
    std::map<juce::String, juce::String> environment;
    TestLogger logger;
    sim::SimNetwork network;
    sim::SimAdapterNode adapterNode { network };
    sim::KnobBackend knobBackend { network };
    std::unique_ptr<SettingsFile> settings;
    FakeHttpClient http;
    ScriptedAlerts alerts;
    RecordingMidiEcho midi;
    CountingWindows windows;
    // Declared before the controller: it goes after it.
    BesideController beside;
    std::unique_ptr<MainController> controller;
};
