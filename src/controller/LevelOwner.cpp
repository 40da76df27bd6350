#include "LevelOwner.h"

#include "Alerts.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <thread>
#include <utility>

namespace
{
// The level a new setup starts with.
constexpr float kSilentStartDB = -130.0f;

// The potentiometer's level to the nearest half dB; a value a quarter dB from
// the nearest whole dB is used as it is.
float toHalfDB (float dB)
{
    const float whole = std::round (dB);
    if (std::abs (std::abs (dB - whole) - 0.25f) < 1.0e-4f)
        return dB;
    return std::round (dB * 2.0f) / 2.0f;
}

// The setup's copy of a flag published at the door, stored after the
// send's turn (the store takes the controller's lock, which comes before the
// level lock). Another source may publish and send its own value meanwhile
// and have its store land first; so each store writes what is published,
// and again while that moved under it: the last store to land writes the
// value asked last, which the last send played.
template <typename Store>
void storePublished (const std::atomic<bool>& published, Store&& store)
{
    for (bool value = published.load();;)
    {
        store (value);
        const bool now = published.load();
        if (now == value)
            return;
        value = now;
    }
}
} // namespace

// Counts a level change from the moment it wants the bus until its frame is out.
struct LevelOwner::Turn
{
    explicit Turn (LevelOwner& o) : owner (o), lock ((++o.levelChangesWaiting, o.levelMutex)) {}
    ~Turn() { --owner.levelChangesWaiting; }
    LevelOwner& owner;
    std::lock_guard<std::mutex> lock;
};

LevelOwner::LevelOwner (LevelTarget& t, MidiEcho& m, Alerts* a) : target (t), midi (m), alerts (a)
{
    measuringGate.onRefusal = [this] { tellMeasurementRunning(); };
    measuringGate.onOpened = [this] { showOwedAtEnd(); };
}

float LevelOwner::limited (float dB, float limit)
{
    // Never above 0 dB (the wire format has no room for gain) nor above the
    // setup's limit; never below -130 dB.
    float upper = std::min (limit, 0.0f);
    if (! (upper >= -130.0f))
        upper = -130.0f;
    if (! std::isfinite (dB))
        return -130.0f;
    return juce::jlimit (-130.0f, upper, dB);
}

// ---- the door ----

void LevelOwner::take (float dB)
{
    // Published at once, in the order sources ask (a hold's end meanwhile
    // sends it); stored and sent in the turn as it is then. Of two sources
    // at once, the last turn sends and stores the level asked last, so the
    // setup never keeps an older level than the units play.
    ++usersLevelAsks;
    MASTER_LEVEL_POSITION = dB;
    Turn turn (*this);
    const float level = MASTER_LEVEL_POSITION.load();
    target.storeLevel (level);
    if (target.canSendLevel())
        sendUsersLevelLocked (level);
}

void LevelOwner::set (float dB, bool notify)
{
    if (refusedWhileMeasuring ("level change"))
        return;
    const float level = limited (dB, target.levelLimit());
    take (level);
    announce (notify, level != dB);
}

bool LevelOwner::takeFromLevelInEffect (const std::function<std::optional<float> (float)>& change)
{
    Turn turn (*this);
    // Published only over the level it was worked out from: a source whose
    // door published meanwhile (it waits for its turn behind this one) has
    // set the level in effect, and the change is worked out again from it.
    float current = MASTER_LEVEL_POSITION.load();
    for (;;)
    {
        const auto level = change (current);
        if (! level.has_value())
            return false;
        if (MASTER_LEVEL_POSITION.compare_exchange_strong (current, *level))
            break;
    }
    const float level = MASTER_LEVEL_POSITION.load();
    target.storeLevel (level);
    if (target.canSendLevel())
        sendUsersLevelLocked (level);
    return true;
}

bool LevelOwner::step (float stepDB)
{
    if (refusedWhileMeasuring ("level step"))
        return false;
    ++usersLevelAsks;
    const bool moved = takeFromLevelInEffect ([this, stepDB] (float current) -> std::optional<float> {
        if (current < -130.0f || current > 0.0f)
            return std::nullopt;
        // Compared after the setup's limit: a step held there changes nothing.
        const float level = limited (juce::jlimit (-130.0f, 0.0f, current + stepDB), target.levelLimit());
        if (level == current)
            return std::nullopt;
        return level;
    });
    if (moved)
        echo();
    return moved;
}

void LevelOwner::stepBy (float stepDB, bool notify)
{
    if (refusedWhileMeasuring ("level step"))
        return;
    // A step of nothing only sends the level in effect again (a group
    // change's keep): no level of the user's.
    if (stepDB != 0.0f)
        ++usersLevelAsks;
    bool held = false;
    takeFromLevelInEffect ([this, stepDB, &held] (float current) -> std::optional<float> {
        const float level = limited (current + stepDB, target.levelLimit());
        held = level != current + stepDB;
        return level;
    });
    announce (notify, held);
}

void LevelOwner::announce (bool notify, bool held)
{
    if (notify)
        volumeBroadcaster.sendChangeMessage();
    // A level the limit held is told to the controller whoever asked: a
    // fader or a pad moved past the limit shows the level in effect.
    if (! notify || held)
        midi.syncVolumeToMidi();
    midi.syncPresetsToMidi();
}

void LevelOwner::setFromPotentiometer (int tenths)
{
    if (refusedWhileMeasuring ("level from the adapter's potentiometer"))
        return;
    take (limited (toHalfDB (std::min ((float) tenths / 10.0f, 0.0f)), target.levelLimit()));
    echo();
    volumeBroadcaster.sendChangeMessage();
}

std::optional<bool> LevelOwner::takeMuteOrDim (Flag& flag, const std::function<bool (bool)>& change,
                                               std::optional<unsigned> over, const char* what, bool pressNow,
                                               const std::function<void (bool)>& store)
{
    if (refusedWhileMeasuring (what, pressNow, &flag == &muteFlag ? Shown::mute : Shown::dim))
        return std::nullopt;
    bool value = false;
    {
        // Published with its ask's number, and counted until its store has
        // landed: a group's stored state read meanwhile is behind it. A
        // toggle is worked out here from the state in effect, in the order
        // the asks reach the door.
        std::lock_guard<std::mutex> g (flagDoor);
        if (over.has_value() && *over != flag.asks)
            return std::nullopt;
        value = change (flag.published.load());
        ++flag.asks;
        ++flag.storing;
        flag.published = value;
    }
    giveBack();
    storePublished (flag.published, store);
    std::lock_guard<std::mutex> g (flagDoor);
    --flag.storing;
    return value;
}

LevelOwner::StateRead LevelOwner::read (const Flag& flag)
{
    std::lock_guard<std::mutex> g (flagDoor);
    return { flag.published.load(), flag.asks, flag.storing == 0 };
}

LevelOwner::StateRead LevelOwner::readMute() { return read (muteFlag); }
LevelOwner::StateRead LevelOwner::readDim() { return read (dimFlag); }

// The views and MIDI's controller are told of every change, whichever source
// made it (a view's own click too: the other views show it); `notify` adds
// the volume broadcaster.
bool LevelOwner::takeMute (const std::function<bool (bool)>& change, std::optional<unsigned> over, bool pressNow,
                           bool notify)
{
    const auto muted = takeMuteOrDim (muteFlag, change, over, "mute", pressNow, [this] (bool m) { target.storeMute (m); });
    if (! muted.has_value())
        return false;
    // The controller's lights follow every change, its own too: a group's
    // stored mute applied before MIDI's own mute in one delivery must not be
    // the last echo it gets.
    echoInEffect (MidiEcho::Function::mute);
    if (notify)
        volumeBroadcaster.sendChangeMessage();
    muteBroadcaster.sendChangeMessage();
    return true;
}

bool LevelOwner::takeDim (const std::function<bool (bool)>& change, std::optional<unsigned> over, bool pressNow)
{
    const auto dimmed = takeMuteOrDim (dimFlag, change, over, "dim", pressNow, [this] (bool d) { target.storeDim (d); });
    if (! dimmed.has_value())
        return false;
    echoInEffect (MidiEcho::Function::dim);
    dimBroadcaster.sendChangeMessage();
    return true;
}

void LevelOwner::setMute (bool muted, bool notify)
{
    takeMute ([muted] (bool) { return muted; }, std::nullopt, false, notify);
}

void LevelOwner::setDim (bool dimmed, bool notify)
{
    juce::ignoreUnused (notify);
    takeDim ([dimmed] (bool) { return dimmed; }, std::nullopt, false);
}

void LevelOwner::toggleMute (bool notify)
{
    takeMute ([] (bool inEffect) { return ! inEffect; }, std::nullopt, true, notify);
}

void LevelOwner::toggleDim()
{
    takeDim ([] (bool inEffect) { return ! inEffect; }, std::nullopt, true);
}

bool LevelOwner::applyStoredMute (bool stored, const StateRead& r)
{
    return r.settled && takeMute ([stored] (bool) { return stored; }, r.ask, false, false);
}

bool LevelOwner::applyStoredDim (bool stored, const StateRead& r)
{
    return r.settled && takeDim ([stored] (bool) { return stored; }, r.ask, false);
}

// ---- the bass-management bypass ----

bool LevelOwner::takeBypass (const std::function<bool (bool)>& change, std::optional<unsigned> over,
                             const std::optional<BypassOrigin>& origin, bool pressNow)
{
    if (refusedWhileMeasuring ("bass-management bypass", pressNow, Shown::bypass))
        return false;
    {
        // Counted from the door: a group's stored bypass read while this
        // waits for its turn is behind the state it will set.
        std::lock_guard<std::mutex> g (flagDoor);
        ++bypassFlag.storing;
    }
    bool counted = true;
    const auto settle = [this, &counted] {
        if (! std::exchange (counted, false))
            return;
        std::lock_guard<std::mutex> g (flagDoor);
        --bypassFlag.storing;
    };
    const juce::ScopeGuard settled { settle };

    // One whole request at a time, in the order they reach the turn: the
    // bypass published here is the one sent and stored in the group in this
    // turn, so no request stores its value after another's took effect.
    std::lock_guard<std::mutex> turn (bypassMutex);
    bool before = false, bypass = false;
    unsigned ask = 0;
    {
        std::lock_guard<std::mutex> g (flagDoor);
        if (over.has_value() && *over != bypassFlag.asks)
            return false;
        before = bypassFlag.published.load();
        bypass = change (before);
        ask = ++bypassFlag.asks;
        bypassFlag.published = bypass;
    }
    broadcastLevel (-130.0f);
    target.bypassPause (150);
    target.sendBypassFrames();
    bool groupsBypass = before;
    const bool applied = target.storeBypass (bypass, origin, groupsBypass);
    if (! applied)
    {
        // Another setup or group came in before the store: the request is
        // dropped, and the group in place has the bypass it stores (unless a
        // reset came meanwhile), in effect and at the units.
        {
            std::lock_guard<std::mutex> g (flagDoor);
            if (bypassFlag.asks == ask)
            {
                ++bypassFlag.asks;
                bypassFlag.published = groupsBypass;
            }
        }
        target.sendBypassFrames();
    }
    // Settled as it lands: a group change from here on reads the group's
    // stored bypass as the one in effect, and applies its own after this turn.
    settle();
    target.bypassPause (400);
    giveBack();
    echoInEffect (MidiEcho::Function::bassManagementBypass);
    bypassBroadcaster.sendChangeMessage();
    return applied;
}

bool LevelOwner::setBypass (bool bypass, std::optional<BypassOrigin> origin)
{
    return takeBypass ([bypass] (bool) { return bypass; }, std::nullopt, origin, false);
}

bool LevelOwner::toggleBypass (std::optional<BypassOrigin> origin)
{
    // Worked out in its turn from the bypass in effect then: a bypass another
    // source set while this waited is the one turned over.
    return takeBypass ([] (bool inEffect) { return ! inEffect; }, std::nullopt, origin, true);
}

LevelOwner::StateRead LevelOwner::readBypass() { return read (bypassFlag); }

bool LevelOwner::applyStoredBypass (bool stored, const StateRead& r, std::optional<BypassOrigin> origin)
{
    return r.settled && takeBypass ([stored] (bool) { return stored; }, r.ask, origin, false);
}

int LevelOwner::bypassesInTurn()
{
    std::lock_guard<std::mutex> g (flagDoor);
    return bypassFlag.storing;
}

void LevelOwner::keepAfterGroupChange (bool notify)
{
    // What is in effect at the turn, not what was read before it: a level
    // set meanwhile is the one kept.
    stepBy (0.0f, notify);
}

bool LevelOwner::keepAcrossSwap (float limit, const std::function<void (float)>& swap, bool leavesSilentStart)
{
    Turn turn (*this);
    bool moved = false;
    // Put back only over the silence itself and while no source has set a
    // level since: one published meanwhile (its count taken before its
    // publish) is the user's and stays.
    const bool putBack = leavesSilentStart && silentStart.has_value() && silentStart->asks == usersLevelAsks.load();
    float current = MASTER_LEVEL_POSITION.load();
    for (;;)
    {
        const float wanted = putBack && current == kSilentStartDB ? silentStart->before : current;
        const float level = limited (wanted, limit);
        moved = level != current;
        if (! moved || MASTER_LEVEL_POSITION.compare_exchange_strong (current, level))
            break;
    }
    if (leavesSilentStart)
        silentStart.reset();
    // A door that publishes from here on stores its level in the setup put in place.
    swap (MASTER_LEVEL_POSITION.load());
    return moved;
}

void LevelOwner::swapInTurn (const std::function<void()>& swap)
{
    Turn turn (*this);
    swap();
}

void LevelOwner::takeSetupsLevel (float dB)
{
    // Stored too: a level set by another source between the swap and here
    // went into the setup in place, which must not keep it while this one plays.
    take (dB);
}

void LevelOwner::sendUsersLevel (float dB)
{
    if (! target.canSendLevel())
        return;
    Turn turn (*this);
    MASTER_LEVEL_POSITION = dB;
    sendUsersLevelLocked (dB);
}

void LevelOwner::startSilently (bool keepsLevelAside)
{
    if (! target.canSendLevel())
        return;
    Turn turn (*this);
    // A second New over a first one's silence keeps the level from before
    // the first.
    const unsigned asks = usersLevelAsks.load();
    if (! keepsLevelAside)
        silentStart.reset();
    else if (! (silentStart.has_value() && silentStart->asks == asks
                && MASTER_LEVEL_POSITION.load() == kSilentStartDB))
        silentStart = SilentStart { MASTER_LEVEL_POSITION.load(), asks };
    MASTER_LEVEL_POSITION = kSilentStartDB;
    sendUsersLevelLocked (kSilentStartDB);
}

void LevelOwner::sendUsersLevelLocked (float dB)
{
    measurementsLevelOut = false;
    // Under a held silence the level is the user's all the same; it goes
    // out when the silence ends. Under a held level that level goes out
    // again instead, as the user's mute, dim and bypass now have it.
    if (silenceHolds == 0)
        sendLevelLocked (levelHolds > 0 ? heldLevel : dB);
}

void LevelOwner::giveBack()
{
    if (! target.canSendLevel())
        return;
    Turn turn (*this);
    // Read in the turn: a level set meanwhile is not replaced by the one
    // found before it.
    sendUsersLevelLocked (MASTER_LEVEL_POSITION.load());
}

void LevelOwner::resend()
{
    if (target.canSendLevel())
    {
        Turn turn (*this);
        if (! measuringGate.isClosed())
            sendUsersLevelLocked (MASTER_LEVEL_POSITION.load());
    }
    echo();
}

void LevelOwner::echo()
{
    midi.syncVolumeToMidi();
    midi.syncPresetsToMidi();
}

void LevelOwner::resetStates()
{
    {
        std::lock_guard<std::mutex> g (flagDoor);
        for (auto* flag : { &muteFlag, &dimFlag, &bypassFlag })
        {
            ++flag->asks;
            flag->published = false;
        }
    }
    for (auto f : { MidiEcho::Function::mute, MidiEcho::Function::dim, MidiEcho::Function::bassManagementBypass })
        echoInEffect (f);
    for (auto* b : { &muteBroadcaster, &dimBroadcaster, &bypassBroadcaster })
        b->sendChangeMessage();
}

// The state in effect when the echo goes out, read and sent in one hold of
// echoDoor: two changes on different threads may echo in either order, and
// the later echo then carries the later state, never the older value its
// caller published.
void LevelOwner::echoInEffect (MidiEcho::Function f)
{
    const auto& flag = f == MidiEcho::Function::mute ? muteFlag : f == MidiEcho::Function::dim ? dimFlag : bypassFlag;
    std::lock_guard<std::mutex> g (echoDoor);
    midi.sendFeedback (f, flag.published.load());
}

// ---- holds ----

void LevelOwner::holdSilence()
{
    Turn turn (*this);
    ++silenceHolds;
    // The frame sendUsersLevel (-130) sends.
    if (target.canSendLevel())
        target.sendLevelFrame (-120.0f);
}

void LevelOwner::endSilence()
{
    Turn turn (*this);
    if (silenceHolds > 0 && --silenceHolds == 0)
        sendAfterHoldLocked();
}

void LevelOwner::holdLevel (float dB)
{
    Turn turn (*this);
    ++levelHolds;
    heldLevel = dB;
    if (silenceHolds == 0 && target.canSendLevel() && ! measurementHoldsLevelLocked())
        sendLevelLocked (dB);
}

void LevelOwner::endHeldLevel()
{
    Turn turn (*this);
    if (levelHolds > 0 && --levelHolds == 0 && silenceHolds == 0)
        sendAfterHoldLocked();
}

void LevelOwner::sendAfterHoldLocked()
{
    // A measurement that started meanwhile holds the level itself (it may be
    // playing a sweep now); its give-back sends the user's level at its end.
    if (! target.canSendLevel() || measurementHoldsLevelLocked())
        return;
    sendLevelLocked (levelHolds > 0 ? heldLevel : MASTER_LEVEL_POSITION.load());
}

bool LevelOwner::measurementHoldsLevelLocked() const
{
    // Once the measurement has given the user's level back (stored only,
    // under a hold), the hold's end is what sends it, the gate still closed.
    return measuringGate.isClosed() && measurementsLevelOut;
}

float LevelOwner::bypassOffset()
{
    return EQ_Bypassed && target.activeGroupCalibrated() ? -2.0f : 0.0f;
}

void LevelOwner::sendLevelLocked (float dB)
{
    // The level the units had from broadcastLevel is replaced.
    measurementsLevelOut = false;
    const float offset = bypassOffset();
    float sent = -120.0f;
    if (dB > -120.0f && ! MUTED)
        sent = (DIMMED ? dB - 20.0f : dB) + offset;
    target.sendLevelFrame (std::min (sent, 0.0f));
}

// ---- a measurement's own level ----

void LevelOwner::sendMeasurementLevel (float dB)
{
    const float offset = bypassOffset();
    broadcastLevel (dB <= -120.0f ? -120.0f : std::min (dB + offset, 0.0f));
}

void LevelOwner::broadcastLevel (float dB)
{
    if (! target.canSendLevel())
        return;
    Turn turn (*this);
    measurementsLevelOut = true;
    target.sendLevelFrame (dB);
}

bool LevelOwner::refusedWhileMeasuring (const char* what, bool pressNow, Shown shown)
{
    if (! measuringGate.refuses (what, pressNow))
        return false;
    // Views and MIDI surfaces that moved already show the state that stays;
    // owed once more at the gate's opening, after the measurement's own end
    // steps (a pad pressed again meanwhile may have moved its light by itself).
    owedAtEnd |= 1u << (unsigned) shown;
    showInEffect (shown);
    return true;
}

void LevelOwner::showInEffect (Shown shown)
{
    if (shown == Shown::level)
    {
        volumeBroadcaster.sendChangeMessage();
        midi.syncVolumeToMidi();
        return;
    }
    if (shown == Shown::group)
    {
        midi.syncGroupToMidi();
        return;
    }
    using F = MidiEcho::Function;
    echoInEffect (shown == Shown::mute ? F::mute : shown == Shown::dim ? F::dim : F::bassManagementBypass);
    (shown == Shown::mute ? muteBroadcaster : shown == Shown::dim ? dimBroadcaster : bypassBroadcaster).sendChangeMessage();
}

void LevelOwner::showOwedAtEnd()
{
    const unsigned owed = owedAtEnd.exchange (0);
    for (auto shown : { Shown::level, Shown::mute, Shown::dim, Shown::bypass, Shown::group })
        if ((owed & (1u << (unsigned) shown)) != 0)
            showInEffect (shown);
}

void LevelOwner::tellMeasurementRunning()
{
    const auto title = TRANS ("Measurement running");
    const auto message = TRANS ("The level, mute, dim and group preset cannot be changed while a measurement is "
                                "running. Cancel the measurement to stop it.");
    juce::Logger::writeToLog (title + ": " + message);
    if (alerts == nullptr)
        return;
    auto* a = alerts;
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm != nullptr && mm->isThisTheMessageThread())
        a->showWarning (title, message);
    else
        juce::MessageManager::callAsync ([a, title, message] { a->showWarning (title, message); });
}

// ---- the poll ----

void LevelOwner::resendLastLevel()
{
    // Under levelMutex, so that a level sent meanwhile is never overwritten by an older one.
    std::lock_guard<std::mutex> g (levelMutex);
    target.sendLevelFrame (target.lastLevelSent());
}

void LevelOwner::yieldToLevelChanges()
{
    // The engine's lock is not fair: a thread that polls unit after unit would
    // take it again before a waiting level change got its turn.
    if (levelChangesWaiting == 0)
        return;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (20);
    while (levelChangesWaiting > 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for (std::chrono::microseconds (50));
}
