/*
 * Writes the chosen startup settings into the adapter and the units, or resets the units to
 * factory settings, and reports the outcome unit by unit. Both jobs first take a list of the units
 * under controllerMutex and then handle them one at a time, letting go of the mutex for the pauses
 * so that other threads can work. The setup may change in those gaps, so after each new lock
 * current() must confirm the setup and then holds() the model before a unit is touched. The volume
 * is taken down before the first change and given back after a reset or a failed store.
 */
#include "GroupSettingsStore.h"

#include "GroupModel.h"
#include "LevelState.h"
#include "MainController.h"
#include "network/Adapter.h"
#include "network/Device.h"
#include "network/DeviceModel.h"
#include "network/vrkVNetEngine.h"

#include <cmath>
#include <mutex>
#include <thread>

namespace
{
void log (const juce::String& line) { juce::Logger::writeToLog (line); }

constexpr float kSilence = -130.0f;
}

GroupSettingsStore::GroupSettingsStore (MainController& c, unsigned g) : controller (c), generation (g) {}

// The caller holds controllerMutex. The generation is fixed when the object is made, so one object
// serves one opened setup, and having no setup counts as replaced too. The flag in `r` keeps the
// log line to one per job, and it also ends the later loops.
bool GroupSettingsStore::current (Result& r) const
{
    if (controller.setup != nullptr && controller.setupGeneration.load() == generation)
        return true;
    if (! r.setupReplaced)
        log ("    Stopped: another setup was opened");
    r.setupReplaced = true;
    return false;
}

// Compares addresses only and never reads through u.model, which may have been deleted while the
// mutex was free. Call it after current(), because it goes through controller.setup without
// checking it for null.
bool GroupSettingsStore::holds (const Unit& u) const
{
    if (u.model == nullptr)
        return false;
    for (auto& g : controller.setup->groups)
        for (auto& m : g->models)
            if (m.get() == u.model)
                return true;
    return false;
}

// Locks controllerMutex itself. A std::mutex cannot be locked twice by one thread, so the caller
// must not hold it.
bool GroupSettingsStore::captureUnits (Result& r)
{
    std::lock_guard<std::mutex> g (controller.controllerMutex);
    if (! current (r))
        return false;
    units.clear();
    for (auto& d : controller.setup->devices)
    {
        Unit u;
        u.device = d.get();
        u.model = d->model;
        // Noted here so that the loops can tell a KX monitor later without reading the model, even
        // when the mutex is not held.
        u.kx = u.model != nullptr && u.model->className == "KXMonitorGen1";
        units.push_back (u);
    }
    return true;
}

// Called without the mutex held. The scale shortens the waits: 50 ms at 0.5 becomes 25 ms, and
// anything that rounds to 0 does not sleep at all.
void GroupSettingsStore::pause (int ms) const
{
    const int scaled = (int) std::lround (ms * pauseScale);
    if (scaled > 0)
        std::this_thread::sleep_for (std::chrono::milliseconds (scaled));
}

void GroupSettingsStore::stayOnline()
{
    if (controller.engine != nullptr)
        controller.engine->sendStayOnline();
}

void GroupSettingsStore::restoreLevel()
{
    controller.level().giveBack();
}

bool GroupSettingsStore::storeToAdapter (float startupLevel)
{
    auto* adapter = controller.adapter.get();
    if (adapter == nullptr || controller.engine == nullptr || ! adapter->online)
        return false;

    // Turns the level in dB into a fraction of 0x7FFFFF, sent high byte first. 0 gives 7F FF FF
    // and -20 gives 838860, sent as 0C CC CC. A level above 0 would go past 0x7FFFFF.
    const auto gain = (uint32_t) std::trunc (std::pow (10.0, startupLevel / 20.0) * 0x7FFFFF);
    // A buffer of our own: the adapter's shared one holds the poll's reply.
    vrkMessageBuffer b;
    b.tx.clear();
    b.rx.clear();
    for (uint8_t x : { (uint8_t) 0x01, (uint8_t) 0x10, (uint8_t) 0x01, (uint8_t) 0x05, (uint8_t) (gain >> 16),
                       (uint8_t) (gain >> 8), (uint8_t) gain })
        b.tx.put (x);
    b.tx.length = b.tx.position + 3;
    controller.engine->Send (&b);
    // The store command goes out only after the level was acknowledged, so the adapter does not
    // store a level it never took.
    return b.acknowledged() && adapter->setStoreSettings (0);
}

// Modes 1 and 2 are told apart, and every other value takes the last two branches. There a 6330A
// has its inputs four higher, so default channel 1 becomes input 5, while other models use the
// channel itself.
void GroupSettingsStore::setStoredInput (const Unit& u, int inputMode)
{
    auto& m = *u.model;
    const int ch = m.getDefaultAES_EBU_Channel (1);
    const auto& model = u.device->modelString;
    if (inputMode == 1)
        m.setInput (4, false, false, true, true);
    else if (inputMode == 2)
        m.setInput (model == "5540A" || model == "5540B" ? 3 : ch, false, false, true, true);
    else if (model == "6330A")
        m.setInput (ch + 4, false, true, true, true);
    else
        m.setInput (ch, true, false, true, true);
}

// The caller holds the mutex and has checked holds(). The settings go to the model even when the
// unit is offline or in standby. Only the final store command is left out then, and `out.reason`
// says why.
void GroupSettingsStore::storeUnit (const Unit& u, const Options& o, UnitOutcome& out)
{
    auto& m = *u.model;
    m.setLevelSensitivity ((float) m.getLevelSensitivity() + o.systemSensitivity, true);
    if (u.kx)
    {
        out.done = true;   // a KX monitor only takes its level
        return;
    }
    m.setStartupVolume (o.startupLevel);
    m.setRSMDelay (o.rsmDelay, o.rsmSensitivity);
    m.setLEDDisable (o.ledDisable);
    setStoredInput (u, o.inputMode);

    if (! u.device->initialised || u.device->unitState == 2)
    {
        out.reason = u.device->initialised ? TRANS ("in standby") : TRANS ("offline");
        return;
    }
    out.done = m.setStoreGroupSettings (0);
    if (! out.done)
        out.reason = TRANS ("did not acknowledge");
}

// Works in a fixed order: the setup's fields, silence, the adapter, the KX monitors, the other
// units, then the check of the stored switches. When the adapter does not store, no unit is
// written and the result is not ok.
GroupSettingsStore::Result GroupSettingsStore::store (const Options& o)
{
    Result r;
    if (controller.engine == nullptr || ! captureUnits (r))
        return r;
    {
        // What the user chose is the setup's too (its next save writes it);
        // other threads read these fields under the same lock.
        std::lock_guard<std::mutex> g (controller.controllerMutex);
        // Checked again because the mutex was free between captureUnits and this lock.
        if (! current (r))
            return r;
        auto& s = *controller.setup;
        s.StartupLevel = o.startupLevel;
        s.RSMDelay = o.rsmDelay;
        s.RSMSensitivity = o.rsmSensitivity;
        s.LEDDisable = o.ledDisable;
        s.InputMode = o.inputMode;
    }
    controller.engine->sendVolume (kSilence);

    r.adapterStored = storeToAdapter (o.startupLevel);
    if (r.adapterStored)
    {
        for (auto& u : units)
        {
            stayOnline();
            pause (50);
            // Taken after the pause, so the wait does not hold up other threads. The checks that
            // follow have to come after it.
            std::lock_guard<std::mutex> g (controller.controllerMutex);
            if (! current (r))
                break;
            if (u.kx && holds (u) && u.model->groupOn)
                u.model->setLevelSensitivity ((float) u.model->getLevelSensitivity() + o.systemSensitivity, true);
        }

        for (auto& u : units)
        {
            if (r.setupReplaced)
                break;
            stayOnline();
            pause (50);
            UnitOutcome out;
            {
                std::lock_guard<std::mutex> g (controller.controllerMutex);
                if (! current (r))
                    break;
                if (! holds (u) || ! u.model->groupOn)
                    continue;
                out.name = u.device->name;
                storeUnit (u, o, out);
            }
            if (u.kx)
                continue;   // a KX monitor takes only its level: it never counts
            // Uses only `out` and u.kx, because the device and model may change once the mutex is
            // released.
            log ("    " + out.name + (out.done ? ": stored" : ": not stored (" + out.reason + ")"));
            r.units.push_back (out);
        }
    }

    // Counts units whose stored switch is off. This runs even when the adapter failed, and the
    // count has no effect on `ok`.
    for (auto& u : units)
    {
        if (r.setupReplaced)
            break;
        {
            std::lock_guard<std::mutex> g (controller.controllerMutex);
            if (! current (r))
                break;
            if (! holds (u) || ! u.model->groupOn || ! u.device->getHasDips())
                continue;
        }
        stayOnline();
        pause (100);
        std::lock_guard<std::mutex> g (controller.controllerMutex);
        // The mutex was free during the pause, so the checks made before it no longer hold and are
        // repeated.
        if (current (r) && holds (u) && ! u.model->storedDipON())
            ++r.storedSwitchesOff;
    }

    // With no units listed, the adapter alone decides.
    r.ok = r.adapterStored && ! r.setupReplaced;
    for (auto& u : r.units)
        r.ok = r.ok && u.done;
    // A failed store never leaves the room silent while the window shows a level.
    if (! r.ok)
        restoreLevel();
    return r;
}

// A 6330A that is offline is not sent a reset and is reported as offline. Other models are tried
// regardless, so an offline one is reported as not acknowledging.
void GroupSettingsStore::resetUnit (const Unit& u, UnitOutcome& out)
{
    auto& m = *u.model;
    const auto& model = u.device->modelString;
    if (model == "6330A")
    {
        if (! u.device->initialised)
            out.reason = TRANS ("offline");
        else
        {
            m.setInput (3, false, false, true, true);
            out.done = m.setFactorySettings (0);
        }
    }
    else
    {
        m.setInput (m.getDefaultAES_EBU_Channel (1), true, false, true, true);
        out.done = m.setFactorySettings (0);
    }
    if (! out.done && out.reason.isEmpty())
        out.reason = TRANS ("did not acknowledge");
    // Runs after a failed reset too, and sets the model's current input again with the second
    // argument false.
    m.setInput (m.getInput(), false, false, true, true);
}

// Resets the KX monitors first and leaves them out of the result, so a KX monitor that fails does
// not show in `ok`. The level is given back however the job ends, even when another setup was
// opened.
GroupSettingsStore::Result GroupSettingsStore::factoryReset()
{
    Result r;
    if (controller.engine == nullptr || ! captureUnits (r))
        return r;
    controller.engine->sendVolume (kSilence);
    stayOnline();

    for (auto& u : units)
    {
        stayOnline();
        pause (50);
        std::lock_guard<std::mutex> g (controller.controllerMutex);
        if (! current (r))
            break;
        if (u.kx && holds (u) && u.model->groupOn)
        {
            u.model->setBypassAcousticSettings (false);
            u.model->setFactorySettings (0);
        }
    }

    for (auto& u : units)
    {
        if (r.setupReplaced)
            break;
        UnitOutcome out;
        {
            std::lock_guard<std::mutex> g (controller.controllerMutex);
            if (! current (r))
                break;
            if (! holds (u) || ! u.model->groupOn)
                continue;
            stayOnline();
            if (u.kx)
                continue;
            out.name = u.device->name;
            resetUnit (u, out);
        }
        log ("    " + out.name + (out.done ? ": reset" : ": not reset (" + out.reason + ")"));
        r.units.push_back (out);
    }

    restoreLevel();
    r.ok = ! r.setupReplaced;
    for (auto& u : r.units)
        r.ok = r.ok && u.done;
    return r;
}

// One line for each unit that failed, such as "Left: offline", and an empty string when none did.
// KX monitors never appear, as neither job lists them.
juce::String GroupSettingsStore::failedUnits (const Result& r)
{
    juce::StringArray lines;
    for (auto& u : r.units)
        if (! u.done)
            lines.add (u.name + ": " + u.reason);
    return lines.joinIntoString ("\n");
}
