#include "MainController.h"

#include "DataCopier.h"
#include "DataCopyJournal.h"
#include "SetupFileOwner.h"

#include "Alerts.h"
#include "AtomicFile.h"
#include "ControllerHooks.h"
#include "SecondaryWindows.h"
#include "SettingsStore.h"
#include "SetupArchive.h"
#include "SetupPaths.h"
#include "UnitStatusRecords.h"
#include "jobs/ControllerTasks.h"
#include "network/HidBackend.h"
#include "network/vrkMutexes.h"
#include "outside/FolderListing.h"
#include "outside/OutsideText.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <utility>

MainController* myController = nullptr;

namespace
{
const char* const kKXSubwoofer = "KX3161A";
const char* const kKXMonitor = "KX Monitor";
const char* const kNotCalibrated = "Not calibrated!";

void log (const juce::String& line) { juce::Logger::writeToLog (line); }

// [address][command][payload] as a request; the length field counts CRC and flag.
void buildFrame (vrkMessageBuffer& b, std::initializer_list<uint8_t> bytes)
{
    b.tx.clear();
    b.rx.clear();
    for (auto x : bytes)
        b.tx.put (x);
    b.tx.length = (int) bytes.size() + 3;
}

bool holdsId (vrkVNetEngine& e, int address, juce::int64 id)
{
    return address > 0 && address < 256 && id != 0 && (juce::int64) e.ridTable[address].load() == id;
}
} // namespace

MainController::MainController (Services s) : MainController (std::move (s), Timing()) {}

unsigned MainController::nextInstance()
{
    static std::atomic<unsigned> made { 0 };
    return ++made;
}

MainController::MainController (Services s, Timing t)
    : juce::Thread ("mainController"),
      services (std::move (s)),
      timing (t),
      midi (services.midi != nullptr ? *services.midi : noMidi)
{
    windowsAtSwap->store (services.windows);
    fileOwner = std::make_unique<SetupFileOwner> (*this);
}

MainController::~MainController()
{
    // The start's clearing is not waited for: it may be held on a disk that
    // does not answer (CopyClearing).
    endCopyClearing();
    waitForStartupWork();
    if (adapter != nullptr)
        adapter->potLevelBroadcaster.removeChangeListener (this);
    stopControllerThread();
    pollEnabled = false;
    {
        // Nothing the knob reads from now on is queued for this controller.
        std::lock_guard<std::mutex> g (controllerMutex);
        if (setup != nullptr && setup->knob != nullptr)
            setup->knob->setPressSink ({});
    }
    retiredSetups.clear();
    windowsAtSwap->store (nullptr);
    setup.reset();
    engine.reset();   // closes the adapter link
    adapter.reset();
    if (myController == this)
        myController = nullptr;
}

void MainController::pause (int ms) const
{
    const auto scaled = (int) std::lround (ms * timing.pauseScale);
    if (scaled > 0)
        std::this_thread::sleep_for (std::chrono::milliseconds (scaled));
}

// ---- Start-up ----

void MainController::initialize (const juce::String& version)
{
    auto read = beginStart (version);
    fileOwner->readAtStart (*read);
    endStart (*read);
}

std::shared_ptr<MainController::StartRead> MainController::beginStart (const juce::String& version)
{
    pollEnabled = false;
    // A running poll is given time to notice; at first start nothing runs yet.
    if (isThreadRunning())
        pause (500);

    fileOwner->recentSetupFiles.clear();
    applicationVersion = version;
    devicesChanged = false;
    adapterWasOnline = false;
    sendrace = 0;
    levelOwner.resetStates();
    EQ_Bypassed = false;
    setCurrentSetupPath ({});

    engine = std::make_unique<vrkVNetEngine> (services.hid, timing.linkReopenMs);
    adapter = std::make_unique<Adapter>();
    adapter->engine = engine.get();
    setupLoaded = false;

    fileOwner->placeFolders();

    // What a copy the user asked for left when the program was stopped
    // during it (files under its marked temporary names, the empty folders
    // it made for them) goes, wherever it was going, beside the message
    // thread: its target may be a disk that does not answer. A copy started
    // meanwhile waits for it (DataCopyJournal::Entry).
    waitForCopyClearing();
    DataCopyJournal::install (services.folders.copyJournal());
    copyClearing.begin (services.alerts);

    {
        auto fresh = makeSetup();
        std::lock_guard<std::mutex> g (setupPointerMutex);
        setup = std::move (fresh);
    }
    ++setupGeneration;
    adapter->setOnline (false);
    adapter->potLevelBroadcaster.addChangeListener (this);

    return fileOwner->startRead();
}

void MainController::endStart (StartRead& read)
{
    fileOwner->takeStartRead (read);
    const bool newSetup = ! setupLoaded;
    if (newSetup)
        files().finishNewSetup (resetToNewSetup());

    statusPollEnabled = true;
    pollEnabled = true;

    if (hooks != nullptr)
        hooks->startCloud();

    const auto serial = adapter->getMicrophoneSerial();
    const bool micFileMissing = hooks != nullptr && hooks->micFileMissing (serial);

    startControllerThread();

    // The cloud requests take up to ten seconds each when the service is away:
    // they run beside the caller (the message thread at start-up).
    // (Only the work of an earlier start: the clearing above goes on.)
    if (startupWork.joinable())
        startupWork.join();
    startupWork = std::thread ([this, serial, micFileMissing, newSetup] {
        // A new setup starts with the bass management on; its silence and
        // settling pauses run here, so the window paints meanwhile.
        if (newSetup)
            setBypassBM (false);
        if (hooks != nullptr)
            hooks->startupWork (serial, micFileMissing);
    });
}

void MainController::waitForStartupWork()
{
    if (startupWork.joinable() && startupWork.get_id() != std::this_thread::get_id())
        startupWork.join();
}

void MainController::waitForCopyClearing()
{
    copyClearing.wait();
}

void MainController::endCopyClearing()
{
    copyClearing.cutShort();
}

std::unique_ptr<RNXSetup> MainController::makeSetup()
{
    auto s = makeDetachedSetup();
    adapter->engine = engine.get();
    return s;
}

std::unique_ptr<RNXSetup> MainController::makeDetachedSetup() const
{
    auto s = std::make_unique<RNXSetup>();
    s->RNX_Version = applicationVersion;
    s->engine = engine.get();
    s->adapter = adapter.get();
    s->hidBackend = &services.hid;
    s->pauseScale = timing.pauseScale > 0.0 ? 1 : 0;
    return s;
}

// ---- The thread and the poll step ----

void MainController::startControllerThread()
{
    if (! isThreadRunning())
        startThread();
}

void MainController::stopControllerThread()
{
    if (! isThreadRunning())
        return;
    signalThreadShouldExit();
    {
        // A thread parked by a hold wakes to end.
        std::lock_guard<std::mutex> g (holdMutex);
    }
    holdChanged.notify_all();
    if (getCurrentThreadId() == getThreadId())
        return;
    notify();
    // A discovery step over silent units can take seconds; the thread may hold
    // the controller mutex and touch the setup, so it is waited for, never killed.
    if (! waitForControllerThread (500))
    {
        log ("Waiting for the controller thread to end its poll step.");
        waitForControllerThread (-1);
    }
}

bool MainController::holdPoll()
{
    std::unique_lock<std::mutex> l (holdMutex);
    ++holdCount;
    holdWanted = true;
    if (! isThreadRunning() || getCurrentThreadId() == getThreadId())
        return true;
    notify();
    const auto held = [this] { return parked || ! isThreadRunning(); };
    if (holdChanged.wait_for (l, std::chrono::milliseconds (juce::jmin (500, timing.pollHoldMs)), held))
        return true;
    // A discovery step over silent units can take seconds; the thread may
    // hold the controller mutex and touch the setup, so it is waited for,
    // never killed, but not for ever.
    log ("Waiting for the controller thread to end its poll step.");
    if (holdChanged.wait_for (l, std::chrono::milliseconds (juce::jmax (0, timing.pollHoldMs - 500)), held))
        return true;
    log ("The controller thread did not end its poll step in time.");
    --holdCount;
    holdWanted = holdCount > 0;
    l.unlock();
    holdChanged.notify_all();
    return false;
}

void MainController::releasePoll()
{
    {
        std::lock_guard<std::mutex> g (holdMutex);
        if (holdCount > 0)
            --holdCount;
        holdWanted = holdCount > 0;
    }
    holdChanged.notify_all();
}

void MainController::parkWhileHeld()
{
    std::unique_lock<std::mutex> l (holdMutex);
    if (holdCount == 0)
        return;
    parked = true;
    holdChanged.notify_all();
    holdChanged.wait (l, [this] { return holdCount == 0 || threadShouldExit(); });
    parked = false;
}

bool MainController::waitForControllerThread (int timeoutMs)
{
    // The framework's wait looks every 2 ms; a stop mostly comes just as the
    // thread's step ends.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    while (isThreadRunning())
    {
        if (timeoutMs >= 0 && std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for (std::chrono::microseconds (100));
    }
    return true;
}

void MainController::run()
{
    while (! threadShouldExit())
    {
        // A setup swap happens while the thread waits here.
        parkWhileHeld();
        if (threadShouldExit())
            break;
        deleteRetiredSetups();
        if (groupPushPending)
            pushActiveGroup();
        wait (timing.cycleMs);
        if (stepShouldEnd())
            continue;
        if (adapter == nullptr || adapter->busy)
            continue;
        OnRaceTimer();
        if (stepShouldEnd())
            continue;
        applyKnobEvents();
        applyAdapterEvents();
    }
}

void MainController::pushActiveGroup()
{
    std::unique_lock<std::mutex> lock (controllerMutex);
    if (setup == nullptr)
    {
        groupPushPending = false;
        return;
    }
    bool stopped = false;
    // The pause between units lets this thread's own lock go: it goes with
    // this call only, never on the setup, where another thread's round
    // (a group change, a runner's poll step) would run it on a lock it does
    // not hold.
    const auto betweenUnits = [this, &lock, &stopped] (int done, int total) {
        groupPushTotal = total;
        groupPushDone = done;
        // Between two units a mute, a save or a level change may go first.
        lock.unlock();
        levelOwner.yieldToLevelChanges();
        std::this_thread::yield();
        lock.lock();
        stopped = stepShouldEnd() || setup == nullptr;
        return ! stopped;
    };
    setup->setGroup (setup->Active_Group, betweenUnits);
    refreshCalibrationState();
    // A push cut short by a stop is taken up again when the thread runs next.
    groupPushDone = groupPushTotal.load();
    groupPushPending = stopped;
    lock.unlock();
    groupBroadcaster.sendChangeMessage();
}

void MainController::OnRaceTimer()
{
    if (! pollEnabled || ! statusPollEnabled || engine == nullptr || adapter == nullptr || adapter->busy)
        return;
    if (sweepsRunning > 0)
        return;

    std::unique_lock<std::mutex> lock (controllerMutex);
    // A sweep that began while this step waited for the lock goes first.
    if (! pollEnabled || sweepsRunning > 0)
        return;
    refreshCalibrationState (false);   // the stamp only: see its declaration
    bool changed = false;

    if (! adapter->online)
    {
        const auto outcome = probeAdapter (changed);
        if (outcome == ProbeOutcome::adapterLost)
        {
            // The pause after a loss holds no lock: level changes and group
            // switches of other threads go on meanwhile.
            lock.unlock();
            pause (500);
            statusBroadcaster.sendChangeMessage();
            return;
        }
        if (outcome == ProbeOutcome::endStep)
            return;
    }

    bool carryOn;
    if (sendrace < 4)
    {
        ++sendrace;
        carryOn = adapterPollStep();
    }
    else
    {
        sendrace = 0;
        carryOn = discoveryStep (changed);
    }
    if (carryOn)
        processChanges();
}

MainController::ProbeOutcome MainController::probeAdapter (bool& changed)
{
    if (engine->link == nullptr || ! engine->link->connected)
    {
        std::lock_guard<std::mutex> g (vnetMutex);
        engine->adapterKind = 0;
    }
    else
    {
        // Up to four attempts, each with the same frame 01 08 4D C6 7E.
        vrkMessageBuffer b;
        bool answered = false;
        for (int attempt = 0; attempt < 4 && ! answered; ++attempt)
        {
            buildFrame (b, { 0x01, 0x08 });
            engine->Send (&b);
            answered = b.rx.length > 0 && b.rx.data[0] == 0x01;
        }
        if (! answered)
        {
            std::lock_guard<std::mutex> g (vnetMutex);
            engine->adapterKind = 0;
        }
        else if (engine->adapterKind == 0)
        {
            buildFrame (b, { 0x01, 0x22 });
            engine->Send (&b);
            engine->adapterKind = b.rx.length > 2 && b.rx.data[2] == 'G' ? 5 : 4;
        }
    }

    if (engine->adapterKind == 0)
    {
        if (adapterWasOnline)
        {
            adapterWasOnline = false;
            networkReset (true);
            statusBroadcaster.sendChangeMessage();
            return ProbeOutcome::adapterLost;
        }
        statusBroadcaster.sendChangeMessage();
        return ProbeOutcome::endStep;
    }

    adapter->setOnline (true);
    adapterWasOnline = adapter->online.load();
    if (! adapter->online)
    {
        networkReset (true);
        statusBroadcaster.sendChangeMessage();
        return ProbeOutcome::endStep;
    }

    if (setup != nullptr && setup->AutomaticPowerUp)
        setShutdown (false);
    applyMicCorrection();
    changed = true;
    return ProbeOutcome::online;
}

void MainController::applyMicCorrection()
{
    if (hooks == nullptr)
        return;
    if (const auto value = hooks->micCorrection (adapter->getMicrophoneSerial()))
        adapter->micCorrection = *value;
}

bool MainController::adapterPollStep()
{
    if (! adapterWasOnline)
    {
        networkReset (false);
        if (setup != nullptr)
            setup->updateDevices();
        devicesChanged = true;
        return true;
    }
    if (! pollEnabled)
    {
        levelOwner.broadcastLevel (-130.0f);
        return false;
    }
    adapter->Send_Poll();
    adapter->Process_Poll();
    return true;
}

bool MainController::discoveryStep (bool changed)
{
    if (setup == nullptr)
    {
        if (changed)
            devicesChanged = true;
        return true;
    }

    if (adapter->Send_Poll())
        adapter->Process_Poll();

    if (! setup->devices.empty() && ! pollEnabled)
    {
        levelOwner.broadcastLevel (-130.0f);
        return false;
    }

    levelOwner.yieldToLevelChanges();
    devicesChanged = engine->Race();
    levelOwner.yieldToLevelChanges();
    levelOwner.resendLastLevel();

    for (int address = vrkVNetEngine::kFirstUnitAddress; address <= vrkVNetEngine::kLastUnitAddress; ++address)
    {
        const juce::int64 id = engine->ridTable[address].load();
        if (id == 0)
            continue;
        // A stop or a hold ends the round early; what it found so far is kept.
        if (stepShouldEnd())
        {
            if (changed)
                devicesChanged = true;
            return false;
        }
        levelOwner.yieldToLevelChanges();
        for (auto& dp : setup->devices)
        {
            Device& d = *dp;
            // The id first: a text compare for every unit at every address
            // was most of the poll's own time between exchanges.
            if (d.deviceId != id || d.modelString == kKXMonitor)
                continue;
            pollUnit (d, address, changed);
        }
    }

    if (changed)
        devicesChanged = true;
    return true;
}

void MainController::pollUnit (Device& d, int address, bool& changed)
{
    setup->takeOverAddress (d, address);

    const bool kxSubwoofer = d.modelString == kKXSubwoofer;
    if (! d.initialised)
    {
        changed = true;
        if (kxSubwoofer)
            releaseKXMonitors (true, address);
        return;
    }

    if (! d.Send_Poll())
    {
        changed = true;
        if (kxSubwoofer)
            releaseKXMonitors (false, address);
        return;
    }
    if (d.rid == 0)
        return;

    const vrkMessage& reply = d.messageBuffer.rx;
    if (reply.length == 7 || reply.length == 9)
        d.unitState = 1;
    if (Device::isSecondGenerationClass (d.modelClass()))
    {
        d.clipOn = false;
        const auto state = UnitStatusRecords::apply (d, reply);
        if (state && *state != d.unitState)
        {
            d.unitState = *state;
            d.updateStatus();
        }
    }
}

void MainController::releaseKXMonitors (bool initialisedAfter, int subwooferAddress)
{
    for (auto& dp : setup->devices)
    {
        Device& m = *dp;
        if (m.modelString != kKXMonitor)
            continue;
        // A monitor has no node of its own: the address it names is its
        // subwoofer's, which must keep the address it has just been given.
        const int address = m.rid;
        if (address != subwooferAddress && holdsId (*engine, address, m.deviceId))
            engine->ridTable[address] = 0;
        if (m.model != nullptr)
            m.model->rid = 0;
        m.rid = 0;
        m.initialised = initialisedAfter;
    }
}

void MainController::processChanges()
{
    if (! devicesChanged || setup == nullptr)
        return;
    setup->updateDevices();
    if (auto* g = setup->activeGroup())
    {
        g->VolumeMute = MUTED;
        g->VolumeDim = DIMMED;
    }
    broadcastBassManagement();
    // A measurement plays its units as it prepared them (the phase search the
    // group's own delays and filters); its end steps mark the devices changed
    // again, so the bypass comes back once it is over.
    if (EQ_Bypassed && ! levelOwner.measuringGate.isClosed())
        for (auto& d : setup->devices)
            if (d->initialised && d->model != nullptr && d->model->groupOn)
                d->model->setBypassAcousticSettings (false);
    devicesChanged = false;
    statusBroadcaster.sendChangeMessage();
}

void MainController::networkReset (bool releaseDevices)
{
    engine->currentRid = 0;
    engine->Send_Reset_RID (0);
    engine->Send_Reset_RID (0);
    for (auto& entry : engine->ridTable)
        entry = 0;
    if (! releaseDevices || setup == nullptr)
        return;
    for (auto& d : setup->devices)
    {
        if (d->model != nullptr)
            d->model->rid = 0;
        d->rid = 0;
        d->initialised = false;
    }
}

// ---- knob and adapter events ----

void MainController::applyKnobEvents()
{
    vrkPowerMateUSB::Events events;
    unsigned generation = 0;
    {
        // The Setup menu hands the knob object over under this lock.
        std::lock_guard<std::mutex> g (controllerMutex);
        if (setup == nullptr || setup->knob == nullptr)
            return;
        // A knob put in place by other means than a swap or the Setup menu.
        if (! setup->knob->hasPressSink())
            connectKnob (*setup->knob);
        if (! setup->knob->connected)
            return;
        events = setup->knob->takeEvents();
        generation = setupGeneration.load();
    }

    // A turn that changed nothing (at an end of the range) is not an action.
    if (events.rotation != 0.0f && levelOwner.step (events.rotation))
        knobActionBroadcaster.sendChangeMessage();
    // Presses the reader could not hand to the task thread (there was none
    // then): each in its own turn, quick presses as many turn-overs, never
    // one. With no task thread now either, nothing is queued before them:
    // they act at once.
    const auto inTurn = [] (std::function<void()> press) {
        if (! ControllerTasks::postIfShared (press))
            press();
    };
    for (int i = 0; i < events.presses; ++i)
        inTurn (knobPressInTurn (vrkPowerMateUSB::Press::shortPress, generation));
    for (int i = 0; i < events.longPresses; ++i)
        inTurn (knobPressInTurn (vrkPowerMateUSB::Press::longPress, generation));
}

void MainController::connectKnob (vrkPowerMateUSB& knob)
{
    // On the reader's thread: it only queues (the task thread's own locks),
    // never waits for controllerMutex, under which this knob may be stopped.
    const unsigned generation = setupGeneration.load();
    knob.setPressSink ([this, generation] (vrkPowerMateUSB::Press press) {
        return ControllerTasks::postIfShared (knobPressInTurn (press, generation));
    });
}

std::function<void()> MainController::knobPressInTurn (vrkPowerMateUSB::Press press, unsigned generation)
{
    // Each acts on the group active at its turn, after every change asked
    // before the reader counted it.
    if (press == vrkPowerMateUSB::Press::longPress)
        return [this, generation] {
            toggleBypassBM (BypassOrigin { generation });
            knobActionBroadcaster.sendChangeMessage();
        };
    return [this] {
        levelOwner.toggleMute (false);
        knobActionBroadcaster.sendChangeMessage();
    };
}

void MainController::applyAdapterEvents()
{
    if (! adapter->pending)
        return;
    const int muteKey = adapter->muteKey.exchange (0);
    const int groupStep = adapter->groupStep.exchange (0);
    const int levelStep = adapter->levelStep.exchange (0);
    const int usedLevelStep = adapter->micCounter == 0 ? levelStep : 0;
    adapter->pending = false;

    // The step and the mute key in their turns behind what was asked before
    // them (a group change, a press), the step first; with no task thread
    // nothing is queued before them: they act at once.
    const auto inTurn = [] (std::function<void()> work) {
        if (! ControllerTasks::postIfShared (work))
            work();
    };
    if (groupStep != 0)
        inTurn ([this, groupStep] { stepGroupInTurn (groupStep); });

    bool applied = false;
    if (usedLevelStep != 0)
        applied = levelOwner.step ((float) usedLevelStep);
    else if (muteKey != 0)
    {
        inTurn ([this] { levelOwner.toggleMute (false); });
        applied = true;
    }
    if (applied)
        knobActionBroadcaster.sendChangeMessage();
}

void MainController::stepGroupInTurn (int step)
{
    int target = 0;
    {
        std::lock_guard<std::mutex> g (controllerMutex);
        if (setup != nullptr)
        {
            const int active = setup->Active_Group;
            target = step == -1 && active > 1                ? active - 1
                     : step == 1 && active < setup->Groups ? active + 1
                                                             : 0;
        }
    }
    if (target == 0)
        return;
    changeGroup (target, false);
    groupBroadcaster.sendChangeMessage();
}

void MainController::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (adapter == nullptr || source != &adapter->potLevelBroadcaster)
        return;
    // Each move with the level it reported, in order: potLevel itself may
    // already hold a later move's (or, before it was stored, the previous).
    for (const int tenths : adapter->takePotLevelReports())
        levelOwner.setFromPotentiometer (tenths);
}

// ---- What the level's owner asks, bypasses, group change, standby ----

float MainController::levelLimit() const
{
    // A door reads it before its turn, from any thread: the pointer under its
    // own lock, which every swap holds as it puts a setup in place.
    std::lock_guard<std::mutex> g (setupPointerMutex);
    return setup != nullptr ? setup->Volume_Max_Limit.load() : 0.0f;
}

void MainController::storeLevel (float dB)
{
    if (setup != nullptr)
        setup->Volume = dB;
}

void MainController::storeMute (bool mute)
{
    std::lock_guard<std::mutex> g (controllerMutex);
    if (setup != nullptr)
    {
        setup->ToggleMute (mute);
        if (auto* group = setup->activeGroup())
            group->VolumeMute = mute;
    }
    if (adapter != nullptr)
    {
        adapter->pending = false;
        adapter->muteKey = 0;
    }
}

void MainController::storeDim (bool dim)
{
    std::lock_guard<std::mutex> g (controllerMutex);
    if (setup != nullptr)
        if (auto* group = setup->activeGroup())
            group->VolumeDim = dim;
}

std::optional<MainController::LevelPresets> MainController::levelPresets()
{
    {
        std::unique_lock<std::mutex> lock (controllerMutex, std::try_to_lock);
        if (lock.owns_lock())
            refreshCalibrationState();
    }
    std::lock_guard<std::mutex> g (presetsMutex);
    return presetsCopy;
}

void MainController::setReferenceLevelActive (bool active, std::optional<unsigned> generation)
{
    PresetsWrite w (*this);
    if (generation.has_value() && *generation != setupGeneration.load())
    {
        log ("The SPL switch was not applied: another setup was opened since it was pressed.");
        return;
    }
    if (auto* group = setup != nullptr ? setup->activeGroup() : nullptr)
        group->ReferenceLevelActive = active;
}

void MainController::refreshCalibrationState (bool withPresets)
{
    const auto* g = setup != nullptr ? setup->activeGroup() : nullptr;
    // One reading of the stamp for the level's -2 dB offset and the buttons:
    // the stamp of no calibration in any letter case is no calibration.
    const bool calibrated = g != nullptr && ! g->Group_Calibrated.equalsIgnoreCase (kNotCalibrated);
    calibratedCache = calibrated;
    if (! withPresets)
        return;
    std::optional<LevelPresets> presets;
    if (g != nullptr)
    {
        // Built whole, then copied in: clang reads the optional's default
        // construction of this nested type as impossible here.
        LevelPresets copy;
        copy.preset1 = g->VolumePreset1;
        copy.preset2 = g->VolumePreset2;
        copy.calibratedLevel = g->Loudness_Calibrated_Level;
        copy.targetLevel = g->Loudness_Target_Level;
        copy.referenceLevelActive = g->ReferenceLevelActive;
        copy.calibrated = calibrated;
        copy.groupName = g->Group_Name;
        presets = copy;
    }
    std::lock_guard<std::mutex> lock (presetsMutex);
    presetsCopy = presets;
}

bool MainController::activeGroupCalibrated()
{
    // The poll step keeps the answer fresh while it holds the controller mutex;
    // a level change never waits for a poll step to read it.
    std::unique_lock<std::mutex> lock (controllerMutex, std::try_to_lock);
    if (lock.owns_lock())
        refreshCalibrationState();
    return calibratedCache;
}

void MainController::broadcastBassManagement()
{
    if (engine == nullptr)
        return;
    std::lock_guard<std::mutex> g (bypassFramesMutex);
    const uint8_t b = BM_BYPASSED ? 1 : 0;
    vrkMessageBuffer buffer;
    buildFrame (buffer, { 0xFF, 0x2D, b });
    engine->Send (&buffer);
    buildFrame (buffer, { 0xFF, 0x3D, 0x00, b });
    engine->Send (&buffer);
}

void MainController::setBypassBM (bool bypass, std::optional<BypassOrigin> origin)
{
    // Another setup is refused at once, and again at the store, where a swap
    // is ordered with it under the controller's lock. The group is the one
    // active at its turn.
    if (! origin.has_value() || pressStillForSetup (origin->generation, "The bass-management bypass"))
        levelOwner.setBypass (bypass, origin);
    else
        levelOwner.showInEffect (LevelOwner::Shown::bypass);
}

void MainController::toggleBypassBM (std::optional<BypassOrigin> origin)
{
    if (! origin.has_value() || pressStillForSetup (origin->generation, "The bass-management bypass"))
        levelOwner.toggleBypass (origin);
    else
        levelOwner.showInEffect (LevelOwner::Shown::bypass);
}

bool MainController::pressStillForSetup (unsigned generation, const juce::String& what)
{
    if (stillSetupOf (generation, what))
        return true;
    tellPressRefused();
    return false;
}

void MainController::tellPressRefused()
{
    if (services.alerts != nullptr)
        services.alerts->showWarning (TRANS ("Press not carried out"),
                                      TRANS ("Another setup was opened before this press could be carried out, so "
                                             "it was not applied to the setup now in place."));
}

std::optional<BypassOrigin> MainController::bypassOrigin() const
{
    // The pointer under its own lock (every swap holds it).
    std::lock_guard<std::mutex> g (setupPointerMutex);
    if (setup == nullptr)
        return std::nullopt;
    return BypassOrigin { setupGeneration.load() };
}

int MainController::activeGroupNumber() const
{
    std::lock_guard<std::mutex> g (setupPointerMutex);
    return setup != nullptr ? setup->Active_Group.load() : 0;
}

int MainController::groupCount() const
{
    std::lock_guard<std::mutex> g (setupPointerMutex);
    return setup != nullptr ? setup->Groups.load() : 0;
}

void MainController::bypassBeside (std::optional<bool> bypass, std::optional<BypassOrigin> origin,
                                   bool onlyWithBassManagement, std::function<void()> then)
{
    ControllerTasks::shared().post (
        [this, bypass, origin, onlyWithBassManagement] {
            // In its turn: the group changes asked before it have been made.
            if (origin.has_value() && ! pressStillForSetup (origin->generation, "The bass-management bypass"))
            {
                levelOwner.showInEffect (LevelOwner::Shown::bypass);
                return;
            }
            if (onlyWithBassManagement)
            {
                bool needed = false;
                {
                    // The units' models are the controller thread's: read under its lock.
                    std::lock_guard<std::mutex> g (controllerMutex);
                    needed = setup != nullptr && setup->getNeedBassManagement();
                }
                if (! needed)
                {
                    // Nothing to bypass: a pad whose light the press moved shows the bypass in effect.
                    log ("The bass-management bypass was not applied: no unit of the group needs bass management.");
                    levelOwner.showInEffect (LevelOwner::Shown::bypass);
                    return;
                }
            }
            if (bypass.has_value())
                setBypassBM (*bypass, origin);
            else
                toggleBypassBM (origin);
        },
        std::move (then));
}

void MainController::presetBeside (int which, unsigned generation, std::function<void()> then)
{
    ControllerTasks::shared().post (
        [this, which, generation] {
            if (! pressStillForSetup (generation, "Level preset " + juce::String (which)))
                return;
            std::optional<float> preset;
            {
                // Read in its turn: a store of the preset queued before it
                // has landed, whoever holds the lock meanwhile.
                std::lock_guard<std::mutex> g (controllerMutex);
                if (auto* group = setup != nullptr ? setup->activeGroup() : nullptr)
                    preset = which == 1 ? group->VolumePreset1 : group->VolumePreset2;
            }
            // Through the door without the controller's lock.
            if (preset.has_value())
            {
                levelOwner.set (*preset, true);
                levelOwner.volumeBroadcaster.sendChangeMessage();
            }
        },
        std::move (then));
}

bool MainController::stillOriginOf (const std::optional<BypassOrigin>& origin)
{
    return ! origin.has_value() || stillSetupOf (origin->generation, "The bass-management bypass");
}

bool MainController::storeBypass (bool bypass, const std::optional<BypassOrigin>& origin, bool& groupsBypass)
{
    {
        // A save may be reading the group meanwhile; a group change or a swap
        // puts its own in place under this lock. The group is the one active
        // now: a change made before this turn's store was asked before it.
        std::lock_guard<std::mutex> g (controllerMutex);
        auto* group = setup != nullptr ? setup->activeGroup() : nullptr;
        if (stillOriginOf (origin))
        {
            if (group != nullptr)
                group->SubwooferBypass = bypass;
            return true;
        }
        if (group != nullptr)
            groupsBypass = group->SubwooferBypass;
    }
    // Another setup came in during the pauses: told without the lock.
    tellPressRefused();
    return false;
}

std::optional<MainController::StoredStates> MainController::readStoredStatesLocked()
{
    auto* group = setup != nullptr ? setup->activeGroup() : nullptr;
    if (group == nullptr)
        return std::nullopt;
    StoredStates s;
    s.origin = { setupGeneration.load() };
    s.mute = group->VolumeMute;
    s.dim = group->VolumeDim;
    s.bypass = group->SubwooferBypass;
    // With the states in effect: a source that published and has not yet
    // stored has the group behind its ask, which is the later one.
    s.muted = levelOwner.readMute();
    s.dimmed = levelOwner.readDim();
    s.bypassed = levelOwner.readBypass();
    return s;
}

void MainController::applyStoredStates (const StoredStates& s, bool always)
{
    if (always || s.mute != s.muted.inEffect)
        levelOwner.applyStoredMute (s.mute, s.muted);
    if (always || s.dim != s.dimmed.inEffect)
        levelOwner.applyStoredDim (s.dim, s.dimmed);
    if (always || s.bypass != s.bypassed.inEffect)
        levelOwner.applyStoredBypass (s.bypass, s.bypassed, s.origin);
}

void MainController::applyGroupStates (bool always, std::optional<unsigned> generation)
{
    std::optional<StoredStates> stored;
    {
        std::lock_guard<std::mutex> g (controllerMutex);
        if (! stillSetupOf (generation, "The group's states"))
            return;
        stored = readStoredStatesLocked();
    }
    if (stored.has_value())
        applyStoredStates (*stored, always);
}

void MainController::setBypassEQ (bool bypass, std::optional<unsigned> generation)
{
    if (levelOwner.refusedWhileMeasuring ("calibration bypass"))
        return;
    if (! stillSetupOf (generation, "The calibration bypass"))
        return;
    const bool before = EQ_Bypassed;
    EQ_Bypassed = bypass;
    levelOwner.broadcastLevel (-130.0f);
    {
        // The models' exchanges must not run beside a poll step's.
        std::lock_guard<std::mutex> g (controllerMutex);
        if (! stillSetupOf (generation, "The calibration bypass"))
            EQ_Bypassed = before;
        else if (setup != nullptr)
            for (auto& d : setup->devices)
            {
                if (! d->initialised || d->model == nullptr || ! d->model->groupOn)
                    continue;
                if (bypass)
                    d->model->setBypassAcousticSettings (false);
                else
                    d->model->setLoadAcousticSettings();
            }
    }
    broadcastBassManagement();
    pause (150);
    levelOwner.giveBack();
}

void MainController::changeGroupBeside (int group, bool notify, bool keepLevel, std::function<void()> then)
{
    ControllerTasks::Options options;
    options.key = "groupChange";
    ControllerTasks::shared().post (
        [this, group, notify, keepLevel] {
            changeGroup (group, notify);
            // The user's level as it is now: one set during the change is kept.
            if (keepLevel)
                levelOwner.keepAfterGroupChange (notify);
            groupBroadcaster.sendChangeMessage();
        },
        std::move (then), options);
}

void MainController::stepGroupBeside (int step)
{
    ControllerTasks::shared().post ([this, step] {
        int group = 0;
        {
            std::lock_guard<std::mutex> g (controllerMutex);
            group = setup != nullptr ? setup->Active_Group.load() + step : 0;
        }
        // A step past the first or last group is refused by changeGroup.
        changeGroup (group, false);
        groupBroadcaster.sendChangeMessage();
    });
}

bool MainController::stillSetupOf (std::optional<unsigned> generation, const juce::String& what)
{
    if (! generation.has_value() || *generation == setupGeneration.load())
        return true;
    log (what + " was not applied: another setup was opened since it was asked for.");
    return false;
}

void MainController::changeGroup (int group, bool notify, std::optional<unsigned> generation)
{
    // A change not made shows the group in effect to the views and to MIDI's
    // controller, whose key may have lit by itself.
    const auto showGroupInEffect = [this] {
        groupBroadcaster.sendChangeMessage();
        levelOwner.showInEffect (LevelOwner::Shown::group);
    };
    if (levelOwner.refusedWhileMeasuring ("group change", false, LevelOwner::Shown::group))
    {
        groupBroadcaster.sendChangeMessage();
        return;
    }
    if (! stillSetupOf (generation, "Group change to " + juce::String (group)))
        return showGroupInEffect();
    if (! closeSecondaryWindows())
    {
        log ("Group change to " + juce::String (group) + " given up: the thread was stopped before the windows closed");
        return;
    }
    // Closing the windows passed through the message thread, which may have
    // swapped in another setup meanwhile: its group number is not this one's.
    const juce::String what = "Group change to " + juce::String (group);
    const auto valid = [this, group] { return setup != nullptr && group >= 1 && group <= (int) setup->groups.size(); };
    {
        std::unique_lock<std::mutex> g (controllerMutex);
        if (! stillSetupOf (generation, what) || ! valid())
        {
            if (! valid())
                log ("tried to activate invalid group with id: " + juce::String (group));
            g.unlock();
            return showGroupInEffect();
        }
    }

    // The silence is not the user's level: the master level stays the
    // user's throughout, and whatever the user sets meanwhile (slider, knob,
    // MIDI, mute, dim) is what the end of the silence sends, however the
    // change ends.
    // The asks in effect as the change begins: a state any source asks for
    // during the change is the user's latest and stands, in the new group.
    const unsigned mutesAsked = levelOwner.readMute().ask, dimsAsked = levelOwner.readDim().ask,
                   bypassesAsked = levelOwner.readBypass().ask;
    levelOwner.holdSilence();
    std::optional<StoredStates> stored;
    {
        std::unique_lock<std::mutex> g (controllerMutex);
        if (! stillSetupOf (generation, what) || ! valid())
        {
            // Nothing changed: the units go back to the level the user has.
            g.unlock();
            levelOwner.endSilence();
            return showGroupInEffect();
        }
        levelOwner.broadcastLevel (-130.0f);
        pause (150);
        setup->setGroup (group);
        for (auto& d : setup->devices)
        {
            engine->sendStayOnline();
            if (d->model != nullptr && d->model->groupOn)
                d->model->setLoadAcousticSettings();
        }
        if (auto* active = setup->activeGroup())
            setup->ToggleMute (active->VolumeMute);
        refreshCalibrationState();
        // The group's own mute, dim and bypass are read in the same hold as
        // the switch and applied in this turn, under the silence: a press
        // asked after the change (queued behind it) turns over the state this
        // group stores, and no press can make this apply look stale.
        stored = readStoredStatesLocked();
        auto* active = setup->activeGroup();
        if (stored.has_value() && active != nullptr)
        {
            auto& st = *stored;
            if (st.muted.ask != mutesAsked)
                active->VolumeMute = st.mute = st.muted.inEffect;
            if (st.dimmed.ask != dimsAsked)
                active->VolumeDim = st.dim = st.dimmed.inEffect;
            if (st.bypassed.ask != bypassesAsked)
                active->SubwooferBypass = st.bypass = st.bypassed.inEffect;
        }
    }
    if (stored.has_value())
        applyStoredStates (*stored, false);
    levelOwner.endSilence();

    if (notify)
        groupBroadcaster.sendChangeMessage();
    else
        midi.syncGroupToMidi();
}

void MainController::setShutdown (bool standby)
{
    if (engine == nullptr)
        return;
    const uint8_t values[4] = { (uint8_t) (standby ? 0x02 : 0x7F), (uint8_t) (standby ? 0x02 : 0x7F),
                                (uint8_t) (standby ? 0x00 : 0x01), (uint8_t) (standby ? 0x00 : 0x01) };
    vrkMessageBuffer b;
    for (auto v : values)
    {
        buildFrame (b, { 0xFF, 0x3A, 0x03, v });
        engine->Send (&b);
        pause (20);
    }
}

bool MainController::prepareForQuit (bool save, std::function<void()> held, const juce::String& whyNotSaved)
{
    // The poll ends first: its next step (the adapter, the level re-send,
    // every unit) would otherwise go out between or after the standby frames,
    // and after the first of them nothing but standby may reach the units.
    stopControllerThread();

    const bool saved = fileOwner->saveAtQuit (save, held, whyNotSaved);

    // A local logout: the stored login is forgotten, nothing is sent.
    if (hooks != nullptr)
        hooks->quitting();

    bool standby = false;
    {
        std::lock_guard<std::mutex> g (controllerMutex);
        standby = setup != nullptr && setup->AutomaticShutDown;
    }
    if (standby)
    {
        // A quit within the link's first reopen interval (a logout during the
        // start) finds the adapter not yet opened: it is opened here, so the
        // standby still reaches the units.
        if (engine != nullptr && engine->link != nullptr)
            engine->link->openNow();
        setShutdown (true);
    }
    return saved;
}

std::vector<Device*> MainController::getDevices (unsigned& generation)
{
    std::lock_guard<std::mutex> g (controllerMutex);
    generation = setupGeneration.load();
    std::vector<Device*> copy;
    if (setup != nullptr)
        for (auto& d : setup->devices)
            copy.push_back (d.get());
    return copy;
}

std::vector<Device*> MainController::getDevices()
{
    unsigned generation = 0;
    return getDevices (generation);
}

void MainController::setWaveName (juce::String* name)
{
    if (engine != nullptr && engine->link != nullptr && name != nullptr)
        engine->link->wavePath = workPath + "/" + *name;
}

bool MainController::closeSecondaryWindows()
{
    auto* windows = services.windows;
    if (windows == nullptr)
        return true;
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr || mm->isThisTheMessageThread())
    {
        windows->closeAll();
        return true;
    }
    // Windows live on the message thread: a change asked for by another
    // thread closes them there and waits, since a window forced to close puts
    // back what was not confirmed, and that must reach the units before the
    // change does. Whoever stops this thread (a setup replacement, shutdown)
    // may be the message thread itself: a stop request ends the wait.
    // A wait given up leaves the message behind, and whoever stopped this
    // thread may then delete the window list before it runs: the message
    // closes nothing once the wait was abandoned. Both the message and the
    // list's deletion run on the message thread, and the flag is set before
    // this thread returns, so the message never meets a deleted list.
    struct Closing
    {
        juce::WaitableEvent closed { true };
        std::atomic<bool> abandoned { false };
    };
    auto state = std::make_shared<Closing>();
    juce::MessageManager::callAsync ([windows, state] {
        if (! state->abandoned.load())
            windows->closeAll();
        state->closed.signal();
    });
    while (! state->closed.wait (20))
        if (juce::Thread::currentThreadShouldExit())
        {
            state->abandoned = true;
            return false;
        }
    // A window's close queues what it still sends beside the message thread;
    // it reaches the units before the change this closing was for.
    return windows->settle ([] { return juce::Thread::currentThreadShouldExit(); });
}

void MainController::tellUser (const juce::String& title, const juce::String& message)
{
    log (title + ": " + message);
    if (services.alerts != nullptr)
        services.alerts->showWarning (title, message);
}

// ---- Setup files ----

void MainController::putInPlace (std::unique_ptr<RNXSetup> fresh)
{
    std::lock_guard<std::mutex> g (setupPointerMutex);
    retire (std::move (setup));
    setup = std::move (fresh);
    if (setup != nullptr && setup->knob != nullptr)
        connectKnob (*setup->knob);
}

void MainController::retire (std::unique_ptr<RNXSetup> old)
{
    const unsigned generation = ++setupGeneration;
    // Its knob's presses are no longer this setup's: none is queued from
    // now on, whenever the knob itself goes.
    if (old != nullptr && old->knob != nullptr)
        old->knob->setPressSink ({});
    if (old != nullptr)
        retiredSetups.push_back ({ generation, std::move (old) });
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    auto windows = windowsAtSwap;
    if (mm == nullptr || (mm->isThisTheMessageThread() && windows->load() == nullptr))
    {
        *passedGeneration = generation;
        return;
    }
    // Any message-thread work that began before the swap has ended when this
    // message runs; what runs after it looks at the generation first. The
    // windows that edit units (the old setup's) close in it, before the old
    // setup can go, and outside the locks this swap holds, whatever path
    // swapped: what they still send checks the generation and sends nothing.
    auto passed = passedGeneration;
    juce::MessageManager::callAsync ([passed, windows, generation] {
        if (auto* open = windows->load())
            open->closeAll();
        unsigned seen = passed->load();
        while (seen < generation && ! passed->compare_exchange_weak (seen, generation))
        {
        }
    });
}

void MainController::deleteRetiredSetups()
{
    if (retiredSetups.empty())
        return;
    const unsigned passed = passedGeneration->load();
    retiredSetups.erase (std::remove_if (retiredSetups.begin(), retiredSetups.end(),
                                         [passed] (const Retired& r) { return r.generation <= passed; }),
                         retiredSetups.end());
}

void MainController::sendLevelKeptAcrossSwap (const SetupOpen& open)
{
    if (open.sendLevel && open.keepsLevel)
        levelOwner.giveBack();   // the level in effect now: one set since the swap stays
}

void MainController::CreateNewSetup (bool)
{
    const bool made = prepareNewSetupBeside();
    if (made)
    {
        swapInNewSetup();
        afterNewSetup();
    }
    files().finishNewSetup (made);
}

void MainController::afterNewSetup() { setBypassBM (false); }

bool MainController::resetToNewSetup()
{
    if (! prepareNewSetupBeside (false))
        return false;
    swapInNewSetup();
    return true;
}

bool MainController::prepareNewSetupBeside (bool keepsUsersLevel)
{
    // Until the reset is done the silence is not the user's level (see
    // holdSilence); a New given up gives back the level the user has then.
    levelOwner.holdSilence();
    pollEnabled = false;
    if (isThreadRunning())
        pause (300);
    // The setup is replaced next: the thread must have ended its step first.
    if (! holdPoll())
    {
        // Nothing changed: the units go back to the level the user has.
        pollEnabled = true;
        levelOwner.endSilence();
        return false;
    }
    {
        // Nothing else uses the address table meanwhile.
        std::lock_guard<std::mutex> g (controllerMutex);
        networkReset (false);
    }
    rereadAdapter();
    // The new setup starts silent; the level the user had is put back when
    // New's pages are left for another setup (the last one read again).
    levelOwner.startSilently (keepsUsersLevel);
    levelOwner.endSilence();
    return true;
}

void MainController::rereadAdapter()
{
    // The controller thread is held, but a measurement's own poll step reads
    // and writes the adapter's state under the controller's lock.
    std::lock_guard<std::mutex> g (controllerMutex);
    adapter->engine = engine.get();
    adapter->setOnline (false);
}

void MainController::swapInNewSetup()
{
    sendrace = 0;
    statusPollEnabled = true;
    levelOwner.resetStates();
    EQ_Bypassed = false;

    // The task thread of the pages reads the setup under the controller's
    // lock: the new one takes its place under it.
    {
        auto fresh = makeDetachedSetup();
        fresh->AddGroup();
        std::lock_guard<std::mutex> g (controllerMutex);
        // In a turn of the level lock, the level in effect stored in it: a
        // level set from another thread since New's -130 dB is kept, not left
        // out of the setup a save writes.
        levelOwner.keepAcrossSwap (fresh->Volume_Max_Limit.load(), [this, &fresh] (float level) {
            fresh->Volume = level;
            putInPlace (std::move (fresh));
        });
        fileOwner->pathAhead = {};
        fileOwner->swappedAheadOfPath = true;
        fileOwner->setupFile = SetupFileOwner::SetupFile::there;
        refreshCalibrationState();
    }

    pollEnabled = true;
    releasePoll();
}

juce::String MainController::currentSetupPathSnapshot() const
{
    const std::lock_guard<std::mutex> g (valueMutex);
    return currentSetupPath;
}

void MainController::setCurrentSetupPath (const juce::String& path)
{
    const std::lock_guard<std::mutex> g (valueMutex);
    currentSetupPath = path;
    pathInTurn = path;
}

juce::String MainController::pathInTurnSnapshot() const
{
    const std::lock_guard<std::mutex> g (valueMutex);
    return pathInTurn;
}

void MainController::setPathInTurn (const juce::String& path)
{
    const std::lock_guard<std::mutex> g (valueMutex);
    pathInTurn = path;
}

MainController::SystemStatus MainController::systemStatus (bool& known)
{
    known = true;
    auto* a = adapter.get();
    if (a == nullptr || ! a->online || engine == nullptr || engine->link == nullptr || ! engine->link->connected)
        return SystemStatus::adapterOffline;
    std::unique_lock<std::mutex> lock (controllerMutex, std::try_to_lock);
    if (! lock.owns_lock())
    {
        known = false;
        return SystemStatus::ok;
    }
    if (setup != nullptr)
        for (auto& d : setup->devices)
            if (d->model != nullptr && d->model->groupOn && ! (d->initialised && d->rid != 0))
                return SystemStatus::unitsOffline;
    return SystemStatus::ok;
}

void MainController::warnUser (const juce::String& title, const juce::String& message)
{
    log (title + ": " + message);
    auto* alerts = services.alerts;
    if (alerts == nullptr)
        return;
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm != nullptr && mm->isThisTheMessageThread())
        alerts->showWarning (title, message);
    else
        juce::MessageManager::callAsync ([alerts, title, message] { alerts->showWarning (title, message); });
}
