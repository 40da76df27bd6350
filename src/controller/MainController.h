#pragma once

#include "ConversionCopy.h"
#include "CopyClearing.h"
#include "Folders.h"
#include "LevelOwner.h"
#include "LevelState.h"
#include "LevelTarget.h"
#include "MidiEcho.h"
#include "RNXSetup.h"
#include "SetupImport.h"
#include "SetupOpen.h"
#include "StartRead.h"
#include "network/Adapter.h"
#include "network/vrkVNetEngine.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class Alerts;
class ControllerHooks;
class HidBackend;
class HttpClient;
class SecondaryWindows;
class SetupFileOwner;
class SettingsStore;

// The application's one controller (held in myController): it owns the frame
// engine, the adapter object and the current setup; its thread keeps the
// network alive every 100 ms (adapter probe and polls, discovery, unit polls,
// change processing, knob and adapter events); it applies the bypasses, group
// changes and standby. The setup's file (its opens, saves, path and recent
// list) is SetupFileOwner's (files()).
// The user's master level, mute and dim, and the holds over them, are the
// level's owner's (level(): LevelOwner), which every source asks. The
// calibration's data and files and the cloud client stand beside it
// (myCalibration, myCloud); it reaches them only through ControllerHooks.
//
// Threads and locks:
// - controllerMutex serialises the poll step, group changes, the locked parts
//   of mute and dim, setup saving and copies of the device list. Lock order:
//   controllerMutex, the level's lock (LevelOwner), vnetMutex, usbMutex.
// - Level sends take the level's lock only, so a level change waits for at
//   most one exchange on the bus, never for a whole poll step.
// - Replacing the setup (ReadSetup, LoadPrevious, CreateNewSetup, the
//   import) first holds the controller thread between two steps (it is never
//   killed); that wait has a bound (Timing::pollHoldMs): a step that does not
//   end in time leaves the setup as it was and the user told.
// - The `setup` pointer is swapped only on the message thread (views there
//   read it without the lock), under controllerMutex while the controller
//   thread is held, so the swap waits for no exchange.
class MainController : public juce::Thread, public juce::ChangeListener, private LevelTarget
{
public:
    // The edges of the controller. hid, settings and http must outlive it; the
    // others may be null (no alerts shown, no MIDI, no secondary windows).
    struct Services
    {
        HidBackend& hid;
        SettingsStore& settings;
        HttpClient& http;
        Folders folders;
        Alerts* alerts = nullptr;
        MidiEcho* midi = nullptr;
        SecondaryWindows* windows = nullptr;
    };

    // Tests shorten the clock; the product keeps these values.
    struct Timing
    {
        int cycleMs = 100;          // sleep between two poll steps
        int linkReopenMs = 500;     // the adapter link's reopen interval
        double pauseScale = 1.0;    // the fixed pauses of the level, group, standby and setup operations
        // The longest a setup swap waits for the poll step in progress to end.
        int pollHoldMs = 10000;
    };

    explicit MainController (Services services);
    MainController (Services services, Timing timing);
    ~MainController() override;
    static unsigned nextInstance();

    // The setup's file: its opens, saves, path and recent list.
    SetupFileOwner& files() { return *fileOwner; }
    const SetupFileOwner& files() const { return *fileOwner; }

    // What the controller asks of the calibration and the cloud beside it;
    // registered before initialize (null: none). The hooks outlive the
    // controller's threads.
    void setHooks (ControllerHooks* h) { hooks = h; }
    ControllerHooks* getHooks() const { return hooks; }

    // ---- start-up ----
    // The three parts below in turn, on the calling thread.
    void initialize (const juce::String& version);
    // The start in three parts, so the message thread never waits for the
    // user's folders (a network mount that stops answering): what needs no
    // user folder (message thread), then the look at "Setup Files" and the
    // last setup's data folder and the read of that setup (beside it, on a
    // thread of the caller's), then the swap and the rest (message thread).
    using StartRead = ::StartRead;
    std::shared_ptr<StartRead> beginStart (const juce::String& version);
    void endStart (StartRead& read);
    // Waits until the start-up's network work (user identity, microphone file)
    // has ended; it runs beside the message thread so start-up never waits on the cloud.
    void waitForStartupWork();
    // Waits until the start's clearing of what a stopped data folder copy
    // left (DataCopyJournal::recover, beside the message thread) has ended.
    void waitForCopyClearing();
    // The quit's: that clearing is cut short and not waited for (see
    // CopyClearing); what it has not cleared and told stays for the next start.
    void endCopyClearing();

    // ---- the thread and the poll step ----
    void run() override;
    void OnRaceTimer();
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    // Asks the thread to stop and waits until it has ended.
    void stopControllerThread();
    void startControllerThread();
    // Holds the thread between two steps (its step in progress is asked to
    // end early) for at most Timing::pollHoldMs; false, and nothing held,
    // when the step did not end in time. Holds may nest; each successful one
    // is ended by releasePoll.
    bool holdPoll();
    void releasePoll();

    // ---- the level, bypasses, group, standby ----
    // The user's level, mute and dim, the holds over them and every source's door.
    LevelOwner& level() { return levelOwner; }
    // With a generation (read where the user acted), the bypasses and the
    // group change act only on that setup: across a swap they are dropped
    // (a log line) and the level is left as the user has it.
    // The bass-management bypass goes through the level's owner
    // (LevelOwner::setBypass, toggleBypass: the knob's long press, the
    // menu's key and MIDI's momentary press turn over the bypass in effect at
    // their turn); nobody may hold controllerMutex when asking for it. With
    // an origin (bypassOrigin, read where the user acted) it lands in the
    // group active at its turn in that setup, or is refused once another
    // setup came in (told, the views shown the bypass in effect).
    void setBypassBM (bool bypass, std::optional<BypassOrigin> origin = {});
    void toggleBypassBM (std::optional<BypassOrigin> origin = {});
    // Gives the knob of the setup in place (controllerMutex held, as the knob
    // is handed over) its press sink: each press joins the task thread's
    // queue as the reader counts it, in the order made, and acts on the group
    // active at its turn; a long press made for this setup is refused (told)
    // once another came in. The sink is taken back when the setup is retired.
    void connectKnob (vrkPowerMateUSB& knob);
    // The setup in place, as a request made now is for (none without a
    // setup). Never waits for the controller's lock.
    std::optional<BypassOrigin> bypassOrigin() const;
    // The setup in place's active group (0 without a setup), as groupCount.
    int activeGroupNumber() const;
    // The setup in place's number of groups (0 without a setup), read as
    // bypassOrigin reads its group: never waits for the controller's lock.
    int groupCount() const;
    // A bypass asked for by a press (the tray, the key, MIDI, the knob's long
    // press): carried out on the program's task thread for `origin`, in the
    // order of the presses and group changes queued there, its pauses and
    // its turn beside the message thread. No `bypass`: the bypass in effect
    // at its turn is turned over. `onlyWithBassManagement`: nothing when the
    // origin's units need no bass management (read there under the lock).
    // `then` runs on the message thread.
    void bypassBeside (std::optional<bool> bypass, std::optional<BypassOrigin> origin, bool onlyWithBassManagement,
                       std::function<void()> then = {});
    // A level preset's press (1 or 2; the keys): on the task thread after
    // what was queued before it (a preset's store, a group change), the
    // preset of the group active at its turn read under the controller's
    // lock and set through the level's owner; refused and told once another
    // setup than `generation`'s came in. `then` runs on the message thread.
    void presetBeside (int which, unsigned generation, std::function<void()> then = {});
    // False once another setup than `generation`'s came in, the user told
    // that `what` (a press made on the setup that went) was not carried out.
    bool pressStillForSetup (unsigned generation, const juce::String& what);
    // The active group's stored mute, dim and bass-management bypass applied
    // where they differ from the states in effect (`always`: each applied
    // again as it is stored), beside the message thread: after a page's
    // change of the group's stored states (a group change applies its
    // group's own in its turn). Read under the
    // lock with the states in effect, each applied only over the state read,
    // so one any source sets after the read stands; one a source is setting
    // (published, not yet stored in the group) is left to that source.
    // Nobody may hold the controller's lock when calling it.
    void applyGroupStates (bool always, std::optional<unsigned> generation = {});
    void setBypassEQ (bool bypass, std::optional<unsigned> generation = {});
    // Switches to `group` under a silence and puts its stored mute, dim and
    // bypass in effect in the same turn (read with the switch, applied before
    // the silence ends): a press queued after it acts on that group's states.
    void changeGroup (int group, bool notify, std::optional<unsigned> generation = {});
    // A group change asked for on the message thread (a key, the remote):
    // it sends every unit's settings, so it runs on the program's task thread
    // and announces itself from there. With `keepLevel` the master level at
    // the time of the change is set again after it. A change asked for while
    // another still waits takes its place. `then` runs on the message thread.
    void changeGroupBeside (int group, bool notify, bool keepLevel, std::function<void()> then = {});
    // One group up or down from the group active when the change runs (so
    // two quick steps make two), beside the message thread as above.
    void stepGroupBeside (int step);
    void setShutdown (bool standby);
    std::vector<Device*> getDevices();
    // The same copy with the generation of the setup it came from (both read
    // under controllerMutex), for work beside the message thread that keeps
    // the units and must see a swap: see holdsDevice.
    std::vector<Device*> getDevices (unsigned& generation);
    void setWaveName (juce::String* name);

    // ---- quitting ----
    // What quitting does before the windows go: the current setup is written
    // to its file (when it has one, and unless `save` is false: the user chose
    // to quit without saving), a login the user did not ask to keep is
    // forgotten locally, and the units go to standby when the setup says so.
    // False when the setup could not be written: the reason is logged, not
    // shown (the windows are going). The write is skipped when the file
    // holds these very bytes already (the quit's save wrote them); otherwise
    // it runs on a thread of its own, its note in the copies' journal, and
    // is waited for at most kQuitWriteWaitMs: a disk that does not answer
    // then ends the program at once (`held`, std::_Exit (1) when none),
    // the note left for the next start to tell. Not saving, the log says
    // who decided so: `whyNotSaved` ("as the user chose" when empty).
    bool prepareForQuit (bool save = true, std::function<void()> held = {}, const juce::String& whyNotSaved = {});
    static constexpr int kQuitWriteWaitMs = 5000;

    // ---- setup files ----
    using SetupOpen = ::SetupOpen;
    using ConversionCopy = ::ConversionCopy;
    // A warning for the user from any thread: logged, and shown on the
    // message thread (posted there from another thread).
    void warnUser (const juce::String& title, const juce::String& message);
    // Counts the controllers the program has made: a follow-up posted for one
    // compares it, since a later controller may take a deleted one's address.
    const unsigned instance = nextInstance();
    void CreateNewSetup (bool unused = false);
    // CreateNewSetup in its parts: the silence, the hold and the network
    // reset beside (false when the poll step did not end in time: the setup
    // and the level are then as they were), the swap (message thread), the
    // bass-management reset beside again, then the setup file owner's part
    // (SetupFileOwner::finishNewSetup: the path is the owner's to change).
    // `keepsUsersLevel`: the level the user had is put back when New's pages
    // are left (LevelOwner::startSilently); not at the start, where none was set.
    bool prepareNewSetupBeside (bool keepsUsersLevel = true);
    void swapInNewSetup();
    void afterNewSetup();

    // What the panels show as the system's state: the adapter is off line (or
    // its link closed), a unit of the active group is off line, or all is
    // well. The units are read under the controller's lock, taken only when
    // free: `known` is false when it was not (the caller keeps what it shows).
    enum class SystemStatus { ok, adapterOffline, unitsOffline };
    SystemStatus systemStatus (bool& known);

    // The import of a previous version's setup (SetupFileOwner::importPreviousSetup).
    using ImportResult = SetupImportResult;
    using SetupImport = ::SetupImport;

    // ---- measurement sweeps (a runner's worker thread; block it for the sweep) ----
    // One measurement sweep of a unit's own generator, recorded by the adapter
    // into the file named by setWaveName: the poll suspended and the level
    // gate closed for its length, -130 dB before and after, one retry when
    // the model's sweep fails. True when the model's sweep (first or retry)
    // reported success; false at once for a unit no longer in the setup.
    // `generation` is the setup generation the caller took the unit from
    // (see holdsDevice): a unit of a setup replaced since is never swept.
    bool Sweep (float level, Device* device, int flag, unsigned generation);
    // The same for a woofer extension, which first gets the active group's
    // bass-extension mode and crossover and its partner monitor's level,
    // delay and first high shelf; a, b, c are its drivers' mute flags. The
    // level is handed to the hooks (wooferSwept: whole dB, the unit's place in
    // the device list). Leaves the level to its caller (no -130 after the sweep).
    bool SweepWoofer (float level, Device* device, int a, bool b, bool c, unsigned generation);
    // A measurement's end: each unit it touched (still in the setup) gets its
    // generator off, a woofer extension's measurement gains back, its stored
    // input and the group's settings (level, delay, gains, filters,
    // crossover; bypassed again when the calibration bypass is on), every
    // unit the bass-management state (a first-generation sweep sets its
    // switch) and the views a refresh. The level is left to the caller, who
    // silenced with level().sendMeasurementLevel and gives the user's back
    // with level().giveBack(). Call without controllerMutex.
    void giveBackAfterMeasurement (const std::vector<Device*>& touched, unsigned generation);
    // True when the device is still one of the current setup's and has a
    // model, and the setup is still the one of `generation` (the
    // setupGeneration the caller read, under controllerMutex, when it took
    // the unit): a setup opened since may have a unit at a freed one's
    // address, so the address alone proves nothing (controllerMutex held).
    bool holdsDevice (const Device* device, unsigned generation) const;
    // The same for a group preset of the setup (a removed group is kept
    // elsewhere for a while, so its address alone proves nothing either).
    bool holdsGroup (const GroupModel* group, unsigned generation) const;
    // Sweeps in progress: the poll does nothing while any runs, whatever
    // another operation does to pollEnabled meanwhile.
    std::atomic<int> sweepsRunning { 0 };

    // Progress of sending an opened setup's active group to the units on
    // line, which the controller thread does after ReadSetup (units done of
    // units in all); not pushing when done == total.
    std::atomic<int> groupPushDone { 0 };
    std::atomic<int> groupPushTotal { 0 };
    bool isPushingGroup() const { return groupPushPending; }

    // True while the open setup is a half-read one, which is never saved over
    // the file that was open before it or the file it was read from.
    bool isSetupSaveBlocked() const { return saveBlocked; }

    // ---- owned objects ----
    std::unique_ptr<vrkVNetEngine> engine;
    std::unique_ptr<Adapter> adapter;
    std::unique_ptr<RNXSetup> setup;
    std::mutex controllerMutex;
    // Counts the setups the controller has held: a view that keeps units of
    // one compares it, since a new setup may take a deleted one's address.
    std::atomic<unsigned> setupGeneration { 0 };

    // ---- poll switches and state (written by several threads) ----
    std::atomic<bool> pollEnabled { false };
    std::atomic<bool> statusPollEnabled { false };
    std::atomic<bool> devicesChanged { false };
    std::atomic<bool> adapterWasOnline { false };
    std::atomic<int> sendrace { 0 };

    // ---- broadcasters (delivered on the message thread) ----
    juce::ChangeBroadcaster statusBroadcaster;
    juce::ChangeBroadcaster knobActionBroadcaster;
    juce::ChangeBroadcaster acousticsBroadcaster;
    juce::ChangeBroadcaster groupBroadcaster;
    juce::ChangeBroadcaster spareBroadcaster;

    // ---- setup files and folders (message thread) ----
    juce::String applicationVersion;
    juce::String currentSetupPath;
    bool setupLoaded = false;
    // The work folder "DSP" also receives the adapter's recordings (setWaveName).
    juce::File documentsFolder, workFolder, systemFolder, setupFilesFolder;
    juce::String documentsPath, workPath, setupFilesPath;
    // currentSetupPath as another thread (the archive, a worker) may read it.
    juce::String currentSetupPathSnapshot() const;
    // The setup's file as the task thread's turns see it (valueMutex): set
    // with currentSetupPath, and in a Save As's turn once its file was
    // written (currentSetupPath follows in its follow-up).
    juce::String pathInTurnSnapshot() const;
    void setPathInTurn (const juce::String& path);
    juce::String pathInTurn;
    // The user settings the controller was given (thread-safe).
    SettingsStore& settingsStore() const { return services.settings; }
    // The folders the controller was given.
    const Folders& folders() const { return services.folders; }
    // The active group's calibration stamp and level presets read again
    // (controllerMutex held). The poll step reads the stamp alone: the
    // presets are written on the message thread by the pages that set them
    // (a group preset's level, the reference-level page), and the poll's
    // thread must not read them meanwhile; their copy is taken again where
    // they change under the lock and whenever a reader finds the lock free.
    void refreshCalibrationState (bool withPresets = true);

    // The active group's level presets, reference level, name and whether it
    // is calibrated (a calibration import stamps it on its worker), as copied in
    // one hold of controllerMutex: a reference-level run writes them on its
    // worker, so MIDI's echo and preset press, the keys and the panels read
    // them only through here (any thread not holding that lock). The copy is
    // taken again when the lock is free, else the one the lock's last holder
    // left is given (refreshCalibrationState: a group change, a swap, the
    // run's store), so the message thread never waits for a poll step. Nothing without a setup or an active group.
    struct LevelPresets
    {
        float preset1 = -40.0f, preset2 = -50.0f;
        float calibratedLevel = -120.0f;   // -120 or below: no reference level
        int targetLevel = 73;              // dB SPL
        bool referenceLevelActive = false;
        bool calibrated = false;           // the group's calibration stamp is set
        juce::String groupName;            // the active group's name, as stored
    };
    std::optional<LevelPresets> levelPresets();
    // The controller's lock for a write of what that copy holds (the active
    // group's level presets, reference level, SPL switch and name, or which
    // group is active): the copy is taken again before the lock is let go, so a
    // press after the write plays what was written, even while a poll step
    // holds the lock then. Every such write holds one of these.
    class PresetsWrite
    {
    public:
        explicit PresetsWrite (MainController& c) : controller (c), lock (c.controllerMutex) {}
        ~PresetsWrite() { controller.refreshCalibrationState(); }
        PresetsWrite (const PresetsWrite&) = delete;
        PresetsWrite& operator= (const PresetsWrite&) = delete;

    private:
        MainController& controller;
        std::lock_guard<std::mutex> lock;
    };
    // After a swap that kept the user's level (an open, an import, the last
    // setup read again): the level in effect out again when the incoming
    // setup's limit moved it (any thread but one holding controllerMutex).
    void sendLevelKeptAcrossSwap (const SetupOpen& open);
    // The panel's SPL switch, written under controllerMutex as the run writes it.
    // `generation`: the setup the switch was pressed on; another one in place
    // by the switch's turn is left as it is.
    void setReferenceLevelActive (bool active, std::optional<unsigned> generation = {});

private:
    void setCurrentSetupPath (const juce::String& path);

    // Guards the writes of currentSetupPath, whose owner (the message
    // thread) reads it without the lock.
    mutable std::mutex valueMutex;
    ControllerHooks* hooks = nullptr;
    std::thread startupWork;
    CopyClearing copyClearing;
    enum class ProbeOutcome
    {
        endStep,       // no adapter, or not on line: the step ends
        adapterLost,   // as endStep, after the network was reset: pause before the next step
        online         // the adapter is on line: go on with the step
    };

    void pause (int ms) const;
    // Between holds: parks the thread while a hold is asked for (controller thread).
    void parkWhileHeld();
    // A stop or a hold asks the step in progress to end early.
    bool stepShouldEnd() const { return threadShouldExit() || holdWanted; }
    std::mutex holdMutex;
    std::condition_variable holdChanged;
    int holdCount = 0;        // holdMutex
    bool parked = false;      // holdMutex
    std::atomic<bool> holdWanted { false };
    // Current address 0, the address-reset broadcast twice, an empty address
    // table; with release, every device and its model lose their address too.
    void networkReset (bool releaseDevices);
    std::unique_ptr<RNXSetup> makeSetup();
    // A setup joined to the engine, without touching the adapter.
    std::unique_ptr<RNXSetup> makeDetachedSetup() const;
    // The active group of a setup just read, linked and sent (controller thread).
    void pushActiveGroup();
    std::atomic<bool> groupPushPending { false };
    // Setups replaced (by an open, New or an import), deleted by the
    // controller thread when it runs next (touched only while that thread is
    // stopped or held, or by it), once the message thread has passed the
    // swap: views there may hold units of the old setup until they see the
    // new generation, and never see a unit deleted under them.
    struct Retired
    {
        unsigned generation;
        std::unique_ptr<RNXSetup> setup;
    };
    std::vector<Retired> retiredSetups;
    // The newest generation the message thread has passed (shared with the
    // messages that tell it, which may outlive the controller).
    std::shared_ptr<std::atomic<unsigned>> passedGeneration = std::make_shared<std::atomic<unsigned>> (0u);
    // The shell's windows, closed by that message (null once the controller
    // goes, which the message may outlive).
    std::shared_ptr<std::atomic<SecondaryWindows*>> windowsAtSwap =
        std::make_shared<std::atomic<SecondaryWindows*>> (nullptr);
    // The old setup to the retired ones (controllerMutex held, the thread held).
    void retire (std::unique_ptr<RNXSetup> old);
    // `fresh` in the old setup's place, the old one retired (controllerMutex
    // held, inside a turn of the level lock: LevelOwner::keepAcrossSwap or
    // swapInTurn), under setupPointerMutex.
    void putInPlace (std::unique_ptr<RNXSetup> fresh);
    // Guards the setup pointer itself where a level's door reads the limit
    // outside every other lock (levelLimit); nothing is taken inside it.
    mutable std::mutex setupPointerMutex;
    void deleteRetiredSetups();
    // CreateNewSetup without the bass-management bypass and its pauses.
    bool resetToNewSetup();

    // What the level's owner asks (LevelTarget).
    bool canSendLevel() const override { return engine != nullptr; }
    void sendLevelFrame (float dB) override { engine->sendVolume (dB); }
    float lastLevelSent() const override { return engine->lastLevel; }
    bool activeGroupCalibrated() override;
    float levelLimit() const override;
    void storeLevel (float dB) override;
    void storeMute (bool mute) override;
    void storeDim (bool dim) override;
    void bypassPause (int ms) override { pause (ms); }
    void sendBypassFrames() override { broadcastBassManagement(); }
    bool storeBypass (bool bypass, const std::optional<BypassOrigin>& origin, bool& groupsBypass) override;
    // False, with a log line, once the setup is no longer `origin`'s (none: any).
    bool stillOriginOf (const std::optional<BypassOrigin>& origin);
    // The active group's stored mute, dim and bypass read with the states in
    // effect (controllerMutex held); none without a group.
    struct StoredStates
    {
        bool mute = false, dim = false, bypass = false;
        LevelOwner::StateRead muted, dimmed, bypassed;
        BypassOrigin origin;
    };
    std::optional<StoredStates> readStoredStatesLocked();
    // Each applied only over the state read with it (`always`: even where
    // it is the state in effect). Nobody may hold the controller's lock.
    void applyStoredStates (const StoredStates& states, bool always);
    // Tells the user a press was refused: the setup it was made on went.
    void tellPressRefused();

    // The poll step and its parts (controllerMutex held).
    ProbeOutcome probeAdapter (bool& changed);
    bool adapterPollStep();
    bool discoveryStep (bool changed);
    void pollUnit (Device& d, int address, bool& changed);
    void processChanges();
    void releaseKXMonitors (bool initialisedAfter, int subwooferAddress);
    void applyMicCorrection();

    // Knob and adapter events (controller thread, no lock held).
    void applyKnobEvents();
    void applyAdapterEvents();
    // A knob press's work in its turn, the action announced after it.
    std::function<void()> knobPressInTurn (vrkPowerMateUSB::Press press, unsigned generation);
    // The adapter's group step from the group active at its turn; at the
    // first or last group nothing changes and nobody is told.
    void stepGroupInTurn (int step);

    // Waits for the controller thread to end (a negative timeout: for ever); false on timeout.
    bool waitForControllerThread (int timeoutMs);
    // Both bypass frames, carrying the bypass in effect as it is read under
    // bypassFramesMutex: of two senders (a bypass's turn, the poll after a
    // change of the units), the last frames carry the bypass published last.
    void broadcastBassManagement();
    std::mutex bypassFramesMutex;   // after controllerMutex, before vnetMutex

    // False, with a log line, once the setup is no longer the one of `generation` (none: any setup).
    // The adapter's identity read again for a setup coming in (exchanges).
    void rereadAdapter();
    bool stillSetupOf (std::optional<unsigned> generation, const juce::String& what);
    // Closes the secondary windows on the message thread, waiting for them
    // from any other thread; false when that thread was stopped meanwhile.
    bool closeSecondaryWindows();
    // A failure or refusal told where the user is (with the warning icon), and logged.
    void tellUser (const juce::String& title, const juce::String& message);

    Services services;
    const Timing timing;
    NoMidiEcho noMidi;
    MidiEcho& midi;
    LevelOwner levelOwner { *this, midi, services.alerts };
    std::atomic<bool> calibratedCache { false };
    // The active group's presets as refreshCalibrationState copied them
    // (presetsMutex, taken after controllerMutex and nothing inside it).
    std::mutex presetsMutex;
    std::optional<LevelPresets> presetsCopy;
    std::atomic<bool> saveBlocked { false };
    friend class SetupFileOwner;
    std::unique_ptr<SetupFileOwner> fileOwner;
};

// The one controller; set by the application before any other thread starts.
extern MainController* myController;
