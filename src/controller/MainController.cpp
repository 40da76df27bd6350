#include "MainController.h"

#include "DataCopier.h"
#include "DataCopyJournal.h"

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
    retiredSetups.clear();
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

// ======================================================================
// Start-up
// ======================================================================


void MainController::initialize (const juce::String& version)
{
    auto read = beginStart (version);
    readAtStart (*read);
    endStart (*read);
}

std::shared_ptr<MainController::StartRead> MainController::beginStart (const juce::String& version)
{
    pollEnabled = false;
    // A running poll is given time to notice; at first start nothing runs yet.
    if (isThreadRunning())
        pause (500);

    recentSetupFiles.clear();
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

    const auto& f = services.folders;
    documentsFolder = f.documents().getChildFile (Folders::kMaker).getChildFile ("RNX4");
    workFolder = documentsFolder.getChildFile ("DSP");
    systemFolder = documentsFolder.getChildFile ("System");
    setupFilesFolder = f.setupFiles();
    documentsPath = documentsFolder.getFullPathName();
    workPath = workFolder.getFullPathName();
    setupFilesPath = setupFilesFolder.getFullPathName();
    for (const auto& folder : { workFolder, systemFolder })
        folder.createDirectory();
    if (hooks != nullptr)
        hooks->makeFolders();
    f.userTemplateFolder().createDirectory();

    writeVersionFile();
    if (hooks != nullptr)
        hooks->copyPackage();
    // What a copy the user asked for left when the program was stopped
    // during it (files under its marked temporary names, the empty folders
    // it made for them) goes, wherever it was going, beside the message
    // thread: its target may be a disk that does not answer. A copy started
    // meanwhile waits for it (DataCopyJournal::Entry).
    waitForCopyClearing();
    DataCopyJournal::install (f.copyJournal());
    copyClearing.begin (services.alerts);
    recentSetupFiles.read (recentListFile());

    {
        auto fresh = makeSetup();
        std::lock_guard<std::mutex> g (setupPointerMutex);
        setup = std::move (fresh);
    }
    ++setupGeneration;
    adapter->setOnline (false);
    adapter->potLevelBroadcaster.addChangeListener (this);

    auto read = std::make_shared<StartRead>();
    read->lastUsed = lastUsedSetupPath();
    read->setupFiles = setupFilesPath;
    return read;
}

juce::StringArray MainController::StartRead::folders() const
{
    juce::StringArray list (setupFiles);
    if (SetupPaths::isRooted (lastUsed))
        list.addIfNotAlreadyThere (SetupPaths::dataFolderOf (lastUsed));
    return list;
}

void MainController::readAtStart (StartRead& read)
{
    // "Setup Files" and the last setup's data folder may be on a mount that
    // does not answer: everything here runs beside the message thread.
    setupFilesFolder.createDirectory();
    if (hooks != nullptr)
        hooks->recoverLeftovers (read.lastUsed);
    read.open = loadPreviousBeside (read.lastUsed, true);
}

void MainController::endStart (StartRead& read)
{
    loadPreviousAtStart (read.open);
    const bool newSetup = ! setupLoaded;
    if (newSetup)
        finishNewSetup (resetToNewSetup());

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

void MainController::writeVersionFile()
{
    // The version text and one zero byte, no line end.
    AtomicFile::write (systemFolder.getChildFile ("version.txt"), [this] (juce::OutputStream& out) {
        out.write (applicationVersion.toRawUTF8(), applicationVersion.getNumBytesAsUTF8());
        return out.writeByte (0);
    });
}

juce::File MainController::recentListFile() const
{
    return juce::File (documentsPath + "/" + "System" + "/" + "recentfileslist.txt");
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

// ======================================================================
// The thread and the poll step
// ======================================================================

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
        if (setup == nullptr || setup->knob == nullptr || ! setup->knob->connected)
            return;
        events = setup->knob->takeEvents();
        generation = setupGeneration.load();
    }

    // Every press the reader counted acts, each in its own turn: quick
    // presses are as many turn-overs, never one.
    // A turn that changed nothing (at an end of the range) is not an action.
    bool applied = events.rotation != 0.0f && levelOwner.step (events.rotation);
    for (int i = 0; i < events.presses; ++i, applied = true)
        levelOwner.toggleMute (false);
    // A long press is ordered with the group changes and the other presses
    // on the task thread: it acts on the group active at its turn, after
    // every change asked before it reached the controller, and is refused
    // (told) only once another setup came in.
    // With no task thread (none made yet, or ended at the quit) nothing is
    // queued before it: it acts at once.
    for (int i = 0; i < events.longPresses; ++i)
    {
        auto longPress = [this, generation] { toggleBypassBM (BypassOrigin { generation }); };
        if (! ControllerTasks::postIfShared (longPress))
            longPress();
        applied = true;
    }
    if (applied)
        knobActionBroadcaster.sendChangeMessage();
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

    int target = 0;
    {
        std::lock_guard<std::mutex> g (controllerMutex);
        if (setup != nullptr)
        {
            const int active = setup->Active_Group;
            target = groupStep == -1 && active > 1                ? active - 1
                     : groupStep == 1 && active < setup->Groups ? active + 1
                                                                  : 0;
        }
    }
    {
        if (target != 0)
        {
            changeGroup (target, false);
            groupBroadcaster.sendChangeMessage();
        }
    }

    bool applied = false;
    if (usedLevelStep != 0)
        applied = levelOwner.step ((float) usedLevelStep);
    else if (muteKey != 0)
    {
        levelOwner.toggleMute (false);
        applied = true;
    }
    if (applied)
        knobActionBroadcaster.sendChangeMessage();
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

// ======================================================================
// What the level's owner asks, bypasses, group change, standby
// ======================================================================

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
        levelOwner.bypassBroadcaster.sendChangeMessage();
}

void MainController::toggleBypassBM (std::optional<BypassOrigin> origin)
{
    if (! origin.has_value() || pressStillForSetup (origin->generation, "The bass-management bypass"))
        levelOwner.toggleBypass (origin);
    else
        levelOwner.bypassBroadcaster.sendChangeMessage();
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
                levelOwner.bypassBroadcaster.sendChangeMessage();
                return;
            }
            if (onlyWithBassManagement)
            {
                // The units' models are the controller thread's: read under its lock.
                std::lock_guard<std::mutex> g (controllerMutex);
                if (setup == nullptr || ! setup->getNeedBassManagement())
                    return;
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

void MainController::applyGroupStates (bool always, std::optional<unsigned> generation)
{
    bool mute = false, dim = false, bypass = false;
    LevelOwner::StateRead muted, dimmed, bypassed;
    BypassOrigin shown;
    {
        std::lock_guard<std::mutex> g (controllerMutex);
        if (! stillSetupOf (generation, "The group's states"))
            return;
        auto* group = setup != nullptr ? setup->activeGroup() : nullptr;
        if (group == nullptr)
            return;
        shown = { setupGeneration.load() };
        mute = group->VolumeMute;
        dim = group->VolumeDim;
        bypass = group->SubwooferBypass;
        // With the states in effect: a source that published and has not yet
        // stored has the group behind its ask, which is the later one.
        muted = levelOwner.readMute();
        dimmed = levelOwner.readDim();
        bypassed = levelOwner.readBypass();
    }
    if (always || mute != muted.inEffect)
        levelOwner.applyStoredMute (mute, muted);
    if (always || dim != dimmed.inEffect)
        levelOwner.applyStoredDim (dim, dimmed);
    if (always || bypass != bypassed.inEffect)
        levelOwner.applyStoredBypass (bypass, bypassed, shown);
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
    if (levelOwner.refusedWhileMeasuring ("group change"))
    {
        groupBroadcaster.sendChangeMessage();
        return;
    }
    if (! stillSetupOf (generation, "Group change to " + juce::String (group)))
        return;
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
        std::lock_guard<std::mutex> g (controllerMutex);
        if (! stillSetupOf (generation, what))
            return;
        if (! valid())
        {
            log ("tried to activate invalid group with id: " + juce::String (group));
            return;
        }
    }

    // The silence is not the user's level: the master level stays the
    // user's throughout, and whatever the user sets meanwhile (slider, knob,
    // MIDI, mute, dim) is what the end of the silence sends, however the
    // change ends.
    levelOwner.holdSilence();
    {
        std::unique_lock<std::mutex> g (controllerMutex);
        if (! stillSetupOf (generation, what) || ! valid())
        {
            // Nothing changed: the units go back to the level the user has.
            g.unlock();
            levelOwner.endSilence();
            return;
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
    }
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

void MainController::saveBeforeQuitBeside (std::function<void (const juce::String& reason)> then)
{
    const juce::String target (currentSetupPath);
    // Nothing the quit would write: a setup not read whole over its file,
    // one still ahead of its path (its file's own content).
    if (target.isEmpty() || saveAsRefused (target))
        return then ({});
    // Noted here, before the task thread's earlier work: an end while the
    // write still waits its turn leaves it unwritten too.
    auto note = std::make_shared<DataCopyJournal::Entry> (target.toStdString(), DataCopyJournal::Purpose::quitSave);
    const unsigned generation = setupGeneration.load();
    quitSaved = {};
    writeBeside (target, generation, [this, target, generation, then] (const BesideWrite& write) {
        if (! write.current)
        {
            // The setup opened meanwhile is its file's own: nothing is left to write.
            log ("\tNot writing at the quit a setup opened meanwhile: " + target);
            return then ({});
        }
        if (write.written)
        {
            quitSaved = { target, generation };
            return then ({});
        }
        const auto reason = setupNotSavedText (target, write.tooLarge, write.failure);
        log ("Setup not saved: " + reason);
        then (reason);
    }, std::move (note));
}

bool MainController::writeAtQuit (const std::function<void()>& held)
{
    const juce::String target (currentSetupPath);
    if (saveAsRefused (target))
        return true;
    juce::MemoryBlock bytes;
    std::uint64_t taken = 0;
    bool tooLarge = false;
    {
        std::lock_guard<std::mutex> g (controllerMutex);
        if (! SetupPaths::isRooted (target) || setup == nullptr)
        {
            log ("The setup could not be saved at the quit: " + target);
            return false;
        }
        if (! setupBytesLocked (bytes, tooLarge, taken))
        {
            log ("The setup could not be saved at the quit: " + setupNotSavedText (target, tooLarge, {}));
            return false;
        }
    }
    // Written by this quit's save, of this very setup, and not changed since:
    // the file holds it. Bytes written at another time may have been
    // replaced on the disk since (a file copied over it, then opened).
    const auto saved = std::exchange (quitSaved, {});
    if (saved.path == target && saved.generation == setupGeneration.load())
    {
        std::lock_guard<std::mutex> order (setupWriteOrder);
        if (lastWrittenPath == target && lastWrittenBytes == bytes)
        {
            log ("\tThe setup's file holds it already: " + target);
            return true;
        }
    }
    // Changed since the quit's save (a page put back what was not
    // confirmed, a unit found meanwhile): written once more.
    DiskFailure failure;
    if (! writeAside (target, bytes, taken, failure, held))
    {
        log ("The setup could not be saved at the quit: " + setupNotSavedText (target, false, failure));
        return false;
    }
    return true;
}

bool MainController::writeAside (const juce::String& target, const juce::MemoryBlock& bytes, std::uint64_t taken,
                                 DiskFailure& failure, const std::function<void()>& held)
{
    struct Write
    {
        std::mutex lock;
        std::condition_variable ended;
        bool done = false, written = false;
        DiskFailure failure;
    };
    auto write = std::make_shared<Write>();
    auto note = std::make_shared<DataCopyJournal::Entry> (target.toStdString(), DataCopyJournal::Purpose::quitSave);
    std::thread writer ([this, write, note, target, bytes, taken] {
        DiskFailure refused;
        const bool written = writeSetupBytes (target, bytes, taken, &refused);
        std::lock_guard<std::mutex> g (write->lock);
        write->written = written;
        write->failure = refused;
        write->done = true;
        write->ended.notify_all();
    });
    {
        std::unique_lock<std::mutex> g (write->lock);
        if (! write->ended.wait_for (g, std::chrono::milliseconds (kQuitWriteWaitMs), [&] { return write->done; }))
        {
            log ("The setup's disk did not answer within " + juce::String (kQuitWriteWaitMs / 1000)
                 + " s at the quit: ending without the setup written; the next start tells it: " + target);
            g.unlock();
            writer.detach();
            if (! held)
                std::_Exit (1);
            held();
            return false;
        }
    }
    writer.join();
    failure = write->failure;
    return write->written;
}

bool MainController::saveAtQuitNow (const juce::String& path)
{
    const juce::String target (path);
    if (target.isEmpty() || saveAsRefused (target))
        return false;
    juce::MemoryBlock bytes;
    std::uint64_t taken = 0;
    bool tooLarge = false;
    {
        std::lock_guard<std::mutex> g (controllerMutex);
        if (setup == nullptr || ! SetupPaths::isRooted (target) || ! setupBytesLocked (bytes, tooLarge, taken))
        {
            log ("Setup not saved: " + setupNotSavedText (target, tooLarge, {}));
            return false;
        }
    }
    DiskFailure failure;
    if (! writeAside (target, bytes, taken, failure, {}))
    {
        // No window is left to show it in.
        log ("Setup not saved: " + setupNotSavedText (target, false, failure));
        return false;
    }
    {
        std::lock_guard<std::mutex> g (controllerMutex);
        setupFile = SetupFile::there;
        setupFileSettled.notify_all();
    }
    becameItsFile (target);
    return true;
}

void MainController::becameItsFile (const juce::String& target)
{
    setCurrentSetupPath (target);
    writeLastUsedSetupFile();
    updateRecentSetupFilesList();
    setupLoaded = true;
    saveBlocked = false;
    log ("\tWriting completed: " + target);
}

bool MainController::prepareForQuit (bool save, std::function<void()> held)
{
    // The poll ends first: its next step (the adapter, the level re-send,
    // every unit) would otherwise go out between or after the standby frames,
    // and after the first of them nothing but standby may reach the units.
    stopControllerThread();

    bool saved = true;
    if (! save)
        log ("Quitting without saving the setup, as the user chose: " + currentSetupPath);
    else if (currentSetupPath.isNotEmpty())
    {
        // No window is left to show a failure in: it is logged, and the
        // program ends with an error code (the shell).
        saved = writeAtQuit (held);
    }
    quitSaved = {};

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
    return true;
}

void MainController::tellUser (const juce::String& title, const juce::String& message)
{
    log (title + ": " + message);
    if (services.alerts != nullptr)
        services.alerts->showMessage (title, message);
}

void MainController::tellRenamedGroups (const SetupOpen& open)
{
    const auto& renamed = open.renamedGroups;
    if (renamed.isEmpty())
        return;
    // The names come from the file: each shown on one line of a sane length,
    // and only the first few (the log has every one).
    constexpr int kShown = 10;
    juce::String list;
    for (int i = 0; i + 1 < renamed.size() && i < 2 * kShown; i += 2)
        list << "\n" << OutsideText::forLog (renamed[i], 60) << " -> " << renamed[i + 1];
    if (renamed.size() > 2 * kShown)
        list << "\n" << TRANS ("The log lists them all.");
    tellUser (TRANS ("Group presets renamed"),
              TRANS ("The setup file gave more than one group preset the same name. Each group preset keeps its "
                     "calibration in a folder of its name, so the later ones were renamed; the first keeps its "
                     "name. Save the setup to keep the new names.")
                  + "\n" + open.path + list);
}

// ======================================================================
// Setup files
// ======================================================================

void MainController::putInPlace (std::unique_ptr<RNXSetup> fresh)
{
    std::lock_guard<std::mutex> g (setupPointerMutex);
    retire (std::move (setup));
    setup = std::move (fresh);
}

void MainController::retire (std::unique_ptr<RNXSetup> old)
{
    const unsigned generation = ++setupGeneration;
    if (old != nullptr)
        retiredSetups.push_back ({ generation, std::move (old) });
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr || mm->isThisTheMessageThread())
    {
        *passedGeneration = generation;
        return;
    }
    // Any message-thread work that began before the swap has ended when this
    // message runs; what runs after it looks at the generation first.
    auto passed = passedGeneration;
    juce::MessageManager::callAsync ([passed, generation] {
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

bool MainController::ReadSetup (const juce::String& path)
{
    auto open = readSetupBeside (path);
    swapInSetup (open);
    sendLevelKeptAcrossSwap (open);
    return finishSetupOpen (open);
}

MainController::SetupOpen MainController::readSetupBeside (const juce::String& path)
{
    log ("ReadSetup START");
    SetupOpen open;
    open.path = path;

    const bool named = SetupPaths::isRooted (path);
    const juce::File file = named ? juce::File (path) : juce::File();
    if (! (named && file.exists()))
        return open;

    log ("\tOpening " + path);
    // Read in one go: the reader then parses from memory rather than asking
    // the disk for every line. Only a regular file is opened.
    juce::MemoryBlock content;
    if (const auto opened = SetupPaths::readRegularFile (file, content); opened.failed())
    {
        log ("\t" + opened.getErrorMessage());
        log ("\t### File opening FAILED! ###");
        log ("ReadSetup END");
        open.outcome = SetupOpen::Outcome::notOpened;
        return open;
    }
    log ("\tFile opening ok.");

    // Parsed beside the setup in use, which the poll step goes on with
    // meanwhile; the group goes to the units from the controller thread
    // (thousands of reports), so the caller never waits for it.
    auto fresh = makeDetachedSetup();
    juce::MemoryInputStream in (content, false);
    const bool read = fresh->read (&in, false);
    open.converted = read && fresh->layoutStyleFromRNX3toRNX4();
    // Where its converted copy goes is looked up here, beside the message
    // thread (a name taken in "Setup Files" is a look at the disk).
    if (open.converted && SetupPaths::isRooted (path))
        open.conversionTarget = conversionTargetOf (path).getFullPathName();
    open.renamedGroups = fresh->renamedGroups;

    const bool wasPolling = isThreadRunning();
    if (! holdPoll())
    {
        log ("\tThe setup was not opened: the network was busy.");
        log ("ReadSetup END");
        open.outcome = SetupOpen::Outcome::busy;
        return open;
    }
    open.held = true;
    pollEnabled = false;
    if (wasPolling)
        pause (200);
    // The adapter's identity is read again for the new setup (an exchange:
    // here, not in the swap).
    rereadAdapter();
    open.fresh = std::move (fresh);
    open.outcome = read ? SetupOpen::Outcome::read : SetupOpen::Outcome::notRead;
    if (! read)
    {
        log ("\t### File reading FAILED! ###");
        log ("ReadSetup END");
    }
    return open;
}

void MainController::swapInSetup (SetupOpen& open) { swapInSetup (open, open.path); }

void MainController::swapInSetup (SetupOpen& open, const juce::String& pathItWillHave, bool fileOnItsWay)
{
    if (open.fresh != nullptr)
    {
        // The controller thread is held: nobody else but the pages' task
        // thread, between two of its exchanges, wants the lock now.
        {
            std::lock_guard<std::mutex> g (controllerMutex);
            // In a turn of the level lock, whatever the kind of swap: a level
            // set meanwhile from another thread is stored in the old setup
            // before the swap or in the new one after it, never in one being
            // replaced. Only start-up takes the level a setup brings; every
            // other swap keeps the user's level (within the incoming setup's
            // limit) and stores it in that setup, so a save writes what plays.
            if (open.sendLevel && ! open.keepsLevel)
                levelOwner.swapInTurn ([this, &open] { putInPlace (std::move (open.fresh)); });
            else
            {
                auto* fresh = open.fresh.get();
                const bool read = open.outcome == SetupOpen::Outcome::read;
                open.keepsLevel = true;
                open.sendLevel = levelOwner.keepAcrossSwap (read ? fresh->Volume_Max_Limit.load() : 0.0f,
                                                            [this, fresh, &open] (float level) {
                                                                fresh->Volume = level;
                                                                putInPlace (std::move (open.fresh));
                                                            });
            }
            refreshCalibrationState();
            pathAhead = pathItWillHave;
            swappedAheadOfPath = true;
            setupFile = fileOnItsWay ? SetupFile::onItsWay : SetupFile::there;
        }
        if (open.outcome == SetupOpen::Outcome::read)
        {
            groupPushTotal = 0;
            groupPushDone = 0;
            groupPushPending = true;
        }
    }
    if (open.held)
    {
        pollEnabled = true;
        open.held = false;
        releasePoll();
    }
    if (open.outcome != SetupOpen::Outcome::busy)
        groupBroadcaster.sendChangeMessage();
}

void MainController::tellNetworkBusy (const juce::String& title, const juce::String& path)
{
    tellUser (title, TRANS ("The network did not finish its current step in time, so nothing was changed. Try again.")
                         + (path.isNotEmpty() ? "\n" + path : juce::String()));
}

bool MainController::finishSetupOpen (const SetupOpen& open) { return finishOpen (open, nullptr, nullptr); }

bool MainController::finishSetupOpen (const SetupOpen& open, const ConversionCopy& conversion,
                                      const juce::StringArray& notCarried)
{
    return finishOpen (open, &conversion, &notCarried);
}

juce::File MainController::conversionTargetOf (const juce::String& path) const
{
    // The converted copy goes to "Setup Files" under the same name, unless
    // a different file already has that name there.
    // By the name's bytes: "~a.kvo" is that name in "Setup Files".
    const juce::File file (path);
    const auto name = file.getFileName();
    auto target = FolderListing::childFile (setupFilesFolder, name);
    const int dot = name.lastIndexOfChar ('.');
    const auto base = dot >= 0 ? name.substring (0, dot) : name, extension = dot >= 0 ? name.substring (dot) : juce::String();
    for (int n = 2; target.exists() && target != file; ++n)
        target = FolderListing::childFile (setupFilesFolder, base + "(" + juce::String (n) + ")" + extension);
    return target;
}

MainController::ConversionCopy MainController::conversionCopyOf (const SetupOpen& open)
{
    ConversionCopy copy;
    if (open.outcome != SetupOpen::Outcome::read || ! open.converted || ! SetupPaths::isRooted (open.path))
        return copy;
    copy.target = open.conversionTarget.isNotEmpty() ? open.conversionTarget : conversionTargetOf (open.path).getFullPathName();
    const auto from = SetupPaths::dataFolderOf (open.path);
    const auto to = SetupPaths::dataFolderOf (copy.target);
    if (from == to || ! SetupPaths::isRooted (from) || ! SetupPaths::isRooted (to))
        return copy;
    copy.due = true;
    copy.from = juce::File (from);
    copy.to = juce::File (to);
    return copy;
}

bool MainController::finishOpen (const SetupOpen& open, const ConversionCopy* conversion,
                                 const juce::StringArray* notCarried)
{
    // The path before the flag: a job that sees the flag clear and this setup
    // sees its path.
    if (open.outcome == SetupOpen::Outcome::read)
        setCurrentSetupPath (open.path);
    swappedAheadOfPath = false;
    using Outcome = SetupOpen::Outcome;
    switch (open.outcome)
    {
        case Outcome::busy:
            // Nothing changed: the setup in use stays the loaded one.
            tellNetworkBusy (TRANS ("Setup file not opened"), open.path);
            return false;
        case Outcome::noFile:
        case Outcome::notOpened:
            setupLoaded = false;
            return false;
        case Outcome::notRead:
            // The half-read setup stays for the user to look at, but it never
            // replaces the file that was open nor the one it came from.
            setupLoaded = false;
            saveBlocked = true;
            unreadSetupPath = open.path;
            tellUser (TRANS ("Setup file not read"),
                      TRANS ("The setup file could not be read completely. It will not be saved over a setup "
                             "file; save it under a new name to keep it.")
                          + "\n" + open.path);
            return false;
        case Outcome::read:
            break;
    }

    saveBlocked = false;
    setCurrentSetupPath (open.path);
    tellRenamedGroups (open);
    if (open.converted)
    {
        log ("\tConverting RNXv3 setup file for RNXv4.");
        if (conversion == nullptr)
            WriteSetup (conversionTargetOf (open.path).getFullPathName(), true);
        else
        {
            // Its data folder was copied beside, and is on the disk: the
            // file that names it comes after, written beside too (a network
            // mount can stall), unless the quit ends the task thread.
            if (notCarried != nullptr && ! notCarried->isEmpty())
                tellDataNotCopied (conversion->from.getFullPathName(), *notCarried);
            if (DataCopier::current().quitting())
                WriteSetup (conversion->target, false);
            else
                saveBeside (conversion->target, setupGeneration.load(), {}, false);
        }
    }
    log ("\tSetup File reading ok.");
    log ("ReadSetup END");
    setCurrentSetupPath (open.path);
    writeLastUsedSetupFile();
    updateRecentSetupFilesList();
    setupLoaded = true;
    return true;
}

bool MainController::WriteSetup (const juce::String& path, bool duplicateData, juce::String* notSaved)
{
    if (path.isEmpty())
        return false;
    log ("WriteSetup START");

    // Written under the path as given, byte for byte: it is the file the
    // setup was opened from or the one the user chose (a typed name was
    // checked, and refused with its reason, while the chooser was open). A
    // name another system wrote ("song .kvo", "song\t.kvo") is that file's;
    // the same name trimmed is another file, perhaps another setup. A copy:
    // the caller's text may be the current path itself, which this changes.
    const juce::String target (path);
    if (saveAsRefused (target))
    {
        log ("WriteSetup END");
        return false;
    }

    if (duplicateData && SetupPaths::isRooted (currentSetupPath))
    {
        const auto from = SetupPaths::dataFolderOf (currentSetupPath);
        const auto to = SetupPaths::dataFolderOf (target);
        log ("\tDuplicating data folder: " + from + " to " + to);
        if (from != to)
            doublicateFolder (from, to);
    }

    log ("\tOpening file for writing: " + target);

    bool written, tooLarge = false;
    DiskFailure failure;
    {
        // The poll step may add units to the setup meanwhile.
        std::lock_guard<std::mutex> g (controllerMutex);
        written = writeSetupFileLocked (target, tooLarge, &failure);
    }
    if (! written)
    {
        log ("WriteSetup END");
        if (notSaved != nullptr)
        {
            *notSaved = setupNotSavedText (target, tooLarge, failure);
            log ("Setup not saved: " + *notSaved);
        }
        else
            tellSetupNotSaved (target, tooLarge, failure);
        return false;
    }

    // Only a file that was written becomes the setup's: after a failed Save
    // As the setup still belongs to the file it came from.
    becameItsFile (target);
    log ("WriteSetup END");
    return true;
}

bool MainController::saveAsRefused (const juce::String& target)
{
    if (saveBlocked && (target == currentSetupPath || target == unreadSetupPath))
    {
        log ("\tNot writing a setup that could not be read completely over " + target);
        return true;
    }
    if (swappedAheadOfPath)
    {
        // Between the swap and its follow-up the path is still the previous
        // file's: the setup in use is another one (a new setup, or the file
        // on its way), and would replace that file; under another name it
        // would take the previous file's data folder (and an import stores
        // its own file meanwhile).
        log ("\tNot writing a setup opened or made meanwhile: " + target);
        // A Save of the current file is simply not needed (the setup on its
        // way is its file's own content); one under another name is told.
        if (target != currentSetupPath)
            tellUser (TRANS ("Setup not saved"),
                      TRANS ("A setup is being opened. Save it again when it has been opened.") + "\n" + target);
        return true;
    }
    return false;
}

bool MainController::finishSaveAs (const juce::String& target, const juce::String& from, unsigned generation,
                                   const DataFolderCopy::Outcome& copy, bool atQuit)
{
    if (copy.cancelled)
    {
        // Nothing of the copy stayed: the setup keeps its file.
        log ("\tSave As cancelled while the data folder was copied: " + target);
        return false;
    }
    if (setupGeneration.load() != generation)
    {
        // The folder copied was the previous setup's: the one in place now
        // is not written beside it.
        log ("\tNot writing a setup opened while the data folder was copied: " + target);
        tellUser (TRANS ("Setup not saved"),
                  TRANS ("Another setup was opened while the data folder was being copied. Save it again.") + "\n"
                      + target);
        return false;
    }
    // A copy that is not whole is told, also one that named nothing.
    if (! copy.all)
        tellDataNotCopied (from, copy.notCarried.isEmpty() ? juce::StringArray ("*") : copy.notCarried, copy.reason);
    // The copy ended with its folders synced: the file that names them comes after.
    return atQuit ? saveAtQuitNow (target) : WriteSetup (target, false);
}

void MainController::finishSaveAsBeside (const juce::String& target, const juce::String& from, unsigned generation,
                                         const DataFolderCopy::Outcome& copy, std::function<void (bool written)> then)
{
    if (copy.cancelled || setupGeneration.load() != generation)
    {
        // Told and logged as finishSaveAs tells them; nothing is written.
        finishSaveAs (target, from, generation, copy);
        if (then)
            then (false);
        return;
    }
    if (! copy.all)
        tellDataNotCopied (from, copy.notCarried.isEmpty() ? juce::StringArray ("*") : copy.notCarried, copy.reason);
    saveBeside (target, generation, std::move (then));
}

bool MainController::setupBytesLocked (juce::MemoryBlock& bytes, bool& tooLarge, std::uint64_t& taken)
{
    tooLarge = false;
    taken = ++setupBytesTaken;
    if (setup == nullptr)
        return false;
    juce::MemoryOutputStream out (bytes, false);
    setup->write (&out);
    out.flush();
    // The reader's bound holds for the writer: a file the program would
    // refuse to open is not written, and the last one stays.
    tooLarge = out.getDataSize() > (size_t) SetupPaths::kMaxSetupBytes;
    return ! tooLarge;
}

bool MainController::writeSetupBytes (const juce::String& target, const juce::MemoryBlock& bytes, std::uint64_t taken,
                                      DiskFailure* failure)
{
    DataFolderCopy::disk().touching (target.toStdString());
    std::lock_guard<std::mutex> order (setupWriteOrder);
    if (auto last = setupBytesWritten.find (target); last != setupBytesWritten.end() && last->second > taken)
    {
        // A later state of the setup is in the file already.
        log ("\tNot writing an older state of the setup over a later one: " + target);
        return true;
    }
    const auto refused = [&] (int error, const juce::String& path) {
        log ("\tFailed to open file for writing: " + target);
        if (failure != nullptr)
            *failure = { error, path.toStdString() };
        return false;
    };
    if (! SetupPaths::isRooted (target))
        return refused (0, target);
    if (! juce::File (target).getParentDirectory().isDirectory())
        return refused (ENOENT, juce::File (target).getParentDirectory().getFullPathName());
    if (juce::File (target).isDirectory())
        return refused (EISDIR, target);
    const bool written = AtomicFile::write (
        juce::File (target), [&bytes] (juce::OutputStream& out) { return out.write (bytes.getData(), bytes.getSize()); },
        0644, AtomicFile::Links::follow, failure);
    if (! written)
        log ("\tCatch error in open file for writing: " + target);
    else
    {
        setupBytesWritten[target] = taken;
        lastWrittenPath = target;
        lastWrittenBytes = bytes;
    }
    return written;
}

bool MainController::writeSetupFileLocked (const juce::String& target, bool& tooLarge, DiskFailure* failure)
{
    tooLarge = false;
    if (setup == nullptr || ! SetupPaths::isRooted (target))
    {
        log ("\tFailed to open file for writing: " + target);
        if (failure != nullptr)
            *failure = { 0, target.toStdString() };
        return false;
    }
    juce::MemoryBlock bytes;
    std::uint64_t taken = 0;
    if (! setupBytesLocked (bytes, tooLarge, taken))
    {
        log ("\tNot writing a setup of more than " + juce::String (SetupPaths::kMaxSetupBytes)
             + " bytes, which could not be opened again: " + target);
        return false;
    }
    if (! writeSetupBytes (target, bytes, taken, failure))
        return false;
    // The setup in place has its file now (a Save after an import whose
    // write failed included).
    setupFile = SetupFile::there;
    setupFileSettled.notify_all();
    return true;
}

void MainController::saveBeside (const juce::String& path, unsigned generation, std::function<void (bool written)> then,
                                 bool becomesItsFile)
{
    const juce::String target (path);
    if (target.isEmpty() || saveAsRefused (target))
    {
        if (then)
            then (false);
        return;
    }
    writeBeside (target, generation, [this, target, then, becomesItsFile] (const BesideWrite& write) {
        if (! write.current)
            tellUser (TRANS ("Setup not saved"),
                      TRANS ("Another setup was opened before this setup was written. Save it again.") + "\n" + target);
        else if (! write.written)
            tellSetupNotSaved (target, write.tooLarge, write.failure);
        else if (! becomesItsFile)
        {
            recentSetupFiles.put (target);
            updateRecentSetupFilesList();
            log ("\tWriting completed: " + target);
        }
        else
        {
            // Only a file that was written becomes the setup's.
            becameItsFile (target);
        }
        if (then)
            then (write.written);
    });
}

void MainController::writeBeside (const juce::String& target, unsigned generation,
                                  std::function<void (const BesideWrite&)> then, std::shared_ptr<void> note)
{
    auto write = std::make_shared<BesideWrite>();
    auto* controller = this;
    const unsigned made = instance;
    ControllerTasks::shared().post (
        [controller, write, target, generation, note]() mutable {
            juce::MemoryBlock bytes;
            std::uint64_t taken = 0;
            {
                std::lock_guard<std::mutex> g (controller->controllerMutex);
                // A setup opened meanwhile is not this one: it is not written
                // under the path asked for this one.
                write->current = controller->setupGeneration.load() == generation && ! controller->swappedAheadOfPath;
                if (! write->current)
                {
                    log ("\tNot writing a setup opened while its save waited: " + target);
                    note.reset();
                    return;
                }
                if (! controller->setupBytesLocked (bytes, write->tooLarge, taken))
                {
                    log ("\tNot writing a setup of more than " + juce::String (SetupPaths::kMaxSetupBytes)
                                     + " bytes, which could not be opened again: " + target);
                    note.reset();
                    return;
                }
            }
            log ("\tWriting the setup beside: " + target);
            write->written = controller->writeSetupBytes (target, bytes, taken, &write->failure);
            // Its end is past: the note goes.
            note.reset();
            if (! write->written)
                return;
            std::lock_guard<std::mutex> g (controller->controllerMutex);
            if (controller->setupGeneration.load() == generation)
            {
                controller->setupFile = SetupFile::there;
                controller->setupFileSettled.notify_all();
            }
        },
        [controller, made, write, then] {
            if (myController != controller || controller->instance != made)
                return;
            then (*write);
        });
}

void MainController::tellSetupNotSaved (const juce::String& path, bool tooLarge, const DiskFailure& failure)
{
    tellUser (TRANS ("Setup not saved"), setupNotSavedText (path, tooLarge, failure));
}

juce::String MainController::setupNotSavedText (const juce::String& path, bool tooLarge, const DiskFailure& failure)
{
    if (tooLarge)
        return TRANS ("The setup is larger than a setup file may be and could not be opened again, so it was "
                      "not saved; the file saved last is kept. Remove group presets or shorten their "
                      "descriptions to save it.")
             + "\n" + path;
    if (failure.known())
        // What the disk said, with the path it said it of.
        return TRANS ("The setup could not be saved.") + "\n" + failure.text();
    return TRANS ("The setup could not be saved. Check that the folder exists and that the disk has room.") + "\n"
         + path;
}

void MainController::LoadPrevious (bool takeStoredLevel)
{
    auto open = loadPreviousBeside (lastUsedSetupPath(), takeStoredLevel);
    swapInSetup (open);
    afterLoadPrevious (open);
    finishLoadPrevious (open);
}

void MainController::loadPreviousAtStart (SetupOpen& read)
{
    auto open = std::make_shared<SetupOpen> (std::move (read));
    swapInSetup (*open);
    afterLoadPrevious (*open);
    if (! conversionCopyOf (*open).due)
    {
        finishLoadPrevious (*open);
        return;
    }
    // Its data folder may hold thousands of files: copied beside once the
    // window is up (SetupOpening::convertAtStart). Until then the setup is
    // the user's, ahead of its path: no save writes it anywhere.
    openAtStart = open;
    setupLoaded = ! setup->groups.empty();
}

juce::String MainController::lastUsedSetupPath() const { return services.settings.get (kLastUsedSetting); }

MainController::SetupOpen MainController::loadPreviousBeside (const juce::String& path, bool takeStoredLevel)
{
    // Reading the setup again (leaving a page with Cancel) drops what was
    // changed on the page; the level the user has set is not one of those.
    // It is taken at the swap, not here: a level set during the read is kept.
    statusPollEnabled = true;
    if (! holdPoll())
    {
        SetupOpen busy;
        busy.path = path;
        busy.outcome = SetupOpen::Outcome::busy;
        return busy;
    }
    {
        // Nothing else uses the address table meanwhile.
        std::lock_guard<std::mutex> g (controllerMutex);
        networkReset (false);
    }
    releasePoll();

    log ("Get last used setup...");
    SetupOpen open;
    if (path.isEmpty())
        log ("No last used setup file.");
    else
        open = readSetupBeside (path);

    if (open.outcome == SetupOpen::Outcome::read && takeStoredLevel)
    {
        // Set in the setup before it is swapped in, so no view shows another.
        const float level = LevelOwner::limited (open.fresh->Volume.load(), open.fresh->Volume_Max_Limit.load());
        open.sendLevel = true;
        open.level = level;
        open.fresh->Volume = level;
    }
    else if (open.fresh != nullptr)
    {
        // The level in effect at the swap, within the setup's limit when it
        // was read (a setup read in part keeps it as it is), so every view
        // and the next save show what the units play.
        open.keepsLevel = true;
    }
    else if (open.outcome != SetupOpen::Outcome::busy)
    {
        std::lock_guard<std::mutex> g (controllerMutex);
        if (setup != nullptr)
            levelOwner.keepAcrossSwap (0.0f, [this] (float level) { setup->Volume = level; });
    }
    return open;
}

void MainController::sendLevelKeptAcrossSwap (const SetupOpen& open)
{
    if (open.sendLevel && open.keepsLevel)
        levelOwner.giveBack();   // the level in effect now: one set since the swap stays
}

void MainController::afterLoadPrevious (const SetupOpen& open)
{
    if (open.outcome != SetupOpen::Outcome::read)
        return;
    if (open.keepsLevel)
        sendLevelKeptAcrossSwap (open);
    else if (open.sendLevel)
        levelOwner.takeSetupsLevel (open.level);
    levelOwner.echo();
}

bool MainController::finishLoadPrevious (const SetupOpen& open, const ConversionCopy* conversion,
                                         const juce::StringArray* notCarried)
{
    if (open.outcome == SetupOpen::Outcome::busy)
        return finishSetupOpen (open);
    setCurrentSetupPath (open.path);
    swappedAheadOfPath = false;
    if (open.path.isEmpty() || ! finishOpen (open, conversion, notCarried))
    {
        // A last used setup that is gone or refused (larger than a setup file
        // may be, not a regular file) is told, as File > Open tells it: the
        // user would otherwise find a new setup in its place.
        using Outcome = SetupOpen::Outcome;
        if (open.path.isNotEmpty() && (open.outcome == Outcome::noFile || open.outcome == Outcome::notOpened))
            tellUser (TRANS ("Setup file not opened"), TRANS ("The setup file could not be opened.") + "\n" + open.path);
        setupLoaded = false;
        return false;
    }
    setupLoaded = ! setup->groups.empty();
    return setupLoaded;
}

void MainController::CreateNewSetup (bool)
{
    const bool made = prepareNewSetupBeside();
    if (made)
    {
        swapInNewSetup();
        afterNewSetup();
    }
    finishNewSetup (made);
}

void MainController::afterNewSetup() { setBypassBM (false); }

void MainController::finishNewSetup (bool made)
{
    if (made)
        setCurrentSetupPath ({});
    swappedAheadOfPath = false;
    if (! made)
    {
        tellNetworkBusy (TRANS ("New"), {});
        return;
    }
    setupLoaded = false;
    saveBlocked = false;
}

bool MainController::resetToNewSetup()
{
    if (! prepareNewSetupBeside())
        return false;
    swapInNewSetup();
    return true;
}

bool MainController::prepareNewSetupBeside()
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
    // The new setup starts silent: -130 dB becomes the user's level.
    levelOwner.sendUsersLevel (-130.0f);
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
        pathAhead = {};
        swappedAheadOfPath = true;
        setupFile = SetupFile::there;
        refreshCalibrationState();
    }

    pollEnabled = true;
    releasePoll();
}

juce::String MainController::setupPathLocked() const
{
    return swappedAheadOfPath ? pathAhead : currentSetupPathSnapshot();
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

juce::String MainController::getSetupName() const
{
    const int slash = currentSetupPath.lastIndexOfChar ('/');
    return currentSetupPath.substring (slash + 1);
}

void MainController::writeLastUsedSetupFile()
{
    services.settings.set (kLastUsedSetting, currentSetupPath);
}

void MainController::updateRecentSetupFilesList()
{
    if (currentSetupPath.isEmpty())
        return;
    recentSetupFiles.put (currentSetupPath);
    recentSetupFiles.write (recentListFile());
}

void MainController::getDataFolder (juce::String& path)
{
    path = SetupPaths::dataFolderOf (path);
}

void MainController::doublicateFolder (const juce::String& from, const juce::String& to)
{
    if (! SetupPaths::isRooted (from) || ! SetupPaths::isRooted (to))
        return;
    juce::StringArray notCarried;
    juce::String reason;
    if (SetupPaths::duplicateFolder (juce::File (from), juce::File (to), &notCarried, &reason))
        return;
    tellDataNotCopied (from, notCarried.isEmpty() ? juce::StringArray ("*") : notCarried, reason);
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

void MainController::tellDataNotCopied (const juce::String& from, const juce::StringArray& notCarried,
                                        const juce::String& reason)
{
    // The save goes on with what could be carried; the user learns which
    // files the new setup lacks (they are still in the old data folder).
    constexpr int kShown = 10;
    juce::StringArray shown;
    for (int i = 0; i < juce::jmin (kShown, notCarried.size()); ++i)
        shown.add (OutsideText::forLog (notCarried[i], 120));
    if (notCarried.size() > kShown)
        shown.add (TRANS ("... and %d more").replace ("%d", juce::String (notCarried.size() - kShown)));
    const auto title = TRANS ("Data not copied");
    const auto message = TRANS ("Some files of the setup's data folder could not be copied into the new data "
                                "folder; they are still in the old one:")
                         + "\n" + from + "\n" + shown.joinIntoString ("\n")
                         + (reason.isEmpty() ? juce::String() : "\n" + reason);
    log (title + ": " + message);
    if (services.alerts != nullptr)
        services.alerts->showWarning (title, message);
}

bool MainController::CompressSetup (const juce::String& target, juce::String* reason)
{
    return CompressSetupFile (currentSetupPathSnapshot(), target, reason);
}

bool MainController::CompressSetupFile (const juce::String& setupPath, const juce::String& target, juce::String* reason)
{
    auto fail = [reason] (const juce::String& why) {
        if (reason != nullptr)
            *reason = why;
        return false;
    };
    log ("Compressing setup file...");
    const bool named = SetupPaths::isRooted (setupPath);
    if (! named || ! juce::File (setupPath).existsAsFile())
    {
        log ("\tCould not find setup file (.kvo) for zipping! - " + setupPath);
        return fail (TRANS ("The setup has not been saved to a file yet. Save it first."));
    }
    const juce::File setupToZip (setupPath);

    juce::File archive;
    if (target == "Desktop")
    {
        // Many homes have no desktop folder: it is made, as a file manager would.
        const auto desktop = services.folders.desktop();
        if (! desktop.isDirectory() && ! desktop.createDirectory().wasOk())
        {
            log ("\tCould not create the desktop folder - " + desktop.getFullPathName());
            return fail (TRANS ("The desktop folder could not be created:") + "\n" + desktop.getFullPathName());
        }
        archive = FolderListing::childFile (desktop, setupToZip.getFileNameWithoutExtension() + ".zip");
    }
    else if (target == "SetupDir")
        archive = setupFilesFolder.getChildFile ("setup.zip");
    else
        return fail ({});

    DiskFailure failure;
    if (! SetupArchive::write (setupToZip, services.folders.logFile(), archive, &failure))
        return fail (failure.known() ? TRANS ("The archive could not be written.") + "\n" + failure.text()
                                     : TRANS ("The archive could not be written:") + "\n" + archive.getFullPathName());
    return true;
}

juce::String MainController::copyTemplateBeside()
{
    log ("Importingting a templete setup");
    const juce::File templateFile = services.folders.templateFile();
    if (! templateFile.existsAsFile())
    {
        log ("File doesn't exists.");
        return {};
    }
    juce::String from = templateFile.getFullPathName();
    juce::String to = setupFilesPath + "/" + "SetupFromTemplate.kvo";
    const auto oldData = SetupPaths::dataFolderOf (from);
    const auto newData = SetupPaths::dataFolderOf (to);
    log ("\tDuplicating data folder: " + oldData + " to " + newData);
    if (oldData != newData)
        doublicateFolder (oldData, newData);
    const juce::File target (to);
    if (target.isDirectory() || ! AtomicFile::copy (juce::File (from), target, AtomicFile::Links::replace))
        log ("\tFailed to copy file copyFile().");
    return to;
}

MainController::ImportResult MainController::importPreviousSetup (const juce::String& path)
{
    if (! confirmImport (path, importTargetExists (path)))
        return ImportResult::declined;
    auto open = readSetupBeside (path);
    SetupImport import;
    if (! swapInImport (open, import))
        return import.result;
    storeImportBeside (import);
    return finishImport (import);
}

bool MainController::importTargetExists (const juce::String& path) const
{
    const auto target = importTargetOf (path);
    return target != juce::File() && target.exists();
}

bool MainController::confirmImport (const juce::String& path, bool targetExists)
{
    log ("Importing a setup file of the previous version: " + path);
    const auto target = importTargetOf (path);
    const bool onItsWay = std::find (importTargetsOnTheirWay.begin(), importTargetsOnTheirWay.end(),
                                     target.getFullPathName())
                          != importTargetsOnTheirWay.end();
    if (target == juce::File() || ! (targetExists || onItsWay))
        return true;
    if (services.alerts != nullptr
        && services.alerts->askYesNo (TRANS ("Import RNX3 Setup"),
                                      TRANS ("A setup of this name exists already. Do you want to replace it?") + "\n"
                                          + target.getFullPathName()))
        return true;
    // Nobody to ask: never replaced unasked.
    log ("\tImport declined: a setup of that name exists.");
    return false;
}

juce::File MainController::importTargetOf (const juce::String& path) const
{
    // By the name's bytes: an older setup "~a.kvo" is stored as "~a.kvo" in
    // "Setup Files", never read as a path. No file for a path without a name.
    return SetupPaths::isRooted (path) ? FolderListing::childFile (setupFilesFolder, juce::File (path).getFileName())
                                       : juce::File();
}

bool MainController::swapInImport (SetupOpen& open, SetupImport& import)
{
    // Read beside the current setup: a file that cannot be read completely
    // never takes its place (nor is saved over anything at shutdown).
    using Outcome = SetupOpen::Outcome;
    if (open.outcome != Outcome::read)
        open.fresh.reset();
    // The imported setup is stored in "Setup Files" under the file's name:
    // that is the path it has from the swap on (a job beside that takes the
    // path with the units never pairs them with the file open before), and
    // its file there is on its way until it is written beside.
    import.from = open.path;
    import.target = importTargetOf (open.path).getFullPathName();
    swapInSetup (open, import.target, open.outcome == Outcome::read);
    sendLevelKeptAcrossSwap (open);
    import.generation = setupGeneration.load();
    if (open.outcome == Outcome::busy)
    {
        tellNetworkBusy (TRANS ("Import RNX3 Setup"), open.path);
        import.result = ImportResult::busy;
        return false;
    }
    if (open.outcome != Outcome::read)
    {
        log ("\t### Import reading FAILED! ###");
        setupLoaded = false;
        import.result = ImportResult::notRead;
        return false;
    }
    saveBlocked = false;
    tellRenamedGroups (open);
    return true;
}

void MainController::storeImportBeside (SetupImport& import)
{
    using Stored = SetupImport::Stored;
    const auto replaced = [this, &import] {
        if (setupGeneration.load() == import.generation)
            return false;
        // Another setup came in: its own follow-up names its file.
        log ("\tThe imported setup was replaced before it was stored: " + import.target);
        import.stored = Stored::dropped;
        return true;
    };
    {
        std::lock_guard<std::mutex> g (controllerMutex);
        if (replaced())
            return;
    }

    // The imported file's own data goes with it; then the setup file, so a
    // setup file that is there has its data beside it.
    const auto from = SetupPaths::dataFolderOf (import.from);
    const auto to = SetupPaths::dataFolderOf (import.target);
    if (from != to && juce::File (from).isDirectory())
    {
        log ("\tCopying the imported setup's data folder: " + from + " to " + to);
        doublicateFolder (from, to);
    }

    log ("\tWriting the imported setup: " + import.target);
    // The poll step may add units to the setup meanwhile; a job that packs
    // the file waits for this hold's end (waitForSetupFileLocked).
    std::lock_guard<std::mutex> g (controllerMutex);
    if (replaced())
        return;
    bool tooLarge = false;
    const bool written = writeSetupFileLocked (import.target, tooLarge, &import.failure);
    import.stored = written ? Stored::written : tooLarge ? Stored::tooLarge : Stored::failed;
    if (! written)
    {
        // The file at its path is another setup's, or none, until a Save.
        setupFile = SetupFile::notWritten;
        setupFileSettled.notify_all();
    }
}

bool MainController::waitForSetupFileLocked (std::unique_lock<std::mutex>& lock, const std::function<bool()>& stop)
{
    if (setupFile == SetupFile::onItsWay)
        log ("\tWaiting for the imported setup's file to be written");
    // Woken by the write's end; the short slices look at `stop` (a Cancel).
    while (setupFile == SetupFile::onItsWay)
    {
        if (stop && stop())
            return false;
        setupFileSettled.wait_for (lock, std::chrono::milliseconds (50));
    }
    return setupFile == SetupFile::there;
}

MainController::ImportResult MainController::finishImport (SetupImport& import)
{
    using Stored = SetupImport::Stored;
    if (import.stored == Stored::dropped)
        return ImportResult::notSaved;
    // The path before the flag, as an open's follow-up sets them: a job that
    // sees the flag clear and this setup sees its path. The path is the
    // target's also when the write failed: the user agreed to store it there.
    setCurrentSetupPath (import.target);
    swappedAheadOfPath = false;
    writeLastUsedSetupFile();
    updateRecentSetupFilesList();
    setupLoaded = true;
    const bool written = import.stored == Stored::written;
    if (written)
        log ("\tWriting completed.");
    else
        tellSetupNotSaved (import.target, import.stored == Stored::tooLarge, import.failure);
    groupBroadcaster.sendChangeMessage();
    return written ? ImportResult::imported : ImportResult::notSaved;
}
