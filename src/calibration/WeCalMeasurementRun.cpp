/*
 * Measures each woofer extension of the active group and the monitor paired with it, with the
 * group's tone profile set flat for the duration. run saves the profile and shelves, registers
 * their return with MeasurementRun, counts down, plans the steps for the progress bar and then
 * works through the woofer extensions. Each sweep goes through step, which shares the level, the
 * step count and the failed and cancelled flags with run. Device pointers are checked against the
 * run's generation under the controller's lock before they are followed.
 */
#include "WeCalMeasurementRun.h"

#include "MeasurementFiles.h"
#include "MeasurementRun.h"
#include "controller/MainController.h"

#include <algorithm>

namespace
{
constexpr int kPairPauseMs = 300;
}

WeCalMeasurementRun::WeCalMeasurementRun (MainController& c, MeasurementFiles& f)
    : generation (c.setupGeneration.load()), controller (c), files (f)
{
}

juce::String WeCalMeasurementRun::recordingName (StepKind kind, const juce::String& serial, int m)
{
    switch (kind)
    {
        // The front and back names do not depend on the mode; the whole system's name carries it,
        // so serial 123 in mode 2 gives 123_2W0.wav.
        case StepKind::frontWoofer:   return serial + "_0F0.wav";
        case StepKind::backWoofer:    return serial + "_0B0.wav";
        case StepKind::wholeSystem:   return serial + "_" + juce::String (m) + "W0.wav";
        case StepKind::pairedMonitor: break;
    }
    return serial + "_0X0.wav";
}

void WeCalMeasurementRun::step (MeasurementRun& measurement, StepKind kind, Device* swept, Device* woofer)
{
    // Once a step has failed or been cancelled, the later calls do nothing, so run can call step
    // in a row without testing after each one.
    if (measurementFailed || cancelled)
        return;

    MeasurementRun::Step s;
    s.device = swept;
    juce::String serial, name;
    {
        // The serial and name are copied under the lock because the status text and the file name
        // are made after it is released. A unit that has gone is passed over without failing the
        // run.
        std::lock_guard<std::mutex> g (controller.controllerMutex);
        if (! controller.holdsDevice (swept, measurement.generation))
            return;
        serial = swept->getSerialString();
        name = swept->name;
    }
    measurement.status (statusFor (kind, name));
    // The fraction is taken before the count goes up, so it shows the steps finished: with 3
    // planned, the second starts at 1/3.
    if (stepsPlanned > 0)
        measurement.fraction ((double) stepsDone / stepsPlanned);
    ++stepsDone;
    s.waveName = recordingName (kind, serial, mode);
    // A copy for the lambdas, so that they carry the generation by value.
    const unsigned measured = measurement.generation;
    switch (kind)
    {
        case StepKind::frontWoofer:
            s.sweep = [this, swept, measured] (float level) { return controller.SweepWoofer (level, swept, 1, false, true, measured); };
            break;
        case StepKind::backWoofer:
            s.sweep = [this, swept, measured] (float level) { return controller.SweepWoofer (level, swept, 0, true, true, measured); };
            break;
        case StepKind::wholeSystem:
            s.sweep = [this, swept, measured] (float level) { return controller.SweepWoofer (level, swept, 0, false, false, measured); };
            break;
        case StepKind::pairedMonitor:
            s.sweep = [this, swept, measured] (float level) { return controller.Sweep (level, swept, 0, measured); };
            break;
    }
    // The woofer extension's own steps count only while it is still on line.
    if (kind != StepKind::pairedMonitor)
        s.stillOk = [this, woofer, measured] {
            std::lock_guard<std::mutex> g (controller.controllerMutex);
            return controller.holdsDevice (woofer, measured) && woofer->initialised && woofer->rid != 0;
        };

    const auto result = measurement.measure (s, sweepLevel);
    if (result == MeasurementRun::Result::accepted)
    {
        // The front woofer is the first half of a front and back pair, so in mode 0 the pair
        // counts once, with the back woofer.
        if (kind != StepKind::frontWoofer)
            ++acceptedCount;
        // A configuration the optimiser cannot read fails the run.
        if (! files.writeWEConfigFile (measurement.generation))
            measurementFailed = true;
    }
    else if (result == MeasurementRun::Result::failed)
        measurementFailed = true;
    else
        cancelled = true;
}

juce::String WeCalMeasurementRun::statusFor (StepKind kind, const juce::String& unitName)
{
    switch (kind)
    {
        case StepKind::frontWoofer:   return TRANS ("Measuring the front woofer...") + "\n\r" + unitName;
        case StepKind::backWoofer:    return TRANS ("Measuring the back woofer...") + "\n\r" + unitName;
        case StepKind::wholeSystem:   return TRANS ("Measuring the woofer system...") + "\n\r" + unitName;
        case StepKind::pairedMonitor: break;
    }
    return TRANS ("Measuring the paired monitor...") + "\n\r" + unitName;
}

void WeCalMeasurementRun::run (JobProgress& progress)
{
    acceptedCount = 0;
    measurementFailed = false;
    cancelled = false;
    sweepLevel = 0.0f;

    MeasurementRun measurement (controller, progress, generation);
    files.clearWorkFolder();
    {
        // Held from the saving of the shelves to the flat profile, so no other holder of the lock
        // can change them in between.
        std::lock_guard<std::mutex> g (controller.controllerMutex);
        // The generation is compared under the lock, so a group of a setup opened since the start
        // is neither saved nor changed.
        auto* group = controller.setup != nullptr && controller.setupGeneration.load() == measurement.generation
                          ? controller.setup->activeGroup()
                          : nullptr;
        if (group != nullptr)
        {
            // The woofer systems are measured with the tone profile flat, which
            // sets every unit's first shelves. The group's own profile, and
            // each unit's own first shelves (a unit's may differ from the
            // group's), are given back with the units, before the user can
            // leave the page: after the woofer extension's kept gains, which
            // were taken with the profile flat.
            struct OwnShelves
            {
                // Kept as an address to compare with; it is followed at the end only if the group
                // still holds that model.
                DeviceModel* model;
                float lowHz = 0, lowGain = 0, highHz = 0, highGain = 0;
            };
            std::vector<OwnShelves> own;
            // Has to come before setProfile_v2, which sets the first shelves: read afterwards,
            // these would be the flat ones.
            for (auto& m : group->models)
                if (m->groupOn)
                {
                    OwnShelves shelves { m.get() };
                    m->getLoShelve (0, shelves.lowHz, shelves.lowGain);
                    m->getHiShelve (0, shelves.highHz, shelves.highGain);
                    own.push_back (shelves);
                }
            const int profile = group->Group_RoomProfile;
            const Filter low = group->Group_LP_Shelve, high = group->Group_HP_Shelve;
            const unsigned measured = measurement.generation;
            // Everything is captured by value, since run's locals may be gone when this is called.
            // It takes the controller's lock, so the caller must not hold it.
            measurement.atEnd ([this, group, profile, low, high, measured, own] {
                std::lock_guard<std::mutex> end (controller.controllerMutex);
                // A setup opened meanwhile has a profile of its own (and the group went with the old one).
                if (controller.setupGeneration.load() != measured || controller.setup == nullptr
                    || controller.setup->activeGroup() != group)
                    return;
                group->Group_RoomProfile = profile;
                group->Group_LP_Shelve = low;
                group->Group_HP_Shelve = high;
                for (auto shelves : own)
                {
                    // A unit may have left the group during the run, so its model is looked up by
                    // address first and passed over when it is not there.
                    const bool stillInGroup = std::any_of (group->models.begin(), group->models.end(),
                                                           [&] (const auto& m) { return m.get() == shelves.model; });
                    if (! stillInGroup)
                        continue;
                    shelves.model->setLoShelve (0, shelves.lowHz, shelves.lowGain, false);
                    shelves.model->setHiShelve (0, shelves.highHz, shelves.highGain, false);
                }
            });
            // Comes after atEnd, so the way back is registered before anything is changed.
            group->setProfile_v2 (0);
            // Read once under the lock: the steps, their count and the file names then follow the
            // same mode even if the group's is changed during the run.
            mode = group->Group_BE_Mode;
        }
    }

    if (! measurement.countdown())
    {
        cancelled = true;
        return;
    }

    unsigned listedFrom = 0;
    const auto devices = controller.getDevices (listedFrom);
    // A setup opened since the run began is not measured.
    if (devices.empty() || listedFrom != measurement.generation)
        return;

    // The steps ahead, for the bar: each woofer extension's own sweeps and its monitors'.
    stepsDone = 0;
    // In mode 0 a woofer extension with one monitor adds 2 + 1 = 3 steps, in another mode 1 + 1 =
    // 2. A serial held by two units adds a step for each.
    stepsPlanned = 0;
    {
        std::lock_guard<std::mutex> g (controller.controllerMutex);
        // The tests match those of the measuring loop below; if they differed, the bar would not
        // reach its end.
        for (auto* w : devices)
        {
            if (! controller.holdsDevice (w, measurement.generation) || ! w->model->groupOn || ! (w->initialised && w->rid != 0)
                || ! w->model->className.equalsIgnoreCase ("WooferExtensionGen2"))
                continue;
            stepsPlanned += mode == 0 ? 2 : 1;
            const auto partner = w->model->getSubwooferPhaseWith();
            for (auto* m : devices)
                if (controller.holdsDevice (m, measurement.generation) && m->getSerialString() == partner)
                    ++stepsPlanned;
        }
    }

    for (auto* w : devices)
    {
        if (measurement.stopRequested())
        {
            cancelled = true;
            break;
        }
        juce::String partner;
        {
            // Tested again for each woofer extension, because one may have gone off line or left
            // the group since the steps were counted.
            std::lock_guard<std::mutex> g (controller.controllerMutex);
            if (! controller.holdsDevice (w, measurement.generation) || ! w->model->groupOn || ! (w->initialised && w->rid != 0)
                || ! w->model->className.equalsIgnoreCase ("WooferExtensionGen2"))
                continue;
            partner = w->model->getSubwooferPhaseWith();
        }

        if (mode == 0)
        {
            // Both sweeps use the same sweepLevel, which is not reset between them, so the back
            // woofer starts from what the front one left.
            step (measurement, StepKind::frontWoofer, w, w);
            step (measurement, StepKind::backWoofer, w, w);
        }
        else
            step (measurement, StepKind::wholeSystem, w, w);

        // The monitor is another loudspeaker, so it does not start from the woofer's level.
        sweepLevel = 0.0f;
        for (auto* m : devices)
        {
            bool paired = false;
            {
                std::lock_guard<std::mutex> g (controller.controllerMutex);
                // The lock is released again before step, which takes it itself and would
                // otherwise wait on its own thread.
                paired = controller.holdsDevice (m, measurement.generation) && m->getSerialString() == partner;
            }
            if (paired)
                step (measurement, StepKind::pairedMonitor, m, w);
        }

        // A wait that returns false is treated as a cancel. The pause follows each woofer
        // extension, the last one included.
        if (cancelled || ! measurement.wait (kPairPauseMs))
        {
            cancelled = true;
            break;
        }
        measurement.mute();
    }

    // Reaches 1 when each planned step was begun; after a cancel or failure it stays at the share
    // that was.
    if (stepsPlanned > 0)
        measurement.fraction ((double) stepsDone / stepsPlanned);
    // Needed besides the one in the loop, which a cancel jumps over.
    measurement.mute();
    // Runs after a cancel or failure in the loop too, so the group's units return to the "layout"
    // state; units no longer held are left alone.
    for (auto* d : devices)
    {
        bool inGroup = false;
        {
            std::lock_guard<std::mutex> g (controller.controllerMutex);
            inGroup = controller.holdsDevice (d, measurement.generation) && d->model->groupOn;
        }
        if (inGroup)
            measurement.setPlace (d, "layout");
    }
}
