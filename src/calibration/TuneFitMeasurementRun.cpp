/*
 * Sweeps the units of the active group one after another for one microphone position and passes
 * each accepted level to the exchange files. run first lists the measurable units under the
 * controller's lock, counts down, then hands MeasurementRun one Step per unit. The generation
 * taken in the constructor goes with the device lookups and sweeps, which ties them to the setup
 * the user started with. The result is left in the public fields, which run resets at its start.
 */
#include "TuneFitMeasurementRun.h"

#include "MeasurementFiles.h"
#include "MeasurementRun.h"
#include "controller/MainController.h"

TuneFitMeasurementRun::TuneFitMeasurementRun (MainController& c, MeasurementFiles& f, int pos, int points, int m)
    : position (pos), pointMode (points), mode (m), generation (c.setupGeneration.load()), controller (c), files (f)
{
}

juce::String TuneFitMeasurementRun::recordingName (Device& device, int pos)
{
    const auto serial = device.getSerialString();
    return pos == 0 ? serial + ".wav" : serial + "_" + juce::String (pos) + ".wav";
}

bool TuneFitMeasurementRun::isMeasured (const juce::String& modelClass)
{
    // Whole names are compared without regard to case. A class not listed here counts as measured,
    // so a new kind of unit that cannot be swept has to be added.
    for (const char* excluded : { "AesEbuDev", "AesEbuDevGen2", "WooferExtensionGen2", "UnKnowDevice" })
        if (modelClass.equalsIgnoreCase (excluded))
            return false;
    return true;
}

void TuneFitMeasurementRun::run (JobProgress& progress)
{
    measuredCount = 0;
    stopRequested = false;
    cancelled = false;
    deviceCount = 0;

    MeasurementRun measurement (controller, progress, generation);
    // Position 0 begins a new set of recordings; the optional positions add to the files already
    // there.
    if (position == 0)
        files.clearWorkFolder();

    // Entry i of the three vectors belongs to the same unit. The names are copied under the lock,
    // so the loop below need not read the device for them.
    std::vector<Device*> listed;
    std::vector<juce::String> names, recordings;
    unsigned listedFrom = 0;
    const auto devices = controller.getDevices (listedFrom);
    // A setup opened since the run began is not measured.
    if (listedFrom != measurement.generation)
        return;
    for (auto* d : devices)
    {
        {
            std::lock_guard<std::mutex> g (controller.controllerMutex);
            if (! controller.holdsDevice (d, measurement.generation) || ! d->model->groupOn)
                continue;
            if (isMeasured (d->model->className))
            {
                listed.push_back (d);
                names.push_back (d->name);
                recordings.push_back (recordingName (*d, position));
            }
        }
        // Reached by the unmeasured units of the group too, and after the lock's scope has ended.
        measurement.setPlace (d, "layout", 1);
    }
    deviceCount = (int) listed.size();
    // Ends before the countdown, with deviceCount 0 and neither flag set.
    if (listed.empty())
        return;

    if (! measurement.countdown())
    {
        cancelled = true;
        return;
    }

    for (int i = 0; i < deviceCount && ! stopRequested; ++i)
    {
        // Counts the units finished: with 4 units the third one starts at 2/4 = 0.5.
        measurement.fraction ((double) i / deviceCount);
        if (measurement.stopRequested())
        {
            cancelled = true;
            break;
        }
        Device* d = listed[(size_t) i];
        const auto& name = names[(size_t) i];
        const auto counter = " (" + juce::String (i + 1) + "/" + juce::String (deviceCount) + ")";
        measurement.status (position == 0 ? TRANS ("Measuring Primary Position:") + name + counter
                                          : TRANS ("Measuring Optional Position ") + juce::String (position) + " "
                                                + name + counter);

        MeasurementRun::Step step;
        step.device = d;
        step.waveName = recordings[(size_t) i];
        step.sweep = [this, d, generation = measurement.generation] (float level) {
            return controller.Sweep (level, d, 1, generation);
        };
        float level = 0.0f;
        const auto result = measurement.measure (step, level);
        if (result == MeasurementRun::Result::accepted)
        {
            ++measuredCount;
            // A recording the optimiser will not find is no measurement.
            if (! files.writeSymmetricalEQFile (d, position, level, mode == 0, measurement.generation))
                stopRequested = true;
        }
        else if (result == MeasurementRun::Result::failed)
            stopRequested = true;
        else
            cancelled = true;
        // Comes before the test of cancelled, so that leaving the loop early mutes as well.
        measurement.mute();
        if (cancelled)
            break;
    }
}
