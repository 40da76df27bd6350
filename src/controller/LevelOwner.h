#pragma once

#include "LevelState.h"
#include "LevelTarget.h"
#include "MeasuringGate.h"
#include "MidiEcho.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

class Alerts;

// The one owner of the user's master level (held by the controller:
// `myController->level()`). Every source of a level goes through it: the
// panel's slider and presets, the keyboard, the tray's panel, MIDI, the USB
// knob, the adapter's keys and potentiometer, the group page, a group
// change's keep-level, a setup read again, New, and the measurements' and
// the store's give-back.
//
// The user's level is MASTER_LEVEL_POSITION with MUTED and DIMMED (LevelState):
// the only level that is saved (the setup's Volume, VolumeMute, VolumeDim),
// shown and echoed to MIDI; only this class writes them, and the
// bass-management bypass (BM_BYPASSED, the group's SubwooferBypass) too (the
// controller clears them for a new start or a new setup through resetStates).
// Every change of mute, dim and the bypass, whatever its source, is told once
// to every view through muteBroadcaster, dimBroadcaster and bypassBroadcaster;
// a view only shows the state in effect then, never acts on it.
// What the units get is the user's level with mute (-120 dB), dim (-20 dB)
// and the calibration bypass's offset (-2 dB on a calibrated active group)
// applied, never above 0 dB, unless a hold lies over it.
//
// Holds lie over the user's level without changing it; whatever reads the
// level meanwhile (a save, the views, MIDI's echo, a knob, key or MIDI step,
// an open keeping the level) sees the user's:
// - a silence (holdSilence ... endSilence: a group change, New's reset): the
//   units get -120 dB at once and keep it;
// - a held level (holdLevel ... endHeldLevel: a unit identifying itself during
//   a layout drag): the units get that level as the user's would go out, so a
//   mute set meanwhile silences it and a level, mute or dim set meanwhile
//   sends it again in its new form. Its caller turns the unit's generator off
//   before it ends the hold, so the tone never plays at the user's level;
// - a measurement (measuringGate closed, its own level out through
//   sendMeasurementLevel or broadcastLevel): the user's mute and dim do not
//   apply to it, the calibration bypass's offset does.
// Which wins: a silence over a held level; a measurement over both, from its
// own level's first frame until it gives the user's level back (sendUsersLevel
// or giveBack). Holds of one kind nest; the last held level is the one held.
//
// What goes out when each ends: the end of the last silence sends the held
// level while one is held, else the user's level as it is then (not the one at
// the silence's start); the end of the last held level sends the user's level
// unless a silence is still held. While a measurement's own level is out,
// neither a held level's start nor any hold's end sends anything: the
// measurement's give-back does (or, under a hold still held, only stores the
// user's level, and that hold's end sends it).
//
// One order for every source: each change takes the level lock (levelMutex)
// for its send, so what sources ask is applied in the order they reach it and
// an older level never overwrites a newer one (the poll's re-send takes the
// same lock). What a source asks is published at the door
// (MASTER_LEVEL_POSITION, MUTED, DIMMED), in the order sources ask, so a
// hold's end or another source's turn meanwhile already has it; every turn
// then sends what is published at that time (never the value its caller
// brought), and a level's turn stores it in the setup too. A relative change
// (a step, a kept level, a setup put in place within its limit) has no value
// before its turn: it is worked out inside its turn from the level in effect
// then, and published only over that level (else worked out again from the
// one a door published meanwhile). No source reads the level and sets it
// back later. So the last turn
// sends and stores the last value asked, whichever source's turn comes last:
// what a save writes, the views show and the units play agree. Mute and dim
// are stored after the turn, since their store takes the controller's lock,
// which comes before the level lock; each store writes the mute or dim
// published then (and again while it moved under it), so the last store to
// land writes what the last send played. A change the measurement forbids is
// refused at the door while the gate is closed, and told while the
// measurement holds the level: the first refusal of a measurement through an
// alert (none once its end steps have begun: MeasuringGate::ending), every
// one by the views and MIDI's controller shown what it would have changed as
// it is in effect (the level, the mute, the dim, the bypass, the group), at
// once and again as the measurement's gate opens: a pad whose light the
// press moved, or a button that flipped, never shows a state the speakers
// do not have.
//
// Threads and locks: any thread may call. levelMutex comes after the
// controller's mutex and before the network's (vnetMutex); the bypass's turn
// (bypassMutex) comes before the controller's mutex, so nobody may hold that
// when asking for a bypass. Nobody may hold the
// controller's mutex when calling a door, holdLevel, a hold's end or
// sendMeasurementLevel: a send of the user's level tries that lock to read
// the calibration state, and the mute's and dim's stores take it after the
// level lock is let go (LevelTarget::storeLevel runs under the level lock and
// takes no lock). broadcastLevel, holdSilence and the poll's calls may be
// made under it.
// A level change waits for at most the exchange on the bus, never for a poll
// step: the poll yields to a waiting change (yieldToLevelChanges) and lets
// its lock go between units.
class LevelOwner
{
public:
    // `target` and `midi` outlive the owner; `alerts` may be null (a refusal
    // is then only logged).
    LevelOwner (LevelTarget& target, MidiEcho& midi, Alerts* alerts);

    LevelOwner (const LevelOwner&) = delete;
    LevelOwner& operator= (const LevelOwner&) = delete;

    // ---- the door: the user's level from a source ----
    // A level asked for (slider, keys, presets, tray, MIDI, the group page):
    // kept within the setup's limit and -130 dB, stored in the setup, sent,
    // and announced (notify: the volume broadcaster; else MIDI's level echo),
    // the presets echoed to MIDI either way.
    void set (float dB, bool notify);
    // A step from the level the user has (the USB knob, the adapter's keys):
    // false when refused or when the level does not move.
    bool step (float stepDB);
    // A step as a set takes it (MIDI's volume up and down, the keyboard's
    // level steps): the level in effect plus stepDB, within the setup's limit
    // and -130 dB, announced as set announces it.
    void stepBy (float stepDB, bool notify);
    // The adapter's potentiometer, with the value each move reported (tenths
    // of a dB; Adapter::takePotLevelReports, in order), to the nearest half
    // dB within the setup's limit.
    void setFromPotentiometer (int tenths);
    // Mute and dim: published, sent and stored in the active group; told to
    // the views (muteBroadcaster, dimBroadcaster) and echoed to MIDI (the
    // state in effect as the echo goes out) whatever `notify` says, so the
    // last echo the controller gets is the state in effect, whichever source
    // made the change. A mute with notify tells the volume broadcaster too (a
    // view's or MIDI's own change).
    void setMute (bool mute, bool notify);
    void setDim (bool dim, bool notify);
    // A press of a Mute or Dim button (the main panel's): the state in effect
    // at its turn turned over, in the order presses reach the door, never a
    // value read from the button (which may not show a change another source
    // made just before). Otherwise as setMute and setDim; a refusal of a
    // press is told even once a measurement's end steps have begun.
    void toggleMute (bool notify);
    void toggleDim();
    // The mute or dim in effect as a group's stored state is read with it
    // (under the controller's lock): its value, which ask it is, and whether
    // that ask's store into the group has landed (else the group's stored
    // state is behind the state in effect, whose ask is the later one).
    struct StateRead
    {
        bool inEffect = false;
        unsigned ask = 0;
        bool settled = true;
    };
    StateRead readMute();
    StateRead readDim();
    // A group's stored mute or dim applied (a group switched, or its stored
    // states changed by a page): only while the ask in effect is still the
    // one read with it, as a relative change is; a mute or dim any source
    // asked since stands, never set back to what was read before it. Then
    // sent, stored and echoed to MIDI as setMute and setDim with notify false
    // do. False when it was not applied.
    bool applyStoredMute (bool stored, const StateRead& read);
    bool applyStoredDim (bool stored, const StateRead& read);

    // ---- the bass-management bypass ----
    // The bypass asked for (the main panel, the tray, MIDI, a new setup's
    // reset: setBypass; the knob's long press and the menu's key turn over
    // the bypass in effect at their turn: toggleBypass). Each request has a
    // turn of its own (bypassMutex), one after another in the order they reach
    // it, and is applied, sent and stored as one step in it: published with
    // its number, the units silenced, a settling pause, both frames, stored in
    // the active group, a pause, the user's level back; then echoed to MIDI
    // and told (bypassBroadcaster). So the group stores the bypass in effect,
    // and the units' last frames carry it. With an origin it is for that
    // setup's group only: when another setup or group is in place at its
    // store it is dropped (logged), the bypass that group stores is put in
    // effect and back at the units, and the views show it. False when
    // refused or not applied.
    bool setBypass (bool bypass, std::optional<BypassOrigin> origin = {});
    bool toggleBypass (std::optional<BypassOrigin> origin = {});
    // As readMute, for the bypass: not settled while a request waits for its
    // turn or until its store has landed or been dropped.
    StateRead readBypass();
    // A group's stored bypass applied, as applyStoredMute.
    bool applyStoredBypass (bool stored, const StateRead& read, std::optional<BypassOrigin> origin = {});
    // Bypass requests waiting for their turn or in it (a race test delivers
    // another source once one is queued).
    int bypassesInTurn();
    // After a group change asked for with the level kept (MIDI's program
    // change): the user's level as it is at its turn, one set during the
    // change included.
    void keepAfterGroupChange (bool notify);
    // A setup put in place keeping the user's level (the last setup read
    // again): in one turn, the level in effect then, within `limit` (the
    // incoming setup's), is published and handed to `swap`, which stores it
    // in that setup and puts it in place; a level set from then on is stored
    // in the setup put in place. True when the limit moved the level: the
    // caller sends it with giveBack(). May be called under the controller's
    // lock (the swap's); `swap` takes no lock of the level's.
    // Every setup put in place goes through here or swapInTurn: the
    // controller's setup pointer changes only inside a turn, so a turn's
    // store never writes into a setup that is being replaced.
    // `leavesSilentStart`: the setup put in place is not New's own (an open,
    // the last setup read again when New's pages are left): a silent start
    // the user has set no level over since ends here, and the level the user
    // had before it is put back (see startSilently).
    bool keepAcrossSwap (float limit, const std::function<void (float)>& swap, bool leavesSilentStart = false);
    // A setup put in place with the level it brings (start-up's stored
    // level, taken next with takeSetupsLevel), in one turn.
    void swapInTurn (const std::function<void()>& swap);
    // The level a setup brings (start-up): published, stored in the setup in
    // place and sent in one turn; then echo().
    void takeSetupsLevel (float dB);

    // The user's level becomes dB and goes out as it is (no limit, no
    // refusal): a measurement's give-back, the tests.
    void sendUsersLevel (float dB);
    // New's silent start: the level in effect becomes -130 dB, which the new
    // setup keeps and shows, but it is not a level the user set. The level
    // the user had before is kept aside (an earlier silent start's, while no
    // level was set since) and put back by the next swap that leaves the new
    // setup (keepAcrossSwap with leavesSilentStart): leaving New's pages never
    // stores the silence as the level of the setup read again. A level set
    // from any source from then on is the user's, and is kept across swaps.
    // Without `keepsLevelAside` (the start's new setup: the user set no
    // level yet) nothing is put back.
    void startSilently (bool keepsLevelAside = true);
    // The user's level as it is now, out again: the end of a measurement, a
    // store's pass or a bypass, a mute or dim just set.
    void giveBack();
    // A window's follow-up that must send the level (the main panel's after
    // a mute, dim, group or preset change): the user's level as it is in this
    // turn, out again and echoed to MIDI; never a value the window read from
    // its own controls, which may not show a level another source set just
    // before. Nothing goes out while a measurement holds the level.
    void resend();
    // The level and the presets to MIDI.
    void echo();
    // Mute, dim and the bass-management bypass off (start-up, a new setup):
    // nothing is sent to the units; the views are told and MIDI echoed.
    void resetStates();

    // ---- holds ----
    void holdSilence();
    void endSilence();
    void holdLevel (float dB);
    void endHeldLevel();

    // ---- a measurement's own level ----
    // Closed while a measurement runs (see MeasuringGate).
    MeasuringGate measuringGate;
    // A measurement's own level: the calibration bypass's offset applies, the
    // user's mute and dim do not (the level found must be the one the units
    // really play); the user's level stays, for the give-back.
    void sendMeasurementLevel (float dB);
    // A level that is not the user's, as it stands (a measurement's silence,
    // a bypass's or a group switch's -130 dB, the poll while disabled): the
    // units keep it until the user's level goes out again.
    void broadcastLevel (float dB);
    // What a refused change would have changed, shown again in its state in
    // effect (showInEffect).
    enum class Shown
    {
        level,
        mute,
        dim,
        bypass,
        group
    };
    // True (and `shown` told again to the views and the controller, at once
    // and once more when the measurement opens its gate; the first refusal of
    // a measurement with an alert) when `what` must wait for a running
    // measurement. `pressNow`: a press the user made just now (a click, a
    // key, the knob's long press), whose refusal is told in the end steps too
    // (MeasuringGate::refuses).
    bool refusedWhileMeasuring (const char* what, bool pressNow = false, Shown shown = Shown::level);
    // A refused press's follow-up, which only shows and never acts: the state
    // in effect of `shown` to every view (its broadcaster) and to MIDI's
    // controller (the level and presets, or the function's echo, or the
    // group's lights). A button or a pad light the press moved by itself
    // shows what the speakers do again. The group's views are the
    // controller's (its groupBroadcaster): only MIDI is told here.
    void showInEffect (Shown shown);

    // ---- the poll ----
    // The last level broadcast, sent again under the level lock.
    void resendLastLevel();
    // Between two unit polls: lets a level change that waits for the bus go first.
    void yieldToLevelChanges();
    // How many level changes want the level lock or hold it now (the poll
    // yields while one waits; a race test holds one change inside its turn
    // and waits for another to queue behind it).
    int levelChangesInTurn() const { return levelChangesWaiting.load(); }

    // The level, limited to `upper` (the setup's limit: never above 0 dB, a
    // limit that is no number or below -130 dB counts as -130) and to -130 dB
    // below; a level that is no number is -130 dB.
    static float limited (float dB, float upper);

    // ---- announcements (delivered on the message thread) ----
    juce::ChangeBroadcaster volumeBroadcaster;
    // Every change of mute, dim and the bass-management bypass, whatever its source.
    juce::ChangeBroadcaster muteBroadcaster;
    juce::ChangeBroadcaster dimBroadcaster;
    juce::ChangeBroadcaster bypassBroadcaster;

private:
    struct Turn;

    // MASTER_LEVEL_POSITION first, then stored in the setup and sent in one
    // turn as it is then.
    void take (float dB);
    // A relative change (a step, a kept level): in one turn, `change` of the
    // level in effect then is published, stored and sent; nothing when it
    // gives no level. False when it gave none.
    bool takeFromLevelInEffect (const std::function<std::optional<float> (float)>& change);
    // The volume broadcaster (notify) or MIDI's level echo, the presets to
    // MIDI either way; MIDI's level echo too when the limit (the setup's,
    // 0 dB or -130 dB) `held` the level asked for.
    void announce (bool notify, bool held = false);
    // Sends the user's level dB as it goes out under the holds (levelMutex
    // held, the network made). It publishes nothing: a turn never writes a
    // level it read back over one a source published meanwhile.
    void sendUsersLevelLocked (float dB);
    void tellMeasurementRunning();
    // What the refusals of this measurement showed, shown again as its gate
    // opens (a bit per Shown).
    void showOwedAtEnd();
    // What the units get when a hold ends: the held level while one is
    // still held, else the user's level; nothing while a measurement's own
    // level is out (levelMutex held).
    void sendAfterHoldLocked();
    // A measurement runs and its level is out: holds send nothing (levelMutex held).
    bool measurementHoldsLevelLocked() const;
    // The user's level (or a held one) to the units with mute, dim and the
    // bypass's offset (levelMutex held).
    void sendLevelLocked (float dB);
    float bypassOffset();

    // One of mute, dim and the bypass: its published flag, the asks made of
    // it and the asks not yet stored into the group (a bypass's from its door
    // until its store has landed or been dropped; asks and storing under
    // flagDoor).
    struct Flag
    {
        std::atomic<bool>& published;
        unsigned asks = 0;
        int storing = 0;
    };
    // Publishes `change` of the flag in effect (only while the ask in effect
    // is `over`, when given), sends and stores it; the value published, none
    // when refused or when another ask came.
    std::optional<bool> takeMuteOrDim (Flag& flag, const std::function<bool (bool)>& change,
                                       std::optional<unsigned> over, const char* what, bool pressNow,
                                       const std::function<void (bool)>& store);
    // takeMuteOrDim for the mute and the dim, told to the views, MIDI and
    // (a mute with notify) the volume broadcaster; false when not taken.
    bool takeMute (const std::function<bool (bool)>& change, std::optional<unsigned> over, bool pressNow, bool notify);
    bool takeDim (const std::function<bool (bool)>& change, std::optional<unsigned> over, bool pressNow);
    StateRead read (const Flag& flag);
    // MIDI's echo of mute, dim or the bypass: the state in effect as it is sent.
    void echoInEffect (MidiEcho::Function f);
    // One bypass request in its turn: `change` of the bypass in effect then
    // (only while the ask in effect is `over`, when given).
    bool takeBypass (const std::function<bool (bool)>& change, std::optional<unsigned> over,
                     const std::optional<BypassOrigin>& origin, bool pressNow);

    LevelTarget& target;
    MidiEcho& midi;
    Alerts* const alerts;
    std::mutex flagDoor;   // after the controller's mutex; nothing is taken under it
    // MIDI's echo of the flags: after the bypass's turn and the controller's
    // mutex; only MIDI's own locks (its mapping's, outputMutex) inside it.
    std::mutex echoDoor;
    Flag muteFlag { MUTED }, dimFlag { DIMMED }, bypassFlag { BM_BYPASSED };
    // The bypass's turn: before the controller's mutex and the level lock.
    std::mutex bypassMutex;

    std::mutex levelMutex;
    std::atomic<int> levelChangesWaiting { 0 };
    // Counts the levels the sources set (a door's publish), so a silent
    // start knows whether one came since.
    std::atomic<unsigned> usersLevelAsks { 0 };
    struct SilentStart
    {
        float before = -130.0f;
        unsigned asks = 0;
    };
    std::optional<SilentStart> silentStart;   // levelMutex
    int silenceHolds = 0;         // levelMutex
    int levelHolds = 0;           // levelMutex
    float heldLevel = -130.0f;    // levelMutex
    // A level that is not the user's (broadcastLevel: a measurement's own, a
    // bypass's or group switch's -130 dB, the poll's while disabled) is what
    // the units have (levelMutex). Set by broadcastLevel (and
    // sendMeasurementLevel through it); cleared wherever the user's level (or
    // a held one, sent as the user's would be) goes out again: every
    // sendLevelLocked (a held level's start, a hold's end) and every
    // sendUsersLevelLocked (a door, sendUsersLevel, a give-back), the latter
    // even when a silence keeps the level from the units (a give-back stored
    // for the hold's end to send). While it is set and the measuring gate is
    // closed, holds send nothing (measurementHoldsLevelLocked).
    bool measurementsLevelOut = false;
    // What the refusals showed while the gate was closed: a bit per Shown.
    std::atomic<unsigned> owedAtEnd { 0 };
};
