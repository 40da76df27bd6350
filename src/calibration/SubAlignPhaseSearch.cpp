/*
 * Steps each qualifying subwoofer through a series of phases against its partner monitor, reads
 * the microphone at each one and stores a phase derived from the quietest reading. The method run
 * collects the subwoofers and hands them one by one to alignPair, which mutes the system, solos
 * the pair and loops over setPhase, a settling wait and readLevel. Because the lock is let go
 * during waits, device pointers are checked with holdsDevice against the generation before they
 * are used again. Clean-up hangs on destructors, so it also runs on a stop or an exception.
 */
#include "SubAlignPhaseSearch.h"

#include "MeasurementRun.h"
#include "MicrophoneCheck.h"
#include "controller/MainController.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kSilenceDb = -130.0f;

void log (const juce::String& line)
{
    juce::Logger::writeToLog ("SubAlign: " + line);
}

bool online (const Device& d)
{
    return d.initialised && d.rid != 0;
}
} // namespace

// The pair being aligned, as far as it has come: what its end steps undo.
struct SubAlignPhaseSearch::Current
{
    Device* subwoofer = nullptr;
    Device* partner = nullptr;
    // Tells the destructor in alignPair whether there is anything to undo; it stays false for a
    // subwoofer without a partner.
    bool prepared = false;
};

// The generation is taken here and not in run, so a setup opened between the two makes
// qualifyingSubwoofers return nothing instead of searching the wrong setup.
SubAlignPhaseSearch::SubAlignPhaseSearch (MainController& c) : controller (c), generation (c.setupGeneration.load()) {}

int SubAlignPhaseSearch::turned (int quietest, const juce::String& partnerModel, int partnerBuild)
{
    if (partnerModel == "6220A" && partnerBuild < 1676)
        return quietest;
    // Keeps the result within -180 to 180: -165 becomes 15, 0 becomes 180, and both 180 and -180
    // become 0.
    return quietest <= 0 ? quietest + 180 : quietest - 180;
}

int SubAlignPhaseSearch::buildOf (const Device& unit)
{
    const auto text = unit.dspVersion.trim();
    // Text with anything but digits counts as build 0, as does empty text. In turned, a "6220A"
    // with build 0 therefore falls under the old builds and its phase is not turned.
    return text.containsOnly ("0123456789") ? text.getIntValue() : 0;
}

int SubAlignPhaseSearch::partnerInputFor (const juce::String& subwooferClass)
{
    return subwooferClass == "SubwooferGen1" || subwooferClass == "KXSubwooferGen1" ? 1 : 4;
}

int SubAlignPhaseSearch::levelOf (int rms)
{
    // The second term brings the sound pressure level down to dBFS: 94 becomes -20.
    return MicrophoneCheck::splOf (rms, 0.0) - 114;
}

bool SubAlignPhaseSearch::pairsReady (const std::vector<Device*>& devices)
{
    if (devices.empty())
        return false;
    for (auto* sub : devices)
    {
        // Units that are not subwoofers, or are not in the group, are passed over rather than
        // failing the check, so a list without a subwoofer in the group is ready.
        if (sub->model == nullptr || ! RNXSetup::isSubwooferClass (sub->model->className) || ! sub->model->groupOn)
            continue;
        const auto serial = sub->model->getSubwooferPhaseWith();
        if (serial.isEmpty())
            return false;
        const auto partner = std::find_if (devices.begin(), devices.end(),
                                           [&serial] (Device* d) { return d->getSerialString() == serial; });
        if (partner == devices.end() || ! online (**partner) || (*partner)->model == nullptr || ! (*partner)->model->groupOn)
            return false;
    }
    return true;
}

std::vector<Device*> SubAlignPhaseSearch::qualifyingSubwoofers()
{
    std::vector<Device*> found;
    std::lock_guard<std::mutex> g (controller.controllerMutex);
    // The pointers returned belong to this setup only and outlive the lock, which is why alignPair
    // checks its subwoofer again.
    if (controller.setup == nullptr || controller.setupGeneration.load() != generation)
        return found;
    for (auto& d : controller.setup->devices)
        if (d->model != nullptr && RNXSetup::isSubwooferClass (d->model->className) && online (*d) && d->model->groupOn)
            found.push_back (d.get());
    return found;
}

Device* SubAlignPhaseSearch::partnerOf (Device* subwoofer)
{
    // controllerMutex held.
    const auto serial = subwoofer->model->getSubwooferPhaseWith();
    if (serial.isEmpty())
        return nullptr;
    for (auto& d : controller.setup->devices)
        if (d.get() != subwoofer && d->getSerialString() == serial)
            return d->model != nullptr ? d.get() : nullptr;
    return nullptr;
}

void SubAlignPhaseSearch::preparePair (Device* subwoofer, Device* partner)
{
    // controllerMutex held.
    auto& setup = *controller.setup;
    partner->model->setInput (partnerInputFor (subwoofer->model->className), false, false, true, true);
    if (partner->getHasExtraGain())
        partner->model->setExtraGain (0.0f, true);
    setup.setDeviceSolo (partner, true, false);
    setup.phaseMonitor = partner;

    if (subwoofer->getHasExtraGain())
        subwoofer->model->setExtraGain (0.0f, true);
    setup.setDeviceSolo (subwoofer, true, false);
    setup.phaseSubwoofer = subwoofer;

    // Comes last, when both units are soloed and recorded in the setup as the pair.
    setup.calibrateSetGeneratorPhase (false);
}

void SubAlignPhaseSearch::endPair (Current& current, bool finished)
{
    // Takes the lock itself, and a std::mutex cannot be locked twice by one thread, so no caller
    // may hold it. Each unit is looked up on its own: if one is gone, the other is still put back.
    std::lock_guard<std::mutex> g (controller.controllerMutex);
    auto* sub = controller.holdsDevice (current.subwoofer, generation) ? current.subwoofer : nullptr;
    auto* partner = controller.holdsDevice (current.partner, generation) ? current.partner : nullptr;
    if (partner != nullptr)
    {
        // The monitor's own input again (the search only sent its input, never stored it).
        partner->model->setInput (partner->model->getInput(), false, false, true, true);
        partner->model->setTestSignal (false, false, false, false, false, false, false, false, false, 0, 85);
    }
    if (sub != nullptr)
    {
        sub->model->setTestSignal (false, false, false, false, false, false, false, false, false, 0, 85);
        sub->model->setDelay (sub->model->getDelay(), true);
        if (finished)
        {
            // The last entry is this pair's, since alignPair adds it before the units are prepared
            // and adds no other until they are put back.
            const auto& pair = pairs.back();
            sub->model->setSubwooferPhase (pair.stored, false);
        }
        else
        {
            // Cut short: the phase the model holds, sent again.
            int stored = 0;
            sub->model->getSubwooferPhase (&stored);
            sub->model->setSubwooferPhase (stored, true);
        }
    }
    // calibrateSetGeneratorPhase set both to 0; the group's value is what they hold.
    if (auto* group = controller.setup != nullptr ? controller.setup->activeGroup() : nullptr)
    {
        if (sub != nullptr)
            sub->model->groupSensitivity = group->Group_Sensitivity;
        if (partner != nullptr)
            partner->model->groupSensitivity = group->Group_Sensitivity;
    }
    if (controller.setup != nullptr)
    {
        controller.setup->phaseSubwoofer = nullptr;
        controller.setup->phaseMonitor = nullptr;
    }
    current = {};
}

// Changes the phase in three locked steps with a pause between them: quieten the pair at the new
// phase, arm the tone again, bring the levels back. False means a stop was requested or the pair
// is no longer held. After a stop in the first pause the tone is not armed again, but the levels
// still return.
bool SubAlignPhaseSearch::setPhase (MeasurementRun& run, Current& current, int phase)
{
    // The pair is looked for again after each pause: the setup may have been
    // replaced while the lock was let go.
    auto pairHeld = [this, &current] {
        return controller.holdsDevice (current.subwoofer, generation) && controller.holdsDevice (current.partner, generation);
    };
    // Carries the levels from the first locked step to the last, as nothing else here keeps them
    // over the pauses.
    RNXSetup::PhaseLevels levels;
    {
        std::lock_guard<std::mutex> g (controller.controllerMutex);
        if (! pairHeld())
            return false;
        levels = controller.setup->calibrateQuietPhase (phase);
    }
    bool going = run.wait (kPhasePauseMs);
    {
        std::lock_guard<std::mutex> g (controller.controllerMutex);
        if (! pairHeld())
            return false;
        if (going)
            controller.setup->calibrateSetGeneratorPhase (false);
    }
    // A stop skips the second pause, never the levels' return.
    going = going && run.wait (kPhasePauseMs);
    std::lock_guard<std::mutex> g (controller.controllerMutex);
    if (! pairHeld())
        return false;
    controller.setup->calibrateRestoreLevels (levels);
    return going;
}

int SubAlignPhaseSearch::readLevel()
{
    // A poll of its own, so the reading is one taken at this phase.
    controller.OnRaceTimer();
    const auto* adapter = controller.adapter.get();
    // Without an adapter the reading is that of an RMS of 0, so the search goes on instead of
    // failing.
    return adapter != nullptr ? levelOf (adapter->micRms) : levelOf (0);
}

// True means go on with the next subwoofer, which includes one skipped because it is gone or has
// no partner. False means a stop or a pair lost on the way, and run then ends the whole search as
// cancelled. A pair cut short keeps its entry in pairs, with the levels read so far and stored
// still 0.
bool SubAlignPhaseSearch::alignPair (MeasurementRun& run, int index, Device* subwoofer)
{
    Current current;
    // However the pair ends, its units are put back.
    struct PairEnd
    {
        SubAlignPhaseSearch& search;
        Current& current;
        bool finished = false;
        ~PairEnd()
        {
            if (current.prepared)
                search.endPair (current, finished);
        }
    } end { *this, current };

    {
        // This lock lives in an inner block, so it is released before the destructor of end runs,
        // even on an exception; endPair could not take it otherwise.
        std::lock_guard<std::mutex> g (controller.controllerMutex);
        if (controller.setup == nullptr || ! controller.holdsDevice (subwoofer, generation))
            return true;
        auto& setup = *controller.setup;
        for (auto& d : setup.devices)
        {
            controller.engine->sendStayOnline();
            if (d->model != nullptr && d->model->groupOn)
            {
                d->model->setLoadAcousticSettings();
                run.touch (d.get());
            }
        }
        // Mutes every unit, including those outside the group, before preparePair solos two of
        // them. When the subwoofer turns out to have no partner the mutes stay, until the next
        // pair or the end steps of run.
        for (auto& d : setup.devices)
            setup.setDeviceMute (d.get(), true, false);

        Device* partner = partnerOf (subwoofer);
        if (partner == nullptr)
        {
            log (subwoofer->name + " has no partner monitor; left as it is");
            return true;
        }
        current.subwoofer = subwoofer;
        current.partner = partner;
        // Set before preparePair changes the units, so that an exception halfway through is still
        // undone.
        current.prepared = true;
        pairs.emplace_back();
        pairs.back().subwoofer = subwoofer->getSerialString();
        pairs.back().monitor = partner->getSerialString();
        preparePair (subwoofer, partner);
    }
    controller.devicesChanged = true;

    auto& pair = pairs.back();
    // Starting at 0, only readings below 0 dBFS can win; if none does, quietest keeps its initial
    // -180. Readings of -40, -52 and -52 at -180, -165 and -150 degrees give -165, which is stored
    // as 15 for most monitors.
    int lowest = 0;
    for (int k = 0; k < kSteps; ++k)
    {
        if (run.stopRequested())
            return false;
        const int phase = phaseAt (k);
        run.status (TRANS ("Calibrating subwoofer ") + juce::String (index) + " / " + juce::String (subwoofers)
                    + TRANS (", please wait..."));
        // Reported at the start of a step: 0 for the first, 0.5 for step 12 and 1 for step 24, the
        // last, while that step is still to be measured.
        run.fraction ((double) (kStepDegrees * k) / 360.0);
        if (! setPhase (run, current, phase))
            return false;
        // The wait must come between the phase change and the reading, or the level would still
        // hold the change itself.
        if (! run.wait (kSettleMs))
            return false;
        const int level = readLevel();
        pair.levels.push_back (level);
        // Equal levels keep the earlier phase.
        if (level < lowest)
        {
            lowest = level;
            pair.quietest = phase;
        }
    }

    {
        std::lock_guard<std::mutex> g (controller.controllerMutex);
        const auto model = current.partner->modelString;
        pair.stored = turned (pair.quietest, model, buildOf (*current.partner));
    }
    log (pair.subwoofer + " against " + pair.monitor + ": quietest at " + juce::String (pair.quietest) + " degrees ("
         + juce::String (lowest) + " dBFS), stored " + juce::String (pair.stored));
    // Set only once pair.stored is final, because the destructor then writes that value to the
    // model. Every earlier exit leaves it false and the phase the model already had is sent again.
    end.finished = true;
    return true;
}

void SubAlignPhaseSearch::run (JobProgress& progress)
{
    outcome = Outcome::completed;
    pairs.clear();
    // Declared before end on purpose: locals are destroyed in reverse order, so the silence below
    // is sent first and the run's own end steps follow it.
    MeasurementRun run (controller, progress, generation);

    // However the search ends: the system silent, every solo and mute cleared.
    struct EndSteps
    {
        SubAlignPhaseSearch& search;
        ~EndSteps()
        {
            // The user's level is kept: the run's own end steps send it again.
            search.controller.level().sendMeasurementLevel (kSilenceDb);
            std::lock_guard<std::mutex> g (search.controller.controllerMutex);
            // Only the searched setup's: one opened meanwhile keeps its own.
            if (search.controller.setup != nullptr && search.controller.setupGeneration.load() == search.generation)
                search.controller.setup->setClearSoloMutes();
            search.controller.devicesChanged = true;
        }
    } end { *this };

    controller.level().sendMeasurementLevel (0.0f);
    for (auto* d : controller.getDevices())
    {
        // The lock is taken for one unit at a time, so the setup may change between two of them
        // and each is looked up again.
        std::lock_guard<std::mutex> g (controller.controllerMutex);
        if (controller.holdsDevice (d, generation) && d->model->groupOn)
        {
            d->placeState = "layout";
            d->updateStatus();
        }
    }
    const auto subs = qualifyingSubwoofers();
    subwoofers = (int) subs.size();
    log (juce::String (subwoofers) + " subwoofer(s) to align");

    if (! run.countdown())
    {
        outcome = Outcome::cancelled;
        return;
    }
    // The list is fixed before the countdown. A subwoofer gone since then is skipped by alignPair
    // but still counts in the total shown.
    for (int i = 0; i < subwoofers; ++i)
        if (! alignPair (run, i + 1, subs[(size_t) i]))
        {
            outcome = Outcome::cancelled;
            log ("cancelled");
            return;
        }
    // Catches a stop that came too late for alignPair to see. The outcome is then cancelled
    // although the phases of the finished pairs stay stored.
    if (run.stopRequested())
        outcome = Outcome::cancelled;
}
